#pragma once

#include <memory>
#include <string>

#include "automation/ServerConnection.h"
#include "automation/opcua/UaGroups.h"
#include "automation/opcua/UaNodeInfo.h"
#include "automation/opcua/UaSession.h"

namespace tagwell::opcua {

// One connection to an OPC UA server, as the automation interface sees it.
//
// The server's status (state, times, build information) comes from a
// subscription on Server_ServerStatus (i=2256) made at connection: reading
// ServerState, StartTime, CurrentTime or the version costs no call. The
// automation states: Running 1, Failed 2, NoConfiguration 3, Suspended 4,
// Test 5, and 6 (disconnected) for CommunicationFault, Shutdown, Unknown
// and once the connection is lost. MajorVersion and MinorVersion are the
// first two numbers of SoftwareVersion, BuildNumber the BuildNumber as a
// number, VendorInfo the manufacturer and product names.
//
// One of two events is raised per connection, the first that applies:
// ServerShutDown with the server's reason text when the status turns to
// Shutdown, or ConnectionLost when the session is gone without that notice
// (the socket or the channel closed, BadShutdown, BadSessionClosed,
// BadSessionIdInvalid, a Publish answered BadNoSubscription while
// subscriptions exist, missed keep-alives).
//
// Reconnect, after such a loss, opens a new session on the same client and
// first asks the server to hand over the old session's subscriptions
// (TransferSubscriptions, with initial values so that every item shows its
// current value again; messages the server still holds are asked for with
// Republish). A group whose subscription does not come over (a restarted
// server, a refusal) gets a new one with its monitored items made anew.
// Groups, items and their handles stay the same objects either way.
//
// Item properties: 1 canonical type, 2 value, 3 quality, 4 time stamp,
// 5 access rights, 6 scan rate (MinimumSamplingInterval); for analog items
// 100 engineering units, 102 high and 103 low EU; 101 the description.
class UaConnection : public ServerConnection {
public:
    // Connects; throws ComError (0x800706BA when nothing answers in time or
    // the server refuses, E_FAIL for anything else) with the reason.
    UaConnection(const std::string& serverName, const std::string& endpointUrl, std::chrono::milliseconds timeout);
    ~UaConnection() override;

    void Disconnect() override;
    std::shared_ptr<tagwell::OPCGroups> OPCGroups() override;
    std::shared_ptr<OPCBrowser> CreateBrowser() override;
    double StartTime() override;
    double CurrentTime() override;
    double LastUpdateTime() override;
    int16_t MajorVersion() override;
    int16_t MinorVersion() override;
    int16_t BuildNumber() override;
    std::string VendorInfo() override;
    int32_t ServerState() override;
    std::string ServerName() override { return m_session->serverName(); }
    std::string ServerNode() override;
    void QueryAvailableProperties(const std::string& ItemID, int32_t& Count, OleArray<int32_t>& PropertyIDs,
                                  OleArray<std::string>& Descriptions, OleArray<int16_t>& DataTypes) override;
    void GetItemProperties(const std::string& ItemID, int32_t Count, const OleArray<int32_t>& PropertyIDs,
                           OleArray<Variant>& PropertyValues, OleArray<int32_t>& Errors) override;
    void setEventSink(OPCServerEvents* sink) override { m_session->setShutdownSink(sink); }
    bool CanReconnect() const override { return !m_disconnected; }
    std::string Reconnect() override;

    // The automation state of an OPC UA server state.
    static int32_t automationState(opcua::ServerState state);

private:
    void watchStatus();
    void connectSession();
    void requireStatus(const char* member) const;
    UaNodeInfo itemInfo(const std::string& itemId);

    std::shared_ptr<UaSession> m_session;
    std::shared_ptr<UaGroups> m_groups;
    uint32_t m_statusSubscription = 0;
    bool m_disconnected = false;
};

}  // namespace tagwell::opcua
