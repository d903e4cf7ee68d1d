/*
 * Runs a loopback OPC UA server for client tests. The constructor binds a listening socket on a
 * port the kernel picks and starts a thread running serve(). serve() accepts one connection at a
 * time and loops in serveConnection(), which splits the stream into chunks and passes each to
 * handleChunk(). handleChunk() answers HEL and OPN itself, reassembles MSG chunks into a Request,
 * records it under m_mutex, and sends a test-registered handler's Action or defaultAction(). Every
 * socket write holds m_sendMutex, and m_arrived wakes waiting tests.
 */
#include "tests/opcua/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/opcua/ServerChunks.h"

namespace tagwell::opcua::test {

namespace {

// This poll timeout bounds how long the server thread takes to notice m_stopping or a changed
// m_client.
constexpr int PollMilliseconds = 20;
// Each chunk starts with a 3-byte type, a 1-byte chunk kind and a 4-byte little-endian total size
// that includes these 8 bytes.
constexpr size_t HeaderSize = 8;

// Reads the least significant byte first, so the bytes 0C 02 00 00 give 0x20C = 524. The caller
// must ensure that at + 4 <= size.
uint32_t littleEndian32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// In the binary encoding, an Int32 length of -1 is a null array. Here it encodes the absent
// diagnostic infos that end several responses.
void writeNullDiagnostics(BinaryEncoder& e) { e.writeInt32(-1); }

// Chooses the value returned for the node at position index in a Read. Namespace 0 gets the
// configured namespace array, the two configured limits, or 0 for any other node. Any other
// namespace gets the node's position, so a test can tell which result belongs to which node.
UaVariant readAnswer(const NodeId& node, size_t index, const LoopbackServer::Config& config)
{
    if (node == NodeId(0, nodes::NamespaceArray)) {
        std::vector<UaScalar> uris;
        for (const std::string& uri : config.namespaces)
            uris.push_back(UaString(uri));
        return UaVariant::array(BuiltinType::String, uris);
    }
    if (node == NodeId(0, nodes::MaxNodesPerRead))
        return UaVariant(config.maxNodesPerRead);
    if (node == NodeId(0, nodes::MaxMonitoredItemsPerCall))
        return UaVariant(config.maxMonitoredItemsPerCall);
    if (node.namespaceIndex() == 0)
        return UaVariant(uint32_t(0));
    // For example, the third node (index 2) in ns=2 reads as Int32 2.
    return UaVariant(int32_t(index));
}

}  // namespace

LoopbackServer::LoopbackServer() : LoopbackServer(Config{}) {}

LoopbackServer::LoopbackServer(Config config) : m_config(std::move(config))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from value-initialisation, so the kernel picks a free one; getsockname
    // then reads it back into m_port for url().
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, because serve() uses m_listen and m_config immediately.
    m_thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // Both server loops poll every PollMilliseconds and check m_stopping, so join returns about
    // one interval later unless a handler blocks. m_listen is closed only after the join.
    m_stopping = true;
    m_thread.join();
    ::close(m_listen);
}

std::string LoopbackServer::url() const { return "opc.tcp://127.0.0.1:" + std::to_string(m_port) + "/loopback"; }

// The lock is needed because handleChunk() looks handlers up on the server thread. A second call
// for the same id replaces the first, and it affects only requests that arrive later.
void LoopbackServer::handle(uint32_t requestTypeId, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[requestTypeId] = std::move(handler);
}

// Returns copies, so a test can inspect them while the server keeps appending.
std::vector<uint32_t> LoopbackServer::requestTypes() const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> types;
    for (const Request& r : m_requests)
        types.push_back(r.typeId);
    return types;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests(uint32_t typeId) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Request> found;
    for (const Request& r : m_requests) {
        if (r.typeId == typeId)
            found.push_back(r);
    }
    return found;
}

// Counts every matching request recorded so far, including those from before the call. Returns
// false if the bound passes first. handleChunk() calls notify_all after each recorded request and
// each OPN answer.
bool LoopbackServer::waitForRequests(uint32_t typeId, size_t count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, bound, [&] {
        return size_t(std::count_if(m_requests.begin(), m_requests.end(),
                                    [typeId](const Request& r) { return r.typeId == typeId; })) >= count;
    });
}

bool LoopbackServer::waitForOpens(int count, std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, bound, [&] { return m_opens >= count; });
}

// send may write only part of the data, so this loops. It stops silently on an error or a closed
// peer. MSG_NOSIGNAL stops a write to a closed peer from raising SIGPIPE. Every caller holds
// m_sendMutex.
void LoopbackServer::sendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        at += size_t(sent);
    }
}

void LoopbackServer::sendRaw(const std::string& bytes)
{
    std::lock_guard lock(m_sendMutex);
    // Without a connection, the bytes are dropped.
    if (m_client >= 0)
        sendAll(m_client, bytes);
}

void LoopbackServer::dropConnection()
{
    // The exchange means only one caller shuts the socket down. shutdown wakes the server's poll
    // and recv, the loop in serveConnection() sees m_client changed, and serve() then closes the
    // descriptor.
    const int fd = m_client.exchange(-1);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Builds the chunks but does not send them. It locks m_sendMutex because it advances m_sequence,
// which OPN answers share. With chunkBody 0 the body goes into one chunk. For example, a 10-byte
// body with chunkBody 4 gives parts of 4, 4 and 2 bytes, with kinds C, C and F and one sequence
// number each.
std::string LoopbackServer::reply(const Request& request, std::string_view body, size_t chunkBody)
{
    std::lock_guard lock(m_sendMutex);
    if (chunkBody == 0)
        chunkBody = body.size() + 1;
    std::string bytes;
    // The at == 0 test makes an empty body still yield one final chunk.
    for (size_t at = 0; at == 0 || at < body.size(); at += chunkBody) {
        const bool last = at + chunkBody >= body.size();
        bytes += msgChunk(m_channelId, ++m_sequence, request.requestId, body.substr(at, chunkBody), last ? 'F' : 'C');
    }
    return bytes;
}

// If fields is empty, only the response type id and the header are written, as for CloseSession
// and ServiceFault.
std::string LoopbackServer::responseBody(uint32_t responseTypeId, const Request& request, uint32_t serviceResult,
                                         const std::function<void(BinaryEncoder&)>& fields)
{
    BinaryEncoder e;
    writeResponseStart(e, responseTypeId, request.requestHandle, serviceResult);
    if (fields)
        fields(e);
    return e.take();
}

// Serves one client at a time; another connection waits in the listen backlog. m_sequence restarts
// for each connection, while m_channelId is kept.
void LoopbackServer::serve()
{
    while (!m_stopping) {
        pollfd fd{m_listen, POLLIN, 0};
        if (::poll(&fd, 1, PollMilliseconds) <= 0)
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // m_client is set before serving, so sendRaw() and dropConnection() called from a test
        // thread reach this connection.
        m_client = client;
        m_sequence = 0;
        serveConnection(client);
        m_client = -1;
        ::close(client);
    }
}

// buffer holds received bytes that do not yet form a whole chunk. partial collects MSG bodies up
// to the final chunk. Both are local, so each connection starts empty, and serve() ignores the
// result.
bool LoopbackServer::serveConnection(int fd)
{
    std::string buffer, partial;
    char readBuffer[65536];
    while (!m_stopping && m_client == fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, PollMilliseconds) <= 0)
            continue;
        const ssize_t received = ::recv(fd, readBuffer, sizeof readBuffer, 0);
        if (received <= 0)
            return false;
        buffer.append(readBuffer, size_t(received));
        while (buffer.size() >= HeaderSize) {
            const uint32_t size = littleEndian32(buffer, 4);
            // A size below 8 would never shrink the buffer, so the connection is ended instead of
            // looping.
            if (size < HeaderSize)
                return false;
            // For example, with a 100-byte chunk and 60 bytes buffered, the loop goes back to recv
            // for the rest.
            if (buffer.size() < size)
                break;
            const std::string chunk = buffer.substr(0, size);
            buffer.erase(0, size);
            if (!handleChunk(fd, chunk, partial))
                return false;
        }
    }
    return false;
}

// Returning false ends the connection: after a refused HEL, on CLO, on an unknown chunk type, or
// when an Action asks to close.
bool LoopbackServer::handleChunk(int fd, const std::string& chunk, std::string& partial)
{
    const std::string type = chunk.substr(0, 3);
    const char kind = chunk[3];
    if (type == "HEL") {
        if (m_config.refuseHelloWith) {
            sendRaw(errChunk(m_config.refuseHelloWith, "no more connections"));
            return false;
        }
        sendRaw(ackChunk(m_config.receiveBufferSize, m_config.sendBufferSize, m_config.maxMessageSize,
                         m_config.maxChunkCount));
        return true;
    }
    if (type == "CLO") {
        m_sawClose = true;
        return false;
    }
    if (type == "OPN") {
        // Skips the asymmetric security header (channel id, policy URI, sender certificate,
        // receiver thumbprint) and the sequence number, to reach the request id that must be
        // echoed.
        BinaryDecoder d(std::string_view(chunk).substr(HeaderSize));
        d.readUInt32();
        d.readString();
        d.readByteString();
        d.readByteString();
        d.readUInt32();
        const uint32_t requestId = d.readUInt32();
        // The first open sets the channel id to 1, and renewals and reconnects keep it.
        if (m_channelId == 0)
            m_channelId = 1;
        // The counter is raised before sending, and waiters are woken only after the answer has
        // gone out.
        const int opens = ++m_opens;
        {
            std::lock_guard lock(m_sendMutex);
            sendAll(fd, opnChunk(m_channelId, ++m_sequence, requestId,
                                 openResponseBody(m_channelId, uint32_t(opens), m_config.tokenLifetime)));
        }
        m_arrived.notify_all();
        return true;
    }
    if (type != "MSG")
        return false;
    // In a MSG chunk, bytes 8 to 20 hold the channel id, token id and sequence number, and bytes
    // 20 to 24 the request id; the body follows.
    const uint32_t requestId = littleEndian32(chunk, 20);
    partial += chunk.substr(24);
    // A 'C' chunk only extends partial. Any other kind completes the message and decodes it.
    if (kind == 'C')
        return true;
    BinaryDecoder d(partial);
    Request request;
    // The body starts with the request's encoding NodeId, which is used for handler lookup. Next
    // comes the request header: token, timestamp, handle, return diagnostics, audit entry id,
    // timeout hint and additional header. The rest is kept as request.body.
    request.typeId = d.readNodeId().numeric();
    request.requestId = requestId;
    d.readNodeId();  // authentication token
    d.readDateTime();
    request.requestHandle = d.readUInt32();
    d.readUInt32();
    d.readString();
    d.readUInt32();
    d.readExtensionObject();
    request.body = std::string(d.readRaw(d.remaining()));
    partial.clear();
    // The handler is copied under the lock and run after it is released, so a handler can call
    // handle(), requests() or reply() without deadlocking.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (auto it = m_handlers.find(request.typeId); it != m_handlers.end())
            handler = it->second;
    }
    // Waiters wake before the answer is sent, so a test may see a request recorded before the
    // client receives its response.
    m_arrived.notify_all();
    const Action action = handler ? handler(request) : defaultAction(request);
    // An Action with no bytes leaves the request unanswered.
    if (!action.bytes.empty()) {
        std::lock_guard lock(m_sendMutex);
        sendAll(fd, action.bytes);
    }
    return !action.close;
}

// Decodes only as much of request.body as each answer needs, and answers with service result 0.
// Services not listed get a ServiceFault with BadServiceUnsupported.
LoopbackServer::Action LoopbackServer::defaultAction(const Request& request)
{
    BinaryDecoder d(request.body);
    auto answer = [&](uint32_t responseType, const std::function<void(BinaryEncoder&)>& fields) {
        return Action{reply(request, responseBody(responseType, request, 0, fields)), false};
    };
    switch (request.typeId) {
    case typeids::GetEndpointsRequest:
        return answer(typeids::GetEndpointsResponse, [this](BinaryEncoder& e) {
            // Writes one EndpointDescription: the URL, the server, an empty certificate, mode and
            // policy None, and one user token policy. Its issued-token, issuer and policy strings
            // are empty, followed by an empty transport profile and security level 0.
            auto endpoint = [&](const std::string& policyId, UserTokenType tokenType) {
                e.writeString(url());
                ApplicationDescription server;
                server.applicationUri = "urn:loopback";
                server.applicationName = LocalizedText{std::nullopt, "Loopback"};
                server.applicationType = ApplicationType::Server;
                ServiceCodec::writeApplicationDescription(e, server);
                e.writeByteString(ByteString());
                e.writeInt32(int32_t(MessageSecurityMode::None));
                e.writeString(std::string_view(SecurityPolicyNone));
                e.writeInt32(1);
                e.writeString(policyId);
                e.writeInt32(int32_t(tokenType));
                e.writeString(UaString());
                e.writeString(UaString());
                e.writeString(UaString());
                e.writeString(UaString());
                e.writeByte(0);
            };
            // This count must match the endpoint() calls below: 2 with the user-name endpoint
            // first, otherwise 1.
            e.writeInt32(m_config.userNameEndpointFirst ? 2 : 1);
            if (m_config.userNameEndpointFirst)
                endpoint("user-names", UserTokenType::UserName);
            endpoint(m_config.anonymousPolicyId, UserTokenType::Anonymous);
        });
    case typeids::CreateSessionRequest:
        return answer(typeids::CreateSessionResponse, [](BinaryEncoder& e) {
            // Session id ns=1;i=1, token ns=1;s=token, timeout 60000 ms and a 32-byte nonce,
            // followed by an empty certificate, null endpoint and certificate arrays, an empty
            // signature and a request size limit of 0.
            e.writeNodeId(NodeId(1, 1u));
            e.writeNodeId(NodeId(1, std::string("token")));
            e.writeDouble(60000);
            e.writeByteString(ByteString{std::string(32, 'n')});
            e.writeByteString(ByteString());
            e.writeInt32(-1);
            e.writeInt32(-1);
            e.writeString(UaString());
            e.writeByteString(ByteString());
            e.writeUInt32(0);
        });
    case typeids::ActivateSessionRequest:
        return answer(typeids::ActivateSessionResponse, [](BinaryEncoder& e) {
            e.writeByteString(ByteString());
            e.writeInt32(-1);
            writeNullDiagnostics(e);
        });
    case typeids::ReadRequest: {
        // Skips maxAge and timestampsToReturn. Attribute ids are read past and ignored, so every
        // attribute of a node gets the same value.
        d.readDouble();
        d.readInt32();
        const int32_t count = d.readInt32();
        std::vector<NodeId> nodes;
        for (int32_t i = 0; i < count; ++i) {
            nodes.push_back(d.readNodeId());
            d.readUInt32();
            d.readString();
            d.readQualifiedName();
        }
        // With 0 there is no check. With 10, for example, an 11-node Read gets a ServiceFault
        // instead of results.
        if (m_config.enforcedNodesPerRead && nodes.size() > m_config.enforcedNodesPerRead)
            return Action{reply(request, responseBody(typeids::ServiceFault, request, status::BadTooManyOperations,
                                                      nullptr))};
        return answer(typeids::ReadResponse, [&](BinaryEncoder& e) {
            e.writeInt32(int32_t(nodes.size()));
            for (size_t i = 0; i < nodes.size(); ++i) {
                DataValue value;
                value.value = readAnswer(nodes[i], i, m_config);
                e.writeDataValue(value);
            }
            writeNullDiagnostics(e);
        });
    }
    case typeids::FindServersRequest:
        return answer(typeids::FindServersResponse, [this](BinaryEncoder& e) {
            ApplicationDescription server;
            server.applicationUri = "urn:loopback";
            server.applicationName = LocalizedText{"en", "Loopback"};
            server.applicationType = ApplicationType::Server;
            server.discoveryUrls = {url()};
            e.writeInt32(1);
            ServiceCodec::writeApplicationDescription(e, server);
        });
    case typeids::CloseSessionRequest:
        return answer(typeids::CloseSessionResponse, nullptr);
    case typeids::CreateSubscriptionRequest: {
        // Echoes the requested interval, lifetime and keep-alive counts as the revised values,
        // under subscription id 1.
        const double interval = d.readDouble();
        const uint32_t lifetime = d.readUInt32();
        const uint32_t keepAlive = d.readUInt32();
        return answer(typeids::CreateSubscriptionResponse, [&](BinaryEncoder& e) {
            e.writeUInt32(1);
            e.writeDouble(interval);
            e.writeUInt32(lifetime);
            e.writeUInt32(keepAlive);
        });
    }
    case typeids::CreateMonitoredItemsRequest: {
        // Skips the subscription id and timestampsToReturn. Item i then gets status Good, id i +
        // 1, a 100 ms sampling interval, queue size 1 and an empty filter result.
        d.readUInt32();
        d.readInt32();
        const int32_t count = d.readInt32();
        return answer(typeids::CreateMonitoredItemsResponse, [count](BinaryEncoder& e) {
            e.writeInt32(count);
            for (int32_t i = 0; i < count; ++i) {
                e.writeUInt32(status::Good);
                e.writeUInt32(uint32_t(i + 1));
                e.writeDouble(100);
                e.writeUInt32(1);
                e.writeExtensionObject(ExtensionObject{});
            }
            writeNullDiagnostics(e);
        });
    }
    case typeids::DeleteSubscriptionsRequest: {
        // Returns one Good status for each subscription id in the request.
        const int32_t count = d.readInt32();
        return answer(typeids::DeleteSubscriptionsResponse, [count](BinaryEncoder& e) {
            e.writeInt32(count);
            for (int32_t i = 0; i < count; ++i)
                e.writeUInt32(status::Good);
            writeNullDiagnostics(e);
        });
    }
    case typeids::PublishRequest:
        return Action{};  // held: tests answer Publish themselves
    default:
        return Action{reply(request, responseBody(typeids::ServiceFault, request, status::BadServiceUnsupported,
                                                  nullptr)),
                      false};
    }
}

}  // namespace tagwell::opcua::test
