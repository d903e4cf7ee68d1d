#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/opcua/ServiceTypes.h"
#include "automation/opcua/UaResult.h"

namespace tagwell {
class Dispatcher;
}

namespace tagwell::opcua {

// How the client connects and how long it waits. Times are milliseconds.
struct ClientSettings {
    std::string applicationName = "Tagwell";
    std::string applicationUri = "urn:tagwell:client";
    std::string sessionName = "Tagwell session";
    // TCP connect, HEL/ACK and opening the secure channel together.
    std::chrono::milliseconds connectTimeout{5000};
    // Every service call that gets no answer within this time completes with
    // BadTimeout (Publish requests wait as long as the subscriptions need).
    std::chrono::milliseconds requestTimeout{10000};
    double sessionTimeout = 60000;
    uint32_t channelLifetime = 600000;
    // Transport limits offered to the server in HEL (the largest chunk and
    // message this client accepts; 0 chunk count = no limit on the count).
    uint32_t receiveBufferSize = 65536;
    uint32_t sendBufferSize = 65536;
    uint32_t maxMessageSize = 16 * 1024 * 1024;
    uint32_t maxChunkCount = 0;
    // Publish requests kept at the server while subscriptions exist.
    int publishRequests = 4;
};

// Why the connection ended: BadConnectionClosed (the server closed the
// socket), the status of an ERR message, BadShutdown, BadSessionClosed,
// BadSessionIdInvalid, BadSecureChannelClosed, BadTimeout (keep-alives
// missed), BadNoSubscription (a Publish found none of the subscriptions the
// client holds, and no deletion explains it), BadDecodingError (the server sent something malformed), ...
// `reason` is a sentence for the user; it includes the server's own reason
// text when it gave one.
struct ConnectionLoss {
    StatusCode status;
    std::string reason;
};

// What a subscription reports, on the owner thread. Each handler may be
// empty. Values are passed by value or by reference to data the client owns
// for the duration of the call; the client stays alive while a handler runs
// (a handler may delete subscriptions or even release its last reference
// to the client's owner).
struct SubscriptionHandlers {
    // The data changes of one notification message, in the order the server
    // sent them; client handles are those given at CreateMonitoredItems.
    std::function<void(uint32_t subscriptionId, const std::vector<MonitoredItemNotification>&)> dataChange;
    // The server ended the subscription (BadTimeout when its lifetime ran
    // out, ...): no further call for this subscription follows.
    std::function<void(uint32_t subscriptionId, StatusCode status)> statusChange;
    // Notification messages of the subscription were lost for good (the
    // server could not send them, not even again with Republish): the
    // values they carried are to be read afresh.
    std::function<void(uint32_t subscriptionId)> notificationsLost;
};

// An OPC UA client over opc.tcp with SecurityPolicy None and an anonymous
// session.
//
// Threading: the object is created, used and destroyed on one owner thread,
// whose loop is the given Dispatcher. Socket I/O, chunking and decoding run on
// a network thread of the client; every completion and every event is handed
// to the owner thread through Dispatcher::post. No call of this class blocks
// on the network, except wait(), which waits at most its timeout.
//
// Completions: every call takes a completion that runs exactly once, on the
// owner thread, with the answer, with BadTimeout when no answer came within
// requestTimeout (measured on the Dispatcher's clock), or with the status of
// the connection loss when the connection ended first. A call made while not
// connected completes (asynchronously) with BadNotConnected.
//
// Operation limits: calls with many operations (read, write, browse,
// translate, create/modify/delete monitored items, set monitoring mode) are
// split into calls that respect the server's operation limits, sent at once,
// and joined: the completion sees one result per operation, in order. When a
// part fails as a whole, the call fails with that part's status.
//
// Transport limits: a part too large for a message of the server, or refused
// as too many operations (the server's limits may be unannounced), goes again
// as two parts of half its operations, down to single operations; so does a
// part of a read, a browse or a translate whose answer was too large. A
// single read or translate whose answer is still too large fails alone, with
// the status in its result; a browse asks for fewer references per node and
// reads the rest with BrowseNext; nodes the server had no continuation point
// left for are browsed again once the others are read. A subscription
// created without its own bound gets as many notifications per Publish as
// fit in a message.
//
// Destruction completes the calls still waiting with BadDisconnect (posted,
// like every completion) and closes the socket without waiting for the server.
class UaClient {
public:
    explicit UaClient(ClientSettings settings = {});
    UaClient(ClientSettings settings, Dispatcher& dispatcher);
    ~UaClient();
    UaClient(const UaClient&) = delete;
    UaClient& operator=(const UaClient&) = delete;

    enum class State { Disconnected, Connecting, Connected, Disconnecting };
    State state() const;

    // Called once when an established connection ends without disconnect()
    // having been asked for; the client is then Disconnected and may connect
    // again. Set it before connecting.
    void setConnectionLostHandler(std::function<void(const ConnectionLoss&)> handler);

    // ------------------------------------------------------------ connection

    // Connects to "opc.tcp://host:port/path" (port 4840 when left out):
    // HEL/ACK, secure channel, GetEndpoints, CreateSession, ActivateSession
    // (anonymous, with the PolicyId of the endpoint without security), then
    // reads the namespace table and the operation limits. Fails with
    // BadTcpEndpointUrlInvalid for a malformed URL, BadConnectionRejected or
    // BadTimeout when nothing answers within connectTimeout, the server's
    // status when it refuses.
    void connect(const std::string& endpointUrl, Completion<Nothing> done);
    // Deletes the session's subscriptions, closes the session and the secure
    // channel and the socket. Completes Good even when the server did not
    // answer (after requestTimeout at most); pending calls complete with
    // BadDisconnect. No connection-lost event follows.
    void disconnect(Completion<Nothing> done);

    // What the connection found out (valid while Connected).
    const std::string& endpointUrl() const;
    const EndpointDescription& endpoint() const;
    // The server's namespace table (index -> URI).
    const std::vector<std::string>& namespaceArray() const;
    const OperationLimits& operationLimits() const;
    // The node id of an expanded node id of this server: "nsu=" resolved
    // through the namespace table. Throws UaError (BadNodeIdUnknown) for a
    // URI the server does not have or another server's node.
    NodeId resolve(const ExpandedNodeId& id) const;

    // ------------------------------------------------------------ discovery (no session)

    // FindServers and GetEndpoints on a channel of their own to the given
    // URL, closed afterwards; usable whether connected or not.
    void findServers(const std::string& discoveryUrl, Completion<std::vector<ApplicationDescription>> done);
    void getEndpoints(const std::string& endpointUrl, Completion<std::vector<EndpointDescription>> done);

    // ------------------------------------------------------------ attributes

    // maxAge in ms: 0 = read from the device, a large value = the server's cache.
    void read(std::vector<ReadValueId> nodes, double maxAge, TimestampsToReturn timestamps,
              Completion<std::vector<DataValue>> done);
    void write(std::vector<WriteValue> nodes, Completion<std::vector<StatusCode>> done);
    // Reads and decodes Server_ServerStatus (i=2256).
    void readServerStatus(Completion<ServerStatus> done);

    // ------------------------------------------------------------ view

    // One Browse call per split; results may carry continuation points.
    void browse(std::vector<BrowseDescription> nodes, uint32_t maxReferencesPerNode,
                Completion<std::vector<BrowseResult>> done);
    void browseNext(std::vector<ByteString> continuationPoints, bool releaseContinuationPoints,
                    Completion<std::vector<BrowseResult>> done);
    // Browse, then BrowseNext until no continuation point is left: every
    // result is complete (its continuation point null).
    void browseAll(std::vector<BrowseDescription> nodes, Completion<std::vector<BrowseResult>> done);
    void translateBrowsePaths(std::vector<BrowsePath> paths, Completion<std::vector<BrowsePathResult>> done);

    // ------------------------------------------------------------ subscriptions

    // Creates a subscription whose notifications go to `handlers`. The client
    // keeps Publish requests outstanding while any subscription exists,
    // acknowledges what it received, asks for missing sequence numbers with
    // Republish and delivers messages in sequence order. When no publish
    // response or keep-alive arrives within the keep-alive window
    // (publishing interval x max keep-alive count, plus requestTimeout), the
    // connection is lost with BadTimeout.
    void createSubscription(const SubscriptionParameters& parameters, SubscriptionHandlers handlers,
                            Completion<SubscriptionRevision> done);
    void modifySubscription(uint32_t subscriptionId, const SubscriptionParameters& parameters,
                            Completion<SubscriptionRevision> done);
    void setPublishingMode(bool enabled, std::vector<uint32_t> subscriptionIds,
                           Completion<std::vector<StatusCode>> done);
    void deleteSubscriptions(std::vector<uint32_t> subscriptionIds, Completion<std::vector<StatusCode>> done);
    // The subscriptions of a session that was lost stay known to the client
    // (handlers, sequence numbers) until a later session takes them over
    // here, or disconnect() forgets them. TransferSubscriptions on the
    // current session: a subscription the server hands over delivers to its
    // handlers again, and the messages the server still holds that never
    // arrived are asked for with Republish, so a short drop loses nothing.
    // One status per id; every id given is forgotten as a lost subscription
    // whatever the outcome (a subscription that did not come over is made
    // anew by its owner).
    void transferSubscriptions(std::vector<uint32_t> subscriptionIds, bool sendInitialValues,
                               Completion<std::vector<StatusCode>> done);

    void createMonitoredItems(uint32_t subscriptionId, TimestampsToReturn timestamps,
                              std::vector<MonitoredItemCreateRequest> items,
                              Completion<std::vector<MonitoredItemCreateResult>> done);
    void modifyMonitoredItems(uint32_t subscriptionId, TimestampsToReturn timestamps,
                              std::vector<MonitoredItemModifyRequest> items,
                              Completion<std::vector<MonitoredItemModifyResult>> done);
    void setMonitoringMode(uint32_t subscriptionId, MonitoringMode mode, std::vector<uint32_t> monitoredItemIds,
                           Completion<std::vector<StatusCode>> done);
    void deleteMonitoredItems(uint32_t subscriptionId, std::vector<uint32_t> monitoredItemIds,
                              Completion<std::vector<StatusCode>> done);

    // ------------------------------------------------------------ waiting

    // Runs `start(completion)` and waits on this (the owner) thread until the
    // completion ran, at most `timeout`. Completions of calls started inside
    // (also follow-up calls that a completion starts) run on this thread
    // while it waits; other events stay queued on the Dispatcher. On timeout
    // the calls started inside complete with BadTimeout before wait returns.
    //   auto r = client.wait<std::vector<DataValue>>([&](auto done) {
    //       client.read(ids, 0, TimestampsToReturn::Both, std::move(done)); }, 5000ms);
    template <class T>
    UaResult<T> wait(const std::function<void(Completion<T>)>& start, std::chrono::milliseconds timeout);

private:
    class Impl;
    // Runs `start` in a waiting scope; true when `finished` turned true in time.
    bool waitScope(const std::function<void()>& start, const std::function<bool()>& finished,
                   std::chrono::milliseconds timeout);

    std::shared_ptr<Impl> m_impl;
};

template <class T>
UaResult<T> UaClient::wait(const std::function<void(Completion<T>)>& start, std::chrono::milliseconds timeout)
{
    auto result = std::make_shared<std::optional<UaResult<T>>>();
    const bool finished = waitScope([&] { start([result](UaResult<T> r) { *result = std::move(r); }); },
                                    [result] { return result->has_value(); }, timeout);
    if (finished)
        return std::move(**result);
    return UaResult<T>::failure(StatusCode(status::BadTimeout),
                                "BadTimeout: no answer within " + std::to_string(timeout.count()) + " ms");
}

}  // namespace tagwell::opcua
