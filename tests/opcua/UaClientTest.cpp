// The client against a loopback server that the test scripts: the connect
// sequence, splitting by operation limits, timeouts on the dispatcher's
// virtual clock, losing the connection in its many ways, publishing with
// acknowledgements and Republish, and the transport limits end to end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/UaBackend.h"
#include "automation/opcua/UaClient.h"
#include "platform/ManualDispatcher.h"
#include "tests/opcua/LoopbackServer.h"
#include "tests/opcua/ServerChunks.h"
#include "tests/opcua/support/DispatcherPump.h"

namespace tagwell::opcua {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using Request = LoopbackServer::Request;
using Action = LoopbackServer::Action;

constexpr auto WaitBound = 5s;  // real time a test waits for the network at most

// Records the completions of one call.
template <class T>
struct Capture {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::shared_ptr<UaResult<T>> result = std::make_shared<UaResult<T>>();

    Completion<T> completion()
    {
        // The lambda copies the shared pointers, so each copy of the completion updates the same
        // counters.
        return [calls = calls, result = result](UaResult<T> r) {
            ++*calls;
            *result = std::move(r);
        };
    }
};

class UaClientTest : public testing::Test {
protected:
    // The 1000 ms request timeout recurs in later tests: the 900 + 200 ms advance, the "within
    // 1000 ms" message and the keep-alive window all assume it.
    static ClientSettings defaultSettings()
    {
        ClientSettings s;
        s.connectTimeout = 2000ms;
        s.requestTimeout = 1000ms;
        return s;
    }

    // The requests of one type that the loopback server keeps unanswered,
    // shared with the server's thread.
    class HeldRequests {
    public:
        void add(const Request& request)
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
        }
        size_t count() const
        {
            std::lock_guard lock(m_mutex);
            return m_requests.size();
        }
        // Returns a copy made under the lock, so the caller never holds a reference into a vector
        // the server's thread may grow.
        Request at(size_t index) const
        {
            std::lock_guard lock(m_mutex);
            return m_requests.at(index);
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<Request> m_requests;
    };

    // Replaces the server's handler for this request type: each request is stored, and an empty
    // Action sends nothing and keeps the connection open, so the test can answer later with
    // sendRaw.
    std::shared_ptr<HeldRequests> holdUnanswered(uint32_t requestType)
    {
        auto held = std::make_shared<HeldRequests>();
        server->handle(requestType, [held](const Request& r) {
            held->add(r);
            return Action{};
        });
        return held;
    }

    void start(ClientSettings settings = defaultSettings())
    {
        // The server is built from config, so a test must set config before calling start.
        server = std::make_unique<LoopbackServer>(config);
        client = std::make_unique<UaClient>(settings, dispatcher);
        client->setConnectionLostHandler([this](const ConnectionLoss& loss) { losses.push_back(loss); });
    }

    void connect()
    {
        // Connects to the loopback server and requires the client to end up Connected.
        const UaStatus r = client->wait<Nothing>([&](auto done) { client->connect(server->url(), done); }, WaitBound);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(client->state(), UaClient::State::Connected);
    }

    // Runs what the client posted until `done` holds (real time bounded).
    bool pumpUntil(const std::function<bool()>& done) { return tagwell::test::pumpUntil(dispatcher, done, WaitBound); }

    // Numeric ids from 100 upward in namespace 2; for example, nodes(3) gives i=100, i=101 and
    // i=102.
    std::vector<ReadValueId> nodes(int count)
    {
        std::vector<ReadValueId> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(ReadValueId{NodeId(2, uint32_t(100 + i)), AttributeId::Value, {}, {}});
        return ids;
    }

    // The dispatcher is declared first, so the server and client that use it are destroyed before
    // it.
    ManualDispatcher dispatcher;
    LoopbackServer::Config config;
    std::unique_ptr<LoopbackServer> server;
    std::unique_ptr<UaClient> client;
    std::vector<ConnectionLoss> losses;
};

// ---------------------------------------------------------------- connecting

TEST_F(UaClientTest, ConnectOpensTheChannelAndAnAnonymousSessionWithTheEndpointsPolicy)
{
    config.maxNodesPerRead = 7;
    config.maxMonitoredItemsPerCall = 9;
    start();
    connect();
    // Exactly one OpenSecureChannel: no renewal or second channel during connect.
    EXPECT_EQ(server->openRequests(), 1);
    // The order is GetEndpoints, CreateSession, ActivateSession, then the connect's own Read,
    // which fetches the namespace array and the limits checked below.
    EXPECT_EQ(server->requestTypes(),
              (std::vector<uint32_t>{typeids::GetEndpointsRequest, typeids::CreateSessionRequest,
                                     typeids::ActivateSessionRequest, typeids::ReadRequest}));
    const auto activate = server->requests(typeids::ActivateSessionRequest).at(0);
    // The identity token names the anonymous policy id of the chosen endpoint.
    EXPECT_NE(activate.body.find(config.anonymousPolicyId), std::string::npos);
    EXPECT_EQ(client->namespaceArray(), config.namespaces);
    EXPECT_EQ(client->operationLimits().maxNodesPerRead, 7u);
    EXPECT_EQ(client->operationLimits().maxMonitoredItemsPerCall, 9u);
    // The loopback server lists urn:loopback at index 1, so the URI resolves to namespace 1; an
    // unknown URI throws.
    EXPECT_EQ(client->resolve(ExpandedNodeId::parse("nsu=urn:loopback;s=X")), NodeId(1, std::string("X")));
    EXPECT_ANY_THROW(client->resolve(ExpandedNodeId::parse("nsu=urn:elsewhere;s=X")));
}

TEST_F(UaClientTest, ConnectToAPortWhereNothingListensFailsWithAClearError)
{
    start();
    const uint16_t port = server->port();
    // Destroying the server frees its port, so the connect below meets a refused TCP connection.
    server.reset();  // nothing listens on that port any more
    const UaStatus r = client->wait<Nothing>(
        [&](auto done) { client->connect("opc.tcp://127.0.0.1:" + std::to_string(port), done); }, WaitBound);
    EXPECT_EQ(r.status, StatusCode(status::BadConnectionRejected)) << r.error;
    EXPECT_NE(r.error.find("Could not connect to 127.0.0.1:" + std::to_string(port)), std::string::npos) << r.error;
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
    // A failed connect is not a loss, since no connection ever existed.
    EXPECT_TRUE(losses.empty());
}

TEST_F(UaClientTest, ConnectToAPeerThatNeverAnswersFailsAfterTheConnectTimeout)
{
    ClientSettings settings = defaultSettings();
    settings.connectTimeout = 100ms;
    start(settings);
    // A listening socket that never accepts: the TCP connect succeeds, HEL stays unanswered.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system pick a free port, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(silent, 1);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const UaStatus r = client->wait<Nothing>(
        [&](auto done) { client->connect("opc.tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), done); },
        WaitBound);
    ::close(silent);
    // With nothing answering, the client's 100 ms connect timeout ends the attempt, and the error
    // names that timeout.
    EXPECT_EQ(r.status, StatusCode(status::BadTimeout)) << r.error;
    EXPECT_NE(r.error.find("within 100 ms"), std::string::npos) << r.error;
}

TEST_F(UaClientTest, AServerThatRefusesTheConnectionGivesItsStatusAndReason)
{
    // The server answers Hello with this error, so the connect fails before any channel exists.
    config.refuseHelloWith = status::BadTcpServerTooBusy;
    start();
    const UaStatus r = client->wait<Nothing>([&](auto done) { client->connect(server->url(), done); }, WaitBound);
    EXPECT_EQ(r.status, StatusCode(status::BadTcpServerTooBusy)) << r.error;
    EXPECT_NE(r.error.find("no more connections"), std::string::npos) << r.error;
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
    EXPECT_TRUE(losses.empty());
}

TEST_F(UaClientTest, MalformedUrlsAndCallsWhileDisconnectedFailWithoutTheNetwork)
{
    start();
    Capture<Nothing> bad;
    // Only opc.tcp URLs are accepted, so the http scheme fails without touching the network.
    client->connect("http://127.0.0.1:4840", bad.completion());
    Capture<std::vector<DataValue>> read;
    client->read(nodes(1), 0, TimestampsToReturn::Both, read.completion());
    EXPECT_EQ(*bad.calls, 0);  // completions always arrive through the dispatcher
    dispatcher.runPending();
    EXPECT_EQ(*bad.calls, 1);
    EXPECT_EQ(bad.result->status, StatusCode(status::BadTcpEndpointUrlInvalid));
    // A call while not connected fails with BadNotConnected, delivered by the same runPending.
    EXPECT_EQ(*read.calls, 1);
    EXPECT_EQ(read.result->status, StatusCode(status::BadNotConnected));
}

TEST_F(UaClientTest, AServerWithoutAnonymousAccessIsRefused)
{
    start();
    // GetEndpoints is answered with an empty array (length 0), so no endpoint exists without
    // security.
    server->handle(typeids::GetEndpointsRequest, [this](const Request& r) {
        return Action{server->reply(r, LoopbackServer::responseBody(typeids::GetEndpointsResponse, r, 0,
                                                                    [](BinaryEncoder& e) { e.writeInt32(0); }))};
    });
    const UaStatus result =
        client->wait<Nothing>([&](auto done) { client->connect(server->url(), done); }, WaitBound);
    EXPECT_EQ(result.status, StatusCode(status::BadSecurityChecksFailed)) << result.error;
    EXPECT_NE(result.error.find("no endpoint without security"), std::string::npos) << result.error;
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
}

// ---------------------------------------------------------------- requests

TEST_F(UaClientTest, ReadsAreSplitByTheServersLimitAndJoinedInOrder)
{
    // A limit of 2 per Read makes five nodes go as 2 + 2 + 1.
    config.maxNodesPerRead = 2;
    start();
    connect();
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(5), 0, TimestampsToReturn::Both, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    const auto reads = server->requests(typeids::ReadRequest);
    ASSERT_EQ(reads.size(), 4u);  // the connect's own read, then 2 + 2 + 1
    ASSERT_EQ(r.value.size(), 5u);
    std::vector<int32_t> indexes;
    for (const DataValue& v : r.value)
        indexes.push_back(std::get<int32_t>(v.value->scalar()));
    // The loopback server answers each request with the positions 0..n-1 of its nodes, so joining
    // the parts in order gives 0, 1, 0, 1, 0.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 0, 1, 0}));  // each part answers its own positions
}

TEST_F(UaClientTest, AnAnswerWithTheWrongNumberOfResultsFailsTheCall)
{
    start();
    connect();
    server->handle(typeids::ReadRequest, [this](const Request& r) {
        // One result for three nodes; the trailing -1 is the null diagnostic info array.
        return Action{server->reply(r, LoopbackServer::responseBody(typeids::ReadResponse, r, 0, [](BinaryEncoder& e) {
            e.writeInt32(1);
            e.writeDataValue(DataValue{});
            e.writeInt32(-1);
        }))};
    });
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(3), 0, TimestampsToReturn::Both, done); }, WaitBound);
    // A count mismatch fails the whole call, and the error gives both numbers.
    EXPECT_EQ(r.status, StatusCode(status::BadUnknownResponse));
    EXPECT_NE(r.error.find("1 results for 3 operations"), std::string::npos) << r.error;
}

TEST_F(UaClientTest, AServiceFaultFailsTheCallWithItsStatus)
{
    start();
    connect();
    Capture<std::vector<BrowsePathResult>> capture;
    const auto r = client->wait<std::vector<BrowsePathResult>>(
        [&](auto done) { client->translateBrowsePaths({BrowsePath{NodeId(0, 85u), {}}}, done); }, WaitBound);
    EXPECT_EQ(r.status, StatusCode(status::BadServiceUnsupported)) << r.error;
    // A service fault fails only the call; the session stays connected.
    EXPECT_EQ(client->state(), UaClient::State::Connected);
}

TEST_F(UaClientTest, AnUnansweredRequestTimesOutOnTheDispatchersClockExactlyOnce)
{
    start();
    connect();
    const auto held = holdUnanswered(typeids::ReadRequest);
    Capture<std::vector<DataValue>> capture;
    client->read(nodes(1), 0, TimestampsToReturn::Both, capture.completion());
    // Waiting until the request is held makes sure it was sent and its timer started before the
    // clock moves.
    ASSERT_TRUE(pumpUntil([&] { return held->count() > 0; }));
    // 900 ms is short of the 1000 ms request timeout, so nothing has completed; the next 200 ms
    // crosses it.
    dispatcher.advance(900ms);
    EXPECT_EQ(*capture.calls, 0);
    dispatcher.advance(200ms);
    EXPECT_EQ(*capture.calls, 1);
    EXPECT_EQ(capture.result->status, StatusCode(status::BadTimeout));
    EXPECT_NE(capture.result->error.find("Read: no answer within 1000 ms"), std::string::npos) << capture.result->error;

    // The late answer is dropped; the connection goes on.
    const Request late = held->at(0);
    server->sendRaw(server->reply(late, LoopbackServer::responseBody(typeids::ReadResponse, late, 0,
                                                                     [](BinaryEncoder& e) {
                                                                         e.writeInt32(1);
                                                                         e.writeDataValue(DataValue{});
                                                                         e.writeInt32(-1);
                                                                     })));
    // A null handler restores the server's default answer, so the next read succeeds.
    server->handle(typeids::ReadRequest, nullptr);
    const auto next = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
    EXPECT_TRUE(next.ok()) << next.error;
    EXPECT_EQ(*capture.calls, 1);
}

TEST_F(UaClientTest, WaitGivesUpAfterItsTimeoutAndCompletesTheCallWithBadTimeout)
{
    start();
    connect();
    // Every Read is left unanswered, so only the wait's own 50 ms of real time can end it.
    server->handle(typeids::ReadRequest, [](const Request&) { return Action{}; });
    Capture<std::vector<DataValue>> capture;
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) {
            // The completion forwards to both the capture and the wait, to count how often the
            // client calls it.
            client->read(nodes(1), 0, TimestampsToReturn::Both, [done, c = capture.completion()](auto result) {
                c(result);
                done(result);
            });
        },
        50ms);
    EXPECT_EQ(r.status, StatusCode(status::BadTimeout));
    // Giving up, the wait completes the call itself with BadTimeout, and the later request timeout
    // on the clock does not call it a second time.
    EXPECT_EQ(*capture.calls, 1);
    dispatcher.advance(5s);
    EXPECT_EQ(*capture.calls, 1);
}

TEST_F(UaClientTest, ARequestOverTheServersMessageSizeFailsAloneAndTheConnectionGoesOn)
{
    // The server's receive buffer is 8192 bytes and its message size 9000 bytes.
    config.receiveBufferSize = 8192;
    config.maxMessageSize = 9000;
    start();
    connect();
    WriteValue big;
    big.nodeId = NodeId(2, 1u);
    // A 20000-byte value cannot fit in 9000 bytes, and a single write cannot be split.
    big.value.value = UaVariant(ByteString{std::string(20000, 'x')});
    const auto r = client->wait<std::vector<StatusCode>>([&](auto done) { client->write({big}, done); }, WaitBound);
    EXPECT_EQ(r.status, StatusCode(status::BadRequestTooLarge)) << r.error;
    EXPECT_NE(r.error.find("exceeds the server's message size of 9000 bytes"), std::string::npos) << r.error;
    // The refused write was never sent, so the connection serves the next read.
    const auto next = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
    EXPECT_TRUE(next.ok()) << next.error;
}

TEST_F(UaClientTest, AnonymousUsersTakeTheFirstEndpointThatAcceptsThem)
{
    // The first endpoint offered accepts only user names; the client must pass over it to the one
    // whose anonymous policy is "guests".
    config.userNameEndpointFirst = true;
    config.anonymousPolicyId = "guests";
    start();
    connect();
    const auto activate = server->requests(typeids::ActivateSessionRequest).at(0);
    EXPECT_NE(activate.body.find("guests"), std::string::npos);
    // The user-name policy id must not appear in the ActivateSession body.
    EXPECT_EQ(activate.body.find("user-names"), std::string::npos);
}

TEST_F(UaClientTest, AServerWithUnannouncedLimitsIsReadInCallsItTakes)
{
    // It refuses more than two nodes per Read but announces no limit: the
    // connect's own read of six nodes, and a read of five, go in parts.
    config.enforcedNodesPerRead = 2;
    config.maxMonitoredItemsPerCall = 9;
    start();
    connect();
    // The connect's own read, split into parts, still yields the full namespace array and the
    // limits.
    EXPECT_EQ(client->namespaceArray(), config.namespaces);
    EXPECT_EQ(client->operationLimits().maxMonitoredItemsPerCall, 9u);
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(5), 0, TimestampsToReturn::Both, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), 5u);
    // Each of the five values must be decoded, whatever parts the client split the read into.
    for (const DataValue& value : r.value)
        EXPECT_TRUE(value.value && value.value->type() == BuiltinType::Int32);
    EXPECT_TRUE(losses.empty());
}

TEST_F(UaClientTest, ACallOverTheServersMessageSizeGoesInSmallerCalls)
{
    config.receiveBufferSize = 8192;
    config.maxMessageSize = 9000;
    start();
    connect();
    // Reads made during connect are counted out, so only this call's requests are counted.
    const size_t readsBefore = server->requests(typeids::ReadRequest).size();
    // 600 reads of about 40 bytes each: no limit on nodes per read, but far
    // more than one message of the server holds.
    std::vector<ReadValueId> reads;
    for (int i = 0; i < 600; ++i)
        reads.push_back(ReadValueId{NodeId(2, "Plant.Area.Line.Value" + std::to_string(1000 + i)), AttributeId::Value,
                                    {}, {}});
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(reads, 0, TimestampsToReturn::Both, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), reads.size());
    for (const DataValue& value : r.value)
        EXPECT_TRUE(value.value && value.value->type() == BuiltinType::Int32);
    // About 600 x 40 bytes is far over 9000, so at least three requests are needed.
    const size_t calls = server->requests(typeids::ReadRequest).size() - readsBefore;
    EXPECT_GE(calls, 3u);
    EXPECT_TRUE(losses.empty());
}

TEST_F(UaClientTest, AResponseOverOurMessageSizeFailsAloneAndTheConnectionGoesOn)
{
    ClientSettings settings = defaultSettings();
    // The client accepts messages of up to 20000 bytes.
    settings.maxMessageSize = 20000;
    start(settings);
    connect();
    server->handle(typeids::ReadRequest, [this](const Request& r) {
        const std::string body = LoopbackServer::responseBody(typeids::ReadResponse, r, 0, [](BinaryEncoder& e) {
            e.writeInt32(1);
            DataValue v;
            // A 30000-byte value, sent in 8000-byte chunks, makes the response exceed the client's
            // 20000 bytes partway through.
            v.value = UaVariant(ByteString{std::string(30000, 'y')});
            e.writeDataValue(v);
            e.writeInt32(-1);
        });
        return Action{server->reply(r, body, 8000)};
    });
    // A read of one value fails alone: the value carries the status.
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), 1u);
    // The oversized response fails only its one value, which carries BadResponseTooLarge and no
    // value.
    EXPECT_EQ(r.value[0].status, StatusCode(status::BadResponseTooLarge));
    EXPECT_FALSE(r.value[0].value);
    // Back to the default answers; the next read succeeds on the same connection.
    server->handle(typeids::ReadRequest, nullptr);
    const auto next = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(2), 0, TimestampsToReturn::Both, done); }, WaitBound);
    EXPECT_TRUE(next.ok()) << next.error;
    EXPECT_TRUE(losses.empty());
}

TEST_F(UaClientTest, AMultiChunkResponseIsAssembled)
{
    start();
    connect();
    server->handle(typeids::ReadRequest, [this](const Request& r) {
        const std::string body = LoopbackServer::responseBody(typeids::ReadResponse, r, 0, [](BinaryEncoder& e) {
            e.writeInt32(1);
            DataValue v;
            // A 50000-character string in 4000-byte chunks spans many chunks, which the client
            // must join.
            v.value = UaVariant(UaString(std::string(50000, 'q')));
            e.writeDataValue(v);
            e.writeInt32(-1);
        });
        return Action{server->reply(r, body, 4000)};
    });
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    // The string must arrive whole, at its full length.
    EXPECT_EQ(std::get<UaString>(r.value.at(0).value->scalar())->size(), 50000u);
}

TEST_F(UaClientTest, FindServersUsesAChannelOfItsOwnAndClosesIt)
{
    start();
    connect();
    // findServers opens a second channel of its own.
    const auto r = client->wait<std::vector<ApplicationDescription>>(
        [&](auto done) { client->findServers(server->url(), done); }, WaitBound);
    // The loopback server serves one connection at a time: the discovery
    // channel is answered once the session's connection is closed.
    EXPECT_EQ(r.status, StatusCode(status::BadTimeout));
    // Closing the session's connection lets the loopback server serve the discovery channel.
    client->wait<Nothing>([&](auto done) { client->disconnect(done); }, WaitBound);

    const auto found = client->wait<std::vector<ApplicationDescription>>(
        [&](auto done) { client->findServers(server->url(), done); }, WaitBound);
    ASSERT_TRUE(found.ok()) << found.error;
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_EQ(found.value[0].applicationUri, "urn:loopback");
    EXPECT_EQ(found.value[0].discoveryUrls, std::vector<std::string>{server->url()});
    // Discovery made no session of its own.
    EXPECT_EQ(server->requests(typeids::CreateSessionRequest).size(), 1u);  // only the first connect
    // The discovery channel is closed again once the answer is in.
    EXPECT_TRUE(pumpUntil([&] { return server->sawClose(); }));
    EXPECT_TRUE(losses.empty());
}

// A discovery server lists, besides servers, itself and the clients that
// registered with it; the server list offers only what serves items, under
// the host discovery was asked on.
TEST_F(UaClientTest, TheServerListLeavesOutClientsAndDiscoveryServers)
{
    start();
    // Builds a description of the given type whose URL path is also its name; the host in the URL
    // is replaced by the host discovery was asked on.
    const auto described = [](ApplicationType type, const std::string& path) {
        ApplicationDescription d;
        d.applicationUri = "urn:" + path;
        d.applicationName = LocalizedText{"en", path};
        d.applicationType = type;
        d.discoveryUrls = {"opc.tcp://plant.invalid:4841/" + path};
        return d;
    };
    const std::vector<ApplicationDescription> found = {
        described(ApplicationType::Server, "server"), described(ApplicationType::Client, "client"),
        described(ApplicationType::DiscoveryServer, "discovery"),
        described(ApplicationType::ClientAndServer, "both")};
    server->handle(typeids::FindServersRequest, [&](const Request& r) {
        const std::string body =
            LoopbackServer::responseBody(typeids::FindServersResponse, r, 0, [&](BinaryEncoder& e) {
                e.writeInt32(int32_t(found.size()));
                for (const ApplicationDescription& d : found)
                    ServiceCodec::writeApplicationDescription(e, d);
            });
        return Action{server->reply(r, body)};
    });
    // The servers file does not exist, and discovery goes to the loopback port with a 2000 ms
    // timeout.
    UaBackend backend(UaServersFile("/nonexistent/servers.ini"), 2000ms, server->port());

    // Only the Server and ClientAndServer entries remain, each under the host discovery was asked
    // on, with its port and path kept.
    EXPECT_EQ(backend.serverList("127.0.0.1"),
              (std::vector<std::string>{"opc.tcp://127.0.0.1:4841/server", "opc.tcp://127.0.0.1:4841/both"}));
}

TEST_F(UaClientTest, BrowseAllFollowsContinuationPointsUntilEveryReferenceIsThere)
{
    start();
    connect();
    // Writes count references with numeric ids first..first+count-1 in ReferenceDescription order:
    // reference type, forward flag, target, browse name, display name, node class, then an empty
    // type definition.
    auto referencesOf = [](uint32_t first, uint32_t count) {
        return [first, count](BinaryEncoder& e) {
            e.writeInt32(count);
            for (uint32_t i = first; i < first + count; ++i) {
                e.writeNodeId(NodeId(0, nodes::Organizes));
                e.writeBoolean(true);
                e.writeExpandedNodeId(ExpandedNodeId{NodeId(2, i), std::nullopt, 0});
                e.writeQualifiedName(QualifiedName{2, "N" + std::to_string(i)});
                e.writeLocalizedText(LocalizedText{std::nullopt, "N" + std::to_string(i)});
                e.writeInt32(int32_t(NodeClass::Variable));
                e.writeExpandedNodeId(ExpandedNodeId{});
            }
        };
    };
    server->handle(typeids::BrowseRequest, [this, referencesOf](const Request& r) {
        // Browse gives references 0 and 1 and continuation point cp-1.
        return Action{server->reply(r, LoopbackServer::responseBody(typeids::BrowseResponse, r, 0, [&](BinaryEncoder& e) {
            e.writeInt32(1);
            e.writeUInt32(status::Good);
            e.writeByteString(ByteString{"cp-1"});
            referencesOf(0, 2)(e);
            e.writeInt32(-1);
        }))};
    });
    server->handle(typeids::BrowseNextRequest, [this, referencesOf](const Request& r) {
        // The body starts with the release flag, then the array of continuation points; only the
        // first point is read.
        BinaryDecoder d(r.body);
        d.readBoolean();
        d.readInt32();
        const std::string point = d.readByteString().bytes.value_or("");
        // cp-1 yields references 2 and 3 with cp-2, and cp-2 yields reference 4 with a null point,
        // so the client needs exactly two BrowseNext calls.
        const bool last = point == "cp-2";
        return Action{server->reply(r, LoopbackServer::responseBody(typeids::BrowseNextResponse, r, 0, [&](BinaryEncoder& e) {
            e.writeInt32(1);
            e.writeUInt32(status::Good);
            e.writeByteString(last ? ByteString() : ByteString{"cp-2"});
            referencesOf(last ? 4 : 2, last ? 1 : 2)(e);
            e.writeInt32(-1);
        }))};
    });
    const auto r = client->wait<std::vector<BrowseResult>>(
        [&](auto done) { client->browseAll({BrowseDescription{NodeId(0, nodes::ObjectsFolder)}}, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), 1u);
    std::vector<std::string> names;
    for (const ReferenceDescription& ref : r.value[0].references)
        names.push_back(ref.nodeId.toText());
    EXPECT_EQ(names, (std::vector<std::string>{"ns=2;i=0", "ns=2;i=1", "ns=2;i=2", "ns=2;i=3", "ns=2;i=4"}));
    // The final result carries no continuation point, since the last page ended the browse.
    EXPECT_FALSE(r.value[0].continuationPoint.bytes);
    EXPECT_EQ(server->requests(typeids::BrowseNextRequest).size(), 2u);
}

TEST_F(UaClientTest, AnIdleSessionIsKeptAliveWithARead)
{
    start();
    connect();  // the loopback server revises the session timeout to 60 s
    const size_t reads = server->requests(typeids::ReadRequest).size();
    // Nineteen seconds of idle time send no read, while 20.1 s do, so the keep-alive fires between
    // the two.
    dispatcher.advance(19s);
    EXPECT_EQ(server->requests(typeids::ReadRequest).size(), reads);
    dispatcher.advance(1100ms);
    ASSERT_TRUE(server->waitForRequests(typeids::ReadRequest, reads + 1));
    const Request keepAlive = server->requests(typeids::ReadRequest).back();
    // The Read body holds the maximum age, timestamps to return, the node count (1), then the node
    // read: the server's current time.
    BinaryDecoder d(keepAlive.body);
    d.readDouble();
    d.readInt32();
    ASSERT_EQ(d.readInt32(), 1);
    EXPECT_EQ(d.readNodeId(), NodeId(0, nodes::ServerStatusCurrentTime));
}

// ---------------------------------------------------------------- losing the connection

struct LossCase {
    const char* name;
    // What the server does to the next Read.
    std::function<Action(LoopbackServer&, const Request&)> act;
    // status is the expected loss status, and reason is a piece of text the loss reason must
    // contain; an empty piece matches any reason, as find("") returns 0.
    uint32_t status;
    const char* reason;
};

const LossCase LossCases[] = {
    // The server closes on the first Read, possibly with the second still
    // unread in its socket: the close then reaches the client as a reset
    // rather than an orderly end. The status is the same either way, the
    // operating system's wording is not.
    {"ServerClosesTheSocket", [](LoopbackServer&, const Request&) { return Action{"", true}; },
     status::BadConnectionClosed, ""},
    {"ErrorMessage",
     [](LoopbackServer&, const Request&) { return Action{test::errChunk(status::BadTcpInternalError, "disk full"), true}; },
     status::BadTcpInternalError, "disk full"},
    {"Garbage", [](LoopbackServer&, const Request&) { return Action{"this is not OPC UA at all", false}; },
     status::BadTcpMessageTypeInvalid, "unknown type"},
    {"OversizedChunkHeader",
     [](LoopbackServer&, const Request&) { return Action{std::string("MSGF\xff\xff\xff\x7f", 8), false}; },
     status::BadTcpMessageTooLarge, "more than the receive buffer"},
    {"TruncatedFrameThenClose",
     [](LoopbackServer& s, const Request& r) {
         const std::string full = s.reply(r, LoopbackServer::responseBody(typeids::ReadResponse, r, 0, nullptr));
         // Half of a complete reply, then a close: the client sees an unfinished frame end the
         // connection.
         return Action{full.substr(0, full.size() / 2), true};
     },
     // As above: an orderly end or a reset.
     status::BadConnectionClosed, ""},
    {"SessionInvalid",
     [](LoopbackServer& s, const Request& r) {
         // A session-level fault on a Read is not a failed call alone: it ends the connection as a
         // loss.
         return Action{s.reply(r, LoopbackServer::responseBody(typeids::ServiceFault, r, status::BadSessionIdInvalid,
                                                               nullptr))};
     },
     status::BadSessionIdInvalid, "BadSessionIdInvalid"},
    {"Shutdown",
     [](LoopbackServer& s, const Request& r) {
         return Action{
             s.reply(r, LoopbackServer::responseBody(typeids::ServiceFault, r, status::BadShutdown, nullptr))};
     },
     status::BadShutdown, "BadShutdown"},
};

class UaClientLossTest : public UaClientTest, public testing::WithParamInterface<LossCase> {};

TEST_P(UaClientLossTest, FailsWhatIsPendingAndReportsOneLossWithTheReason)
{
    const LossCase& c = GetParam();
    start();
    connect();
    // GetParam returns an element of the static LossCases array, so capturing it by reference
    // stays valid on the server's thread.
    server->handle(typeids::ReadRequest, [this, &c](const Request& r) { return c.act(*server, r); });
    Capture<std::vector<DataValue>> first, second;
    client->read(nodes(1), 0, TimestampsToReturn::Both, first.completion());
    // A second read is pending when the break comes; it must fail too, not hang.
    client->read(nodes(1), 0, TimestampsToReturn::Both, second.completion());
    ASSERT_TRUE(pumpUntil([&] { return !losses.empty() && *first.calls && *second.calls; }));
    // Advancing 5 s fires any timer still set, which may add neither a second loss nor a second
    // completion.
    dispatcher.advance(5s);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].status, StatusCode(c.status)) << losses[0].reason;
    EXPECT_NE(losses[0].reason.find(c.reason), std::string::npos) << losses[0].reason;
    EXPECT_EQ(*first.calls, 1);
    EXPECT_EQ(*second.calls, 1);
    EXPECT_TRUE(first.result->status.isBad());
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
}

INSTANTIATE_TEST_SUITE_P(Peers, UaClientLossTest, testing::ValuesIn(LossCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UaClientTest, AServerThatClosesWithNothingUnreadIsReportedAsClosingTheConnection)
{
    start();
    connect();
    // Only one read is sent, so nothing lies unread at the close, and it arrives as an orderly
    // end.
    server->handle(typeids::ReadRequest, [](const Request&) { return Action{"", true}; });
    Capture<std::vector<DataValue>> read;
    client->read(nodes(1), 0, TimestampsToReturn::Both, read.completion());
    ASSERT_TRUE(pumpUntil([&] { return !losses.empty() && *read.calls; }));
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].status, StatusCode(status::BadConnectionClosed)) << losses[0].reason;
    EXPECT_NE(losses[0].reason.find("The server closed the connection"), std::string::npos) << losses[0].reason;
    EXPECT_TRUE(read.result->status.isBad());
}

TEST_F(UaClientTest, DisconnectClosesSessionAndChannelWithoutALossEvent)
{
    start();
    connect();
    Capture<std::vector<DataValue>> pending;
    server->handle(typeids::ReadRequest, [](const Request&) { return Action{}; });
    // The read is left unanswered, so it is still pending when disconnect runs.
    client->read(nodes(1), 0, TimestampsToReturn::Both, pending.completion());
    const UaStatus r = client->wait<Nothing>([&](auto done) { client->disconnect(done); }, WaitBound);
    EXPECT_TRUE(r.ok()) << r.error;
    // Disconnect closes the session first, then the channel.
    EXPECT_EQ(server->requests(typeids::CloseSessionRequest).size(), 1u);
    EXPECT_TRUE(pumpUntil([&] { return server->sawClose() && *pending.calls == 1; }));
    // The pending read completes with BadDisconnect, not a timeout.
    EXPECT_EQ(pending.result->status, StatusCode(status::BadDisconnect));
    dispatcher.advance(5s);
    EXPECT_TRUE(losses.empty());
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
    // and the client can connect again
    server->handle(typeids::ReadRequest, nullptr);
    // Back to the default answers; connecting again must work after a disconnect.
    connect();
}

TEST_F(UaClientTest, DestroyingTheClientCompletesWhatIsPending)
{
    start();
    connect();
    server->handle(typeids::ReadRequest, [](const Request&) { return Action{}; });
    Capture<std::vector<DataValue>> pending;
    client->read(nodes(1), 0, TimestampsToReturn::Both, pending.completion());
    client.reset();
    // Completions are posted to the dispatcher, so the pending one runs here, after the client is
    // gone.
    dispatcher.runPending();
    EXPECT_EQ(*pending.calls, 1);
    EXPECT_EQ(pending.result->status, StatusCode(status::BadDisconnect));
}

// The owner may end the client from inside any of its callbacks: the network
// thread is joined there, on the owner thread, without waiting on itself.
TEST_F(UaClientTest, TheClientMayBeDestroyedInsideItsCallbacks)
{
    // Each pass calls start() again, which replaces the server and client of the pass before.
    for (const char* where : {"completion", "connection lost", "completion while more answers arrive"}) {
        SCOPED_TRACE(where);
        start();
        connect();
        bool destroyed = false;
        const std::string inside = where;
        if (inside == "connection lost") {
            client->setConnectionLostHandler([&](const ConnectionLoss&) {
                client.reset();
                destroyed = true;
            });
            // The server drops the connection, so the connection-lost handler runs during pumping
            // and destroys the client.
            server->dropConnection();
        } else {
            // With 20 reads, the first completion destroys the client and the later ones see it
            // null, so the reset runs once.
            const int reads = inside == "completion" ? 1 : 20;
            for (int i = 0; i < reads; ++i)
                client->read(nodes(1), 0, TimestampsToReturn::Both, [&](UaResult<std::vector<DataValue>>) {
                    if (client) {
                        client.reset();
                        destroyed = true;
                    }
                });
        }
        ASSERT_TRUE(pumpUntil([&] { return destroyed; }));
        EXPECT_EQ(client, nullptr);
        dispatcher.runPending();  // what was still posted runs against nothing
    }
}

TEST_F(UaClientTest, TheChannelTokenIsRenewedBeforeItExpires)
{
    config.tokenLifetime = 400;  // renewed at 300 ms
    start();
    connect();
    // These are real-time opens: the first, then renewals at 300 ms and 600 ms.
    EXPECT_TRUE(server->waitForOpens(3));  // the first and two renewals
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
    // After the renewals the channel still carries requests.
    EXPECT_TRUE(r.ok()) << r.error;
}

// ---------------------------------------------------------------- subscriptions

// Publish responses as the test wants them, sent for held Publish requests.
class Publisher {
public:
    explicit Publisher(LoopbackServer& server) : m_server(server)
    {
        // Runs on the server's thread: each Publish is stored under the mutex and left unanswered
        // until the test answers it.
        server.handle(typeids::PublishRequest, [this](const Request& r) {
            std::lock_guard lock(m_mutex);
            m_held.push_back(r);
            return Action{};
        });
    }

    // Answers the oldest held Publish with a message of data changes (none
    // for a keep-alive) and the server's available sequence numbers.
    bool answer(uint32_t sequence, std::vector<uint32_t> handles, std::vector<uint32_t> available)
    {
        Request request;
        if (!takeHeld(request))
            return false;
        // PublishResponse: subscription id, available sequence numbers, more-notifications false,
        // the message, then null results and diagnostics (-1 each).
        m_server.sendRaw(m_server.reply(request, LoopbackServer::responseBody(
                                                     typeids::PublishResponse, request, 0, [&](BinaryEncoder& e) {
                                                         e.writeUInt32(1);  // subscription id
                                                         e.writeArray(available, [](BinaryEncoder& x, uint32_t n) {
                                                             x.writeUInt32(n);
                                                         });
                                                         e.writeBoolean(false);
                                                         writeMessage(e, sequence, handles);
                                                         e.writeInt32(-1);
                                                         e.writeInt32(-1);
                                                     })));
        return true;
    }

    // Answers the oldest held Publish with one notification of any kind.
    bool answerWith(uint32_t sequence, const ExtensionObject& notification)
    {
        Request request;
        if (!takeHeld(request))
            return false;
        m_server.sendRaw(m_server.reply(request, LoopbackServer::responseBody(
                                                     typeids::PublishResponse, request, 0, [&](BinaryEncoder& e) {
                                                         // One available sequence number equal to the
                                                         // message's own sequence, then the message with its
                                                         // sequence, a zero publish time and one
                                                         // notification.
                                                         e.writeUInt32(1);
                                                         e.writeInt32(1);
                                                         e.writeUInt32(sequence);
                                                         e.writeBoolean(false);
                                                         e.writeUInt32(sequence);
                                                         e.writeDateTime(DateTime::fromUnixMilliseconds(0));
                                                         e.writeInt32(1);
                                                         e.writeExtensionObject(notification);
                                                         e.writeInt32(-1);
                                                         e.writeInt32(-1);
                                                     })));
        return true;
    }

    // With no handles the message carries no notification, which is a keep-alive; otherwise it
    // carries one DataChangeNotification in which each handle's value is the handle as a double,
    // e.g. 10 becomes 10.0.
    static void writeMessage(BinaryEncoder& e, uint32_t sequence, const std::vector<uint32_t>& handles)
    {
        e.writeUInt32(sequence);
        e.writeDateTime(DateTime::fromUnixMilliseconds(0));
        if (handles.empty()) {
            e.writeInt32(0);
            return;
        }
        BinaryEncoder body;
        body.writeArray(handles, [](BinaryEncoder& x, uint32_t handle) {
            x.writeUInt32(handle);
            DataValue v;
            v.value = UaVariant(double(handle));
            x.writeDataValue(v);
        });
        body.writeInt32(-1);
        e.writeInt32(1);
        e.writeExtensionObject(ExtensionObject{NodeId(0, typeids::DataChangeNotification),
                                               ExtensionObject::Encoding::Binary, body.take()});
    }

private:
    // Polls for up to WaitBound, since the client's Publish may not have arrived yet; it takes the
    // oldest first.
    bool takeHeld(Request& request)
    {
        const auto end = std::chrono::steady_clock::now() + WaitBound;
        while (std::chrono::steady_clock::now() < end) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_held.empty()) {
                    request = m_held.front();
                    m_held.erase(m_held.begin());
                    return true;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // This refers to the server, so the server must stop before the Publisher is destroyed, which
    // TearDown ensures.
    LoopbackServer& m_server;
    std::mutex m_mutex;
    std::vector<Request> m_held;
};

class UaClientSubscriptionTest : public UaClientTest {
protected:
    // The monitored item ids the client asked the server to delete, in
    // ascending order, from every DeleteMonitoredItems of subscription 1.
    std::vector<uint32_t> deletedIds() const
    {
        std::vector<uint32_t> deleted;
        for (const Request& request : server->requests(typeids::DeleteMonitoredItemsRequest)) {
            BinaryDecoder d(request.body);
            // Every delete here is expected for subscription 1, the id the loopback server gives.
            EXPECT_EQ(d.readUInt32(), 1u);  // the subscription
            const int32_t count = d.readInt32();
            for (int32_t i = 0; i < count; ++i)
                deleted.push_back(d.readUInt32());
        }
        // The ids are sorted, since the ids of separate delete calls may come in either order.
        std::sort(deleted.begin(), deleted.end());
        return deleted;
    }

    // The server's thread calls the publisher: stop it before the publisher goes.
    void TearDown() override
    {
        // The client goes first, then the server, whose thread stops before the fixture destroys
        // the publisher it calls.
        client.reset();
        server.reset();
    }

    void subscribe(double interval = 100, uint32_t keepAlive = 3)
    {
        // The publisher is installed before the subscription exists, so the client's first Publish
        // requests are held rather than answered.
        publisher = std::make_unique<Publisher>(*server);
        SubscriptionHandlers handlers;
        handlers.dataChange = [this](uint32_t, const std::vector<MonitoredItemNotification>& changes) {
            for (const auto& change : changes)
                received.push_back(change.clientHandle);
        };
        SubscriptionParameters p;
        p.publishingInterval = interval;
        p.maxKeepAliveCount = keepAlive;
        const auto r = client->wait<SubscriptionRevision>(
            [&](auto done) { client->createSubscription(p, handlers, done); }, WaitBound);
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_TRUE(server->waitForRequests(typeids::PublishRequest, 4));  // the outstanding requests
    }

    std::unique_ptr<Publisher> publisher;
    std::vector<uint32_t> received;
};

TEST_F(UaClientSubscriptionTest, KeepsSeveralPublishRequestsAtTheServerAndAcknowledges)
{
    start();
    connect();
    subscribe();
    // Message 1 with handles 10 and 11; the server lists 1 as available.
    ASSERT_TRUE(publisher->answer(1, {10, 11}, {1}));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<uint32_t>{10, 11}));
    ASSERT_TRUE(server->waitForRequests(typeids::PublishRequest, 5));  // replaced at once
    const Request next = server->requests(typeids::PublishRequest).back();
    // The new Publish acknowledges subscription 1, sequence 1: one acknowledgement in the array.
    BinaryDecoder d(next.body);
    ASSERT_EQ(d.readInt32(), 1);
    EXPECT_EQ(d.readUInt32(), 1u);  // subscription
    EXPECT_EQ(d.readUInt32(), 1u);  // sequence number
}

TEST_F(UaClientSubscriptionTest, AskesForAMissingMessageAndDeliversInOrder)
{
    start();
    connect();
    subscribe();
    server->handle(typeids::RepublishRequest, [this](const Request& r) {
        return Action{server->reply(r, LoopbackServer::responseBody(typeids::RepublishResponse, r, 0,
                                                                    [](BinaryEncoder& e) {
                                                                        // Republish returns message 2 with handle 20.
                                                                        Publisher::writeMessage(e, 2, {20});
                                                                    }))};
    });
    ASSERT_TRUE(publisher->answer(1, {10}, {1}));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
    // Message 3 arrives while 2 is still listed as available, so the client must ask for 2 and
    // deliver 20 before 30.
    ASSERT_TRUE(publisher->answer(3, {30}, {2, 3}));
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<uint32_t>{10, 20, 30}));
    const auto republish = server->requests(typeids::RepublishRequest);
    ASSERT_EQ(republish.size(), 1u);
    BinaryDecoder d(republish[0].body);
    // The Republish names subscription 1 and sequence number 2.
    EXPECT_EQ(d.readUInt32(), 1u);
    EXPECT_EQ(d.readUInt32(), 2u);
}

TEST_F(UaClientSubscriptionTest, PublishingGoesOnWhileTheOwnerWaitsAndDeliversOnlyAfterTheWait)
{
    start();
    connect();
    subscribe();
    // The server holds a Read until the test answers it.
    std::mutex heldMutex;
    std::optional<Request> heldRead;
    server->handle(typeids::ReadRequest, [&](const Request& r) {
        std::lock_guard lock(heldMutex);
        heldRead = r;
        return Action{};
    });
    bool deliveredInsideTheWait = false;
    // While the owner waits for the Read, a message arrives; the client must
    // acknowledge it with a new Publish request before the Read is answered.
    bool acknowledgedInTime = false;
    // The server side runs on its own thread, because the test thread is blocked in the wait.
    std::thread serverSide([&] {
        if (!publisher->answer(1, {10, 11}, {1}))
            return;
        // A fifth Publish request during the wait is the acknowledgement of message 1.
        acknowledgedInTime = server->waitForRequests(typeids::PublishRequest, 5);
        std::optional<Request> read;
        const auto end = std::chrono::steady_clock::now() + WaitBound;
        // Polls until the client's Read is held, then answers it with 7.0.
        while (!read && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(1ms);
            std::lock_guard lock(heldMutex);
            read = heldRead;
        }
        if (read)
            server->sendRaw(server->reply(*read, LoopbackServer::responseBody(
                                                     typeids::ReadResponse, *read, 0, [](BinaryEncoder& e) {
                                                         e.writeInt32(1);
                                                         DataValue v;
                                                         v.value = UaVariant(7.0);
                                                         e.writeDataValue(v);
                                                         e.writeInt32(-1);
                                                     })));
    });
    const auto r = client->wait<std::vector<DataValue>>(
        [&](auto done) {
            client->read(nodes(1), 0, TimestampsToReturn::Neither, done);
        },
        WaitBound);
    // Checked right after the wait returns, before any pumping: data handlers must not run inside
    // the wait.
    deliveredInsideTheWait = !received.empty();
    serverSide.join();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(acknowledgedInTime);
    EXPECT_FALSE(deliveredInsideTheWait);
    // The fifth Publish, at index 4, carries the acknowledgement.
    const Request next = server->requests(typeids::PublishRequest).at(4);
    BinaryDecoder d(next.body);
    ASSERT_EQ(d.readInt32(), 1);
    EXPECT_EQ(d.readUInt32(), 1u);  // subscription
    EXPECT_EQ(d.readUInt32(), 1u);  // sequence number
    // Pumping after the wait delivers the held notifications, in order.
    ASSERT_TRUE(pumpUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<uint32_t>{10, 11}));
}

TEST_F(UaClientSubscriptionTest, MissedKeepAlivesLoseTheConnection)
{
    start();
    connect();
    subscribe(100, 3);
    ASSERT_TRUE(publisher->answer(1, {}, {}));  // one keep-alive, then silence
    ASSERT_TRUE(pumpUntil([&] { return server->requests(typeids::PublishRequest).size() >= 5; }));
    dispatcher.advance(1200ms);  // 3 x 100 ms + the request timeout of 1000 ms, not yet over
    EXPECT_TRUE(losses.empty());
    // At 1500 ms the 1300 ms window (3 x 100 + 1000) is over, so exactly one loss follows.
    dispatcher.advance(300ms);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses[0].status, StatusCode(status::BadTimeout));
    EXPECT_NE(losses[0].reason.find("no keep-alive"), std::string::npos) << losses[0].reason;
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
}

TEST_F(UaClientSubscriptionTest, AStatusChangeEndsTheSubscription)
{
    start();
    connect();
    subscribe();
    std::vector<StatusCode> ended;
    // Re-create with a status handler on top of the data handler.
    SubscriptionHandlers handlers;
    // Only a status handler is given, and it records each status the subscription ends with.
    handlers.statusChange = [&](uint32_t, StatusCode status) { ended.push_back(status); };
    server->handle(typeids::CreateSubscriptionRequest, nullptr);
    const auto second = client->wait<SubscriptionRevision>(
        [&](auto done) { client->createSubscription(SubscriptionParameters{}, handlers, done); }, WaitBound);
    ASSERT_TRUE(second.ok()) << second.error;
    // The loopback server numbers every subscription 1: the newer handlers win.
    BinaryEncoder body;
    // The StatusChangeNotification body is the status, then an empty diagnostic info (encoding
    // mask 0).
    body.writeUInt32(status::BadTimeout);
    body.writeByte(0);
    publisher->answerWith(2, ExtensionObject{NodeId(0, typeids::StatusChangeNotification),
                                             ExtensionObject::Encoding::Binary, body.take()});
    ASSERT_TRUE(pumpUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<StatusCode>{StatusCode(status::BadTimeout)});
}

TEST_F(UaClientSubscriptionTest, NothingIsDeliveredForADeletedSubscription)
{
    start();
    connect();
    subscribe();
    // The loopback server's subscription id is 1.
    const auto r = client->wait<std::vector<StatusCode>>(
        [&](auto done) { client->deleteSubscriptions({1}, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    // A message for the deleted subscription arrives anyway; the client must not deliver it.
    ASSERT_TRUE(publisher->answer(1, {10}, {1}));
    // Virtual and real time both pass, so any delivery or timer would show.
    dispatcher.advance(5s);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(1ms);
        dispatcher.runPending();
    }
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(losses.empty());  // no keep-alive is expected without subscriptions
}

TEST_F(UaClientSubscriptionTest, MonitoredItemsAreCreatedInCallsOfTheServersLimit)
{
    // Ten items with a limit of 4 go in calls of 4 + 4 + 2.
    config.maxMonitoredItemsPerCall = 4;
    start();
    connect();
    subscribe();
    std::vector<MonitoredItemCreateRequest> items(10);
    for (uint32_t i = 0; i < items.size(); ++i) {
        items[i].itemToMonitor.nodeId = NodeId(2, i);
        items[i].parameters.clientHandle = i;
        items[i].parameters.filter = DataChangeFilter{DataChangeTrigger::StatusValue, DeadbandType::Percent, 5};
    }
    const auto r = client->wait<std::vector<MonitoredItemCreateResult>>(
        [&](auto done) { client->createMonitoredItems(1, TimestampsToReturn::Both, items, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.size(), 10u);
    EXPECT_EQ(server->requests(typeids::CreateMonitoredItemsRequest).size(), 3u);
}

TEST_F(UaClientSubscriptionTest, WhenOneCallOfASplitCreateFailsWhatTheOthersMadeIsDeletedAgain)
{
    // Three calls of four: the first two made their items (but one node was
    // unknown), the third is refused. The caller sees the refusal, and the
    // server is asked to delete every monitored item the first two made.
    config.maxMonitoredItemsPerCall = 4;
    start();
    connect();
    subscribe();
    std::atomic<uint32_t> calls{0};
    server->handle(typeids::CreateMonitoredItemsRequest, [&](const Request& r) {
        // The server's thread counts calls, so the atomic keeps the count consistent.
        const uint32_t call = ++calls;
        if (call == 3)
            return Action{server->reply(r, LoopbackServer::responseBody(typeids::ServiceFault, r,
                                                                        status::BadResourceUnavailable, nullptr))};
        return Action{server->reply(
            r, LoopbackServer::responseBody(typeids::CreateMonitoredItemsResponse, r, 0, [call](BinaryEncoder& e) {
                // Each result holds status, monitored item id, revised sampling interval, revised
                // queue size and filter result; the ids are 100 x call + i, so call 1 makes 100,
                // 102 and 103 (index 1 is unknown) and call 2 makes 200 to 203.
                e.writeInt32(4);
                for (uint32_t i = 0; i < 4; ++i) {
                    const bool unknown = call == 1 && i == 1;
                    e.writeUInt32(unknown ? status::BadNodeIdUnknown : status::Good);
                    e.writeUInt32(unknown ? 0 : 100 * call + i);
                    e.writeDouble(100);
                    e.writeUInt32(1);
                    e.writeExtensionObject(ExtensionObject{});
                }
                e.writeInt32(-1);
            }))};
    });
    std::vector<MonitoredItemCreateRequest> items(10);
    for (uint32_t i = 0; i < items.size(); ++i) {
        items[i].itemToMonitor.nodeId = NodeId(2, i);
        items[i].parameters.clientHandle = i;
    }
    const auto r = client->wait<std::vector<MonitoredItemCreateResult>>(
        [&](auto done) { client->createMonitoredItems(1, TimestampsToReturn::Both, items, done); }, WaitBound);
    EXPECT_EQ(r.status, StatusCode(status::BadResourceUnavailable)) << r.error;
    // Seven ids: two calls of the server's limit.
    ASSERT_TRUE(server->waitForRequests(typeids::DeleteMonitoredItemsRequest, 2));
    EXPECT_EQ(deletedIds(), (std::vector<uint32_t>{100, 102, 103, 200, 201, 202, 203}));
}

TEST_F(UaClientSubscriptionTest, ASplitCreateThatSucceedsDeletesNothing)
{
    config.maxMonitoredItemsPerCall = 4;
    start();
    connect();
    subscribe();
    std::vector<MonitoredItemCreateRequest> items(10);
    for (uint32_t i = 0; i < items.size(); ++i)
        items[i].itemToMonitor.nodeId = NodeId(2, i);
    const auto r = client->wait<std::vector<MonitoredItemCreateResult>>(
        [&](auto done) { client->createMonitoredItems(1, TimestampsToReturn::Both, items, done); }, WaitBound);
    ASSERT_TRUE(r.ok()) << r.error;
    // A read after the create: the server answers in order, so a delete sent
    // with the create's answer would have arrived before it.
    ASSERT_TRUE(client->wait<std::vector<DataValue>>(
                          [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound)
                    .ok());
    EXPECT_TRUE(server->requests(typeids::DeleteMonitoredItemsRequest).empty());
}

// An answer that comes after its call timed out: what a late CreateMonitoredItems
// made is deleted again (the caller forgot the call), a late Read is dropped.
struct LateAnswerCase {
    const char* name;
    uint32_t requestType;
    bool timeOutInWait;  // the owner's wait gives up, else the request timeout on the clock
    std::vector<uint32_t> deleted;
};

// Six items with a limit of 4 go in calls of 4 and 2, whose late answers make 100, 102, 103 and
// 201; a Read makes nothing to delete.
const LateAnswerCase LateAnswerCases[] = {
    {"CreateTimedOutOnTheClock", typeids::CreateMonitoredItemsRequest, false, {100, 102, 103, 201}},
    {"CreateGivenUpByAWait", typeids::CreateMonitoredItemsRequest, true, {100, 102, 103, 201}},
    {"ReadTimedOutOnTheClock", typeids::ReadRequest, false, {}},
    {"ReadGivenUpByAWait", typeids::ReadRequest, true, {}},
};

class UaClientLateAnswerTest : public UaClientSubscriptionTest, public testing::WithParamInterface<LateAnswerCase> {
protected:
    // The late answer to the n-th (1-based) held request: for a create, call
    // 1 made 100, 102 and 103 (its second node was unknown), call 2 made 201.
    std::string lateAnswer(const Request& r, uint32_t call)
    {
        if (r.typeId == typeids::ReadRequest)
            return server->reply(r, LoopbackServer::responseBody(typeids::ReadResponse, r, 0, [](BinaryEncoder& e) {
                e.writeInt32(1);
                e.writeDataValue(DataValue{});
                e.writeInt32(-1);
            }));
        // Four results answer the first call and two the second: the first call's items are good
        // except index 1, and the second call's only index 1.
        const uint32_t count = call == 1 ? 4 : 2;
        return server->reply(
            r, LoopbackServer::responseBody(typeids::CreateMonitoredItemsResponse, r, 0, [&](BinaryEncoder& e) {
                e.writeInt32(int32_t(count));
                for (uint32_t i = 0; i < count; ++i) {
                    const bool good = call == 1 ? i != 1 : i == 1;
                    e.writeUInt32(good ? status::Good : status::BadNodeIdUnknown);
                    e.writeUInt32(good ? 100 * call + i : 0);
                    e.writeDouble(100);
                    e.writeUInt32(1);
                    e.writeExtensionObject(ExtensionObject{});
                }
                e.writeInt32(-1);
            }));
    }

    // A read the server answers at once: whatever the client sent before it
    // has arrived when it returns.
    void roundTrip()
    {
        const auto r = client->wait<std::vector<DataValue>>(
            [&](auto done) { client->read(nodes(1), 0, TimestampsToReturn::Both, done); }, WaitBound);
        ASSERT_TRUE(r.ok()) << r.error;
    }
};

TEST_P(UaClientLateAnswerTest, OnlyWhatALateCreateMadeIsDeleted)
{
    const LateAnswerCase& c = GetParam();
    config.maxMonitoredItemsPerCall = 4;
    start();
    connect();
    subscribe();
    const auto held = holdUnanswered(c.requestType);
    // A read is one held request, and a create of six items is two.
    const size_t calls = c.requestType == typeids::ReadRequest ? 1 : 2;
    // Starts the call under test and reduces either kind of result to its status, so both cases
    // share one completion.
    auto begin = [&](auto done) {
        if (c.requestType == typeids::ReadRequest)
            return client->read(nodes(1), 0, TimestampsToReturn::Both,
                                [done](UaResult<std::vector<DataValue>> r) { done(r.status); });
        std::vector<MonitoredItemCreateRequest> items(6);
        for (uint32_t i = 0; i < items.size(); ++i)
            items[i].itemToMonitor.nodeId = NodeId(2, i);
        client->createMonitoredItems(1, TimestampsToReturn::Both, items,
                                     [done](UaResult<std::vector<MonitoredItemCreateResult>> r) { done(r.status); });
    };
    auto allHeld = [&] { return held->count() == calls; };
    Capture<StatusCode> capture;
    // The status is wrapped as a successful result, so capture->value holds the status the call
    // ended with.
    auto completion = [c = capture.completion()](StatusCode status) { c(UaResult<StatusCode>::success(status)); };
    if (c.timeOutInWait) {
        // The wait gives up at once: the server holds every request until
        // the test answers it.
        const auto r = client->wait<Nothing>(
            [&](auto done) {
                begin([done, completion](StatusCode status) {
                    completion(status);
                    done(UaStatus::failure(status, "failed"));
                });
            },
            0ms);
        EXPECT_EQ(r.status, StatusCode(status::BadTimeout));
        ASSERT_TRUE(pumpUntil(allHeld));
    } else {
        begin(completion);
        ASSERT_TRUE(pumpUntil(allHeld));
        dispatcher.advance(1100ms);  // past the request timeout, within the keep-alive window
    }
    ASSERT_EQ(*capture.calls, 1);
    EXPECT_EQ(capture.result->value, StatusCode(status::BadTimeout));

    // Back to the default answers, so the round-trip reads below are answered.
    server->handle(c.requestType, nullptr);
    // The held requests are answered late, in the order they were held.
    for (uint32_t call = 1; call <= calls; ++call)
        server->sendRaw(lateAnswer(held->at(call - 1), call));
    if (!c.deleted.empty()) {
        ASSERT_TRUE(pumpUntil([&] { return deletedIds().size() >= c.deleted.size(); }));
    }
    // Whatever the late answers started has reached the server after this.
    roundTrip();
    // Work posted by the late answers runs here; the second round trip then shows that any deletes
    // it sent have reached the server.
    dispatcher.runPending();
    roundTrip();
    // Deletes are compared exactly, so a late Read must cause none and a late create only its own
    // ids.
    EXPECT_EQ(deletedIds(), c.deleted);
    EXPECT_EQ(*capture.calls, 1);
    EXPECT_TRUE(losses.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, UaClientLateAnswerTest, testing::ValuesIn(LateAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tagwell::opcua
