#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "automation/OPCServer.h"
#include "core/ConnectionState.h"
#include "core/IServerCallback.h"
#include "core/ReconnectBackoff.h"
#include "core/IndexAllocator.h"
#include "core/KeyedCollection.h"
#include "core/Trackable.h"
#include "platform/Dispatcher.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell {

class cOPCBrowser;
class cOPCGroup;

// One connection to one OPC server, local or on another node. It owns the
// automation server object and the server's groups, keyed by GroupKey.
//
// Every operation that calls the automation interface catches a failure,
// reports it once (report text, hint box, the owner's OPCServerError,
// PendingMessages) under its label and returns its failure value. Runs on
// the owner thread only.
//
// A lost connection (the backend's ConnectionLost, or a shutdown notice while
// AutoReconnect is on) keeps every group and item object: each item gets the
// bad quality of a communication failure with its last value, and every call
// that needs the server fails with 0x800706BA. With AutoReconnect on,
// attempts follow on the dispatcher's timers after the waits of
// ReconnectBackoff. A backend whose connection comes back in place
// (OPCServer::CanReconnect) keeps its automation objects through the loss and
// an attempt asks it to reconnect them; for any other the automation objects
// are released at the loss, and a successful attempt connects again and
// rebuilds every group and item. Keys and client handles stay the same
// either way. The owner hears every change of state through
// ServerConnectionStateChanged.
//
// The owner may drop the server from inside any callback (an error report,
// the shutdown notice): a server held by shared_ptr keeps itself alive until
// the operation or event that called out has ended. Texts it passes to the
// owner are its own copies, which the owner's changes cannot reach.
class cOPCServer : private OPCServerEvents, public std::enable_shared_from_this<cOPCServer> {
public:
    using GroupCollection = KeyedCollection<std::shared_ptr<cOPCGroup>>;

    cOPCServer();
    ~cOPCServer() override;
    cOPCServer(const cOPCServer&) = delete;
    cOPCServer& operator=(const cOPCServer&) = delete;

    // Connects by ProgID, or by class identifier when ServerName is "{...}".
    // An empty NodeName, or this computer's name in the same letter case,
    // means this computer. Label "Connect".
    bool ConnectOPCServer(const std::string& ServerName, const std::string& ServerKey,
                          int16_t ServerIndex, const std::string& NodeName);
    // With Reason "ServerShutdown" nothing is called: the server has gone.
    // Label "Disconnect".
    bool DisconnectOPCServer(const std::string& Reason);

    // The ProgIDs on the node (this computer when omitted); works without a
    // connection. Label "Get OPC Server List".
    void GetOPCServerList(OleArray<std::string>& ServerList,
                          const std::optional<std::string>& NodeName = std::nullopt);
    // Every property of an item with its value, arrays 1 to Return_Count.
    // Label "Get Available Properties".
    bool GetAvailableProperties(const std::string& QueryItemID, int32_t& Return_Count,
                                OleArray<int32_t>& Return_PropertyIDs,
                                OleArray<std::string>& Return_Descriptions,
                                OleArray<int16_t>& Return_DataTypes,
                                OleArray<Variant>& Return_Data);

    bool GetServerState(int32_t& ServerState);
    bool GetVendorInfo(std::string& VendorInfo);
    bool GetStartTime(double& StartTime);
    bool GetCurrentTime(double& CurrentTime);
    bool GetLastUpdateTime(double& LastUpdateTime);
    bool GetMajorVersion(int16_t& MajorVersion);
    bool GetMinorVersion(int16_t& MinorVersion);
    bool GetBuildNumber(int16_t& BuildNumber);

    bool SetDefaultGroupIsActive(bool IsActive);
    bool SetDefaultGroupUpdateRate(int32_t UpdateRate);
    bool SetDefaultGroupDeadBand(float DeadBand);
    bool SetDefaultGroupTimeBias(int32_t TimeBias);
    bool GetDefaultGroupIsActive(bool& IsActive);
    bool GetDefaultGroupUpdateRate(int32_t& UpdateRate);
    bool GetDefaultGroupDeadBand(float& DeadBand);

    // As given to ConnectOPCServer.
    const std::string& GetServerName() const { return m_serverName; }
    // The connected server's own name and node; a failure throws ComError to
    // the caller, unreported.
    std::string GetServerNameFromServer();
    std::string GetNodeName();
    const std::string& GetOPCServerKey() const { return m_serverKey; }
    int16_t GetOPCServerIndex() const { return m_serverIndex; }
    bool GetOPCServerIsLocal() const { return m_isLocal; }
    GroupCollection& GetOPCServerGroupCollection() { return m_groups; }
    // Group indexes are 16-bit: with this many groups the next addition
    // fails with error 6 (overflow).
    static constexpr int32_t MaximumGroupIndex = 32767;

    // Creates a group with the defaults given; an empty GroupName lets the
    // server name it (GroupName receives that name, or the GroupKey when the
    // server gives none). Label "Add Group".
    bool AddOPCGroup(std::string& GroupName, int32_t UpdateRate, float DeadBand, bool ActiveState,
                     bool SubscribedState, std::string& GroupKey);
    // With Reason "ServerShutdown" nothing is removed at the server, which
    // has gone. Label "Remove Group".
    bool RemoveOPCGroup(const std::string& GroupKey, const std::string& Reason);
    // Browser receives nullptr when the server offers no browser (still
    // True). Label "Browser Object".
    bool GetServerBrowseObject(std::shared_ptr<cOPCBrowser>& Browser);

    // nullptr once a normal disconnect released it.
    OPCServer* GetOPCServerObject() { return m_server.get(); }

    // Off by default: a shutdown notice then goes to the owner's Shutdown
    // and a lost connection stays lost.
    void SetAutoReconnect(bool AutoReconnect);
    bool GetAutoReconnect() const { return m_autoReconnect; }
    // True from a loss until a reconnect succeeds or the server is disconnected.
    bool IsConnectionLost() const { return m_connectionLost; }
    // True while an attempt is scheduled.
    bool IsReconnectPending() const { return m_reconnectTimer != 0; }
    ReconnectBackoff& GetReconnectBackoff() { return m_backoff; }

    void SetServerOwner(IServerCallback* owner) { m_owner = OwnerRef<IServerCallback>(owner); }

    void DisplayOPC_COM_ErrorValue(const std::string& OPC_Function, int32_t ErrorCode);

private:
    void ServerShutDown(const std::string& Reason) override;
    void ConnectionLost(const std::string& Reason) override;
    void openConnection();
    void releaseConnection();
    // False when the object was destroyed by the owner during the call.
    bool loseConnection(const std::string& reason);
    std::chrono::milliseconds scheduleReconnect();
    void stopReconnect();
    void attemptReconnect();
    void reconnectInPlace();
    void attemptFailed(int32_t error);
    bool notifyState(ConnectionState state, const std::string& reason);
    OPCServer& server();
    OPCGroups& automationGroups();
    template <class Value, class Read>
    bool readProperty(const char* label, Value& out, Read read);

    std::unique_ptr<OPCServer> m_server;
    std::shared_ptr<OPCGroups> m_automationGroups;
    std::string m_serverName;
    std::string m_serverKey;
    int16_t m_serverIndex = 0;
    bool m_isLocal = false;
    GroupCollection m_groups;
    IndexAllocator m_groupIndexes;
    OwnerRef<IServerCallback> m_owner;
    std::string m_node;
    bool m_autoReconnect = false;
    bool m_connectionLost = false;
    bool m_rebuilding = false;
    // The automation objects were kept through the loss for a reconnect in place.
    bool m_inPlace = false;
    int32_t m_failedAttempts = 0;
    Dispatcher::TimerId m_reconnectTimer = 0;
    ReconnectBackoff m_backoff;
    // Dies with the object: a callout checks it to learn whether the owner
    // destroyed this server meanwhile.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};

}  // namespace tagwell
