#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "automation/opcua/DataTypeAncestry.h"
#include "automation/opcua/UaClient.h"
#include "automation/opcua/UaValues.h"
#include "platform/ComError.h"

namespace tagwell {
class OPCServerEvents;
}

namespace tagwell::opcua {

// What the objects of one OPC UA connection share: the client, the wait for
// answers of the automation calls that are synchronous, the server's status
// as its subscription last delivered it, and the shutdown notice.
//
// Synchronous automation calls wait on the owner thread for their answer at
// most `timeout`; a call that fails as a whole throws ComError with
// UaValues::callError's number and a description naming the operation, the
// status and the client's reason. Owner thread only.
class UaSession : public std::enable_shared_from_this<UaSession> {
public:
    UaSession(std::string serverName, std::string endpointUrl, std::chrono::milliseconds timeout);
    ~UaSession();
    UaSession(const UaSession&) = delete;
    UaSession& operator=(const UaSession&) = delete;

    UaClient& client() { return *m_client; }
    const std::string& serverName() const { return m_serverName; }
    const std::string& endpointUrl() const { return m_endpointUrl; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    // The server's data types as the mapping knows them.
    DataTypeAncestry& dataTypes() { return m_dataTypes; }

    // Runs one client call and waits for its answer.
    template <class T>
    T call(const std::string& operation, const std::function<void(Completion<T>)>& start)
    {
        UaResult<T> result = m_client->wait<T>(start, m_timeout);
        if (!result.ok())
            fail(operation, result.status, result.error);
        return std::move(result.value);
    }
    // Throws the ComError of a failed call.
    [[noreturn]] void fail(const std::string& operation, StatusCode status, const std::string& error) const;
    // Throws unless the connection stands.
    void requireConnected(const char* source) const;

    // The server status (i=2256) as last delivered, and whether it arrived.
    const ServerStatus& status() const { return m_status; }
    bool hasStatus() const { return m_hasStatus; }
    void setStatus(const ServerStatus& status);
    // The automation time of the last data change any group delivered.
    double lastUpdate() const { return m_lastUpdate; }
    void touch(double ole) { m_lastUpdate = ole; }

    // Where the shutdown notice and the loss go (nullptr: nowhere).
    void setShutdownSink(OPCServerEvents* sink) { m_sink = sink; }
    // The server announced that it goes: raises ServerShutDown with the
    // reason, and marks the connection lost.
    void shutDown(const std::string& reason);
    // The session is gone without a notice (socket closed, keep-alives
    // missed, the server no longer knows the session): raises ConnectionLost
    // with the reason. One of the two is raised per connection: the first.
    void lose(const std::string& reason);
    bool lost() const { return m_lost; }
    // A new session stands again after a loss.
    void resumed();

private:
    // Marks the connection lost and raises event once per connection.
    void raiseLoss(void (OPCServerEvents::*event)(const std::string&), std::string reason);

    std::string m_serverName;
    std::string m_endpointUrl;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<UaClient> m_client;
    DataTypeAncestry m_dataTypes;
    ServerStatus m_status;
    bool m_hasStatus = false;
    double m_lastUpdate = 0;
    OPCServerEvents* m_sink = nullptr;
    bool m_lost = false;
    bool m_lossRaised = false;
};

}  // namespace tagwell::opcua
