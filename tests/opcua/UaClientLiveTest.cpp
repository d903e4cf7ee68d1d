// The client against a real OPC UA server (the node-opcua test server):
// connecting, the value of every built-in type exactly as the server sent
// it, writes and their refusals, browsing through continuation points,
// subscriptions with filters and monitoring modes, the server's status, and
// a shutdown seen as one loss with its reason, and a subscription taken over
// by a new session after the connection broke.
#include <gtest/gtest.h>

#include <thread>

#include "TcpRelay.h"
#include "TestServerProcess.h"
#include "automation/opcua/KnownStructures.h"
#include "automation/opcua/UaClient.h"
#include "platform/ManualDispatcher.h"
#include "tests/opcua/support/DispatcherPump.h"

namespace tagwell::opcua {
namespace {

using namespace std::chrono_literals;
using test::TestServerProcess;

// CallBound also serves as the default bound of pumpUntil below, so a stalled subscription test
// fails after this long instead of hanging.
constexpr auto CallBound = 30s;  // real time a call may take on a loaded machine
// BulkCount is passed to the server as its --bulk option and is also the exact count the tests
// expect of Bulk nodes, bulk reads, browse references and monitored items, so both uses must stay
// in step.
constexpr int BulkCount = 2000;
// The tests expect this URI at index 2 of the server's namespace array, which is why node() builds
// its ids in namespace 2.
constexpr char TestNamespace[] = "urn:tagwell:test-server";

// Builds a string NodeId in namespace 2; for example, node("Scalars.Int32") is
// ns=2;s=Scalars.Int32, the same id the connection test resolves from the namespace URI.
NodeId node(const std::string& name) { return NodeId(2, name); }

// Asks for the Value attribute, with the index range and data encoding left empty, so the whole
// value comes back in its default encoding.
ReadValueId valueOf(const std::string& name) { return ReadValueId{node(name), AttributeId::Value, {}, {}}; }

// One server for the whole program: starting node is slow.
class LiveServer {
public:
    // The function-local static starts the server on the first call from the first test's SetUp,
    // and every later test reuses it until the program ends.
    static LiveServer& instance()
    {
        static LiveServer server;
        return server;
    }
    // An empty string means the server runs; any other text is the skip message each test's SetUp
    // reports.
    const std::string& failure() const { return m_failure; }
    const std::string& url() const { return m_process.endpointUrl(); }
    uint16_t port() const { return m_process.port(); }

private:
    // When the environment cannot run the server, the process is never started and the reason is
    // kept; otherwise the result of start() is kept, and a non-empty result makes every test skip.
    LiveServer()
    {
        if (auto why = TestServerProcess::unavailableReason()) {
            m_failure = *why;
            return;
        }
        m_failure = m_process.start(
            TestServerProcess::Options{{"--bulk", std::to_string(BulkCount), "--interval", "100"}});
    }
    TestServerProcess m_process;
    std::string m_failure;
};

// Each test gets a fresh dispatcher and client, connected to the shared server, and records every
// connection loss the client reports.
class UaClientLiveTest : public testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and the test body does not run; if the skip fires, no client
    // is created, which TearDown allows for.
    void SetUp() override
    {
        if (!LiveServer::instance().failure().empty())
            GTEST_SKIP() << LiveServer::instance().failure();
        client = std::make_unique<UaClient>(settings(), dispatcher);
        // The handler is installed before connecting, so a loss during connect or any later loss
        // lands in losses for the test to check.
        client->setConnectionLostHandler([this](const ConnectionLoss& loss) { losses.push_back(loss); });
        // connectTo uses ASSERT, which only returns from the helper; the fatal failure still keeps
        // Google Test from running the test body.
        connectTo(LiveServer::instance().url());
    }

    // Disconnects only a client that is still connected, so tests that end after a loss or an
    // explicit disconnect do not start a second close; the result is ignored.
    void TearDown() override
    {
        if (client && client->state() == UaClient::State::Connected)
            client->wait<Nothing>([&](auto done) { client->disconnect(done); }, CallBound);
    }

    // Both client timeouts are below CallBound, so a slow server makes the client's own call fail
    // with its status and error before the test's wait gives up.
    static ClientSettings settings()
    {
        ClientSettings s;
        s.connectTimeout = 20s;
        s.requestTimeout = 20s;
        return s;
    }

    void connectTo(const std::string& url)
    {
        // wait runs the dispatcher until the completion arrives or CallBound passes, and returns
        // the status the completion carried.
        const UaStatus r = client->wait<Nothing>([&](auto done) { client->connect(url, done); }, CallBound);
        ASSERT_TRUE(r.ok()) << r.error;
    }

    // Runs one client call to completion: start receives the Completion it must hand to a client
    // method, and the result is whatever that completion delivered, or a timeout after CallBound.
    template <class T>
    UaResult<T> call(const std::function<void(Completion<T>)>& start)
    {
        return client->wait<T>(start, CallBound);
    }

    // Reads the values of the named nodes in order, with a maximum age of 0 and both timestamps;
    // on a failed call the expectation records the error and the caller gets whatever value the
    // failed result holds.
    std::vector<DataValue> read(const std::vector<std::string>& names)
    {
        std::vector<ReadValueId> ids;
        for (const std::string& name : names)
            ids.push_back(valueOf(name));
        const auto r = call<std::vector<DataValue>>(
            [&](auto done) { client->read(ids, 0, TimestampsToReturn::Both, done); });
        EXPECT_TRUE(r.ok()) << r.error;
        return r.value;
    }

    // Gives an empty UaVariant when no value came back, so a comparison with an expected value
    // fails with both sides printed instead of dereferencing nothing; the status is checked only
    // when a value exists.
    UaVariant readValue(const std::string& name)
    {
        const auto values = read({name});
        if (values.empty() || !values[0].value)
            return UaVariant();
        EXPECT_TRUE(values[0].statusOrGood().isGood()) << name << ": " << values[0].statusOrGood().name();
        return *values[0].value;
    }

    // Writes one value and returns that item's status; an empty result list yields
    // BadUnexpectedError, so a failed call never equals the default StatusCode the tests expect
    // from a good write.
    StatusCode write(const std::string& name, UaVariant value)
    {
        WriteValue w;
        w.nodeId = node(name);
        w.value.value = std::move(value);
        const auto r = call<std::vector<StatusCode>>([&](auto done) { client->write({w}, done); });
        EXPECT_TRUE(r.ok()) << r.error;
        return r.value.empty() ? StatusCode(status::BadUnexpectedError) : r.value[0];
    }

    // Data-change and connection-lost handlers run only while this pumps the dispatcher, on the
    // test's thread, until done holds or the real-time bound passes.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = CallBound)
    {
        return tagwell::test::pumpUntil(dispatcher, done, bound);
    }

    // The dispatcher is declared before the client, so it is built first and destroyed after the
    // client that posts to it.
    ManualDispatcher dispatcher;
    std::unique_ptr<UaClient> client;
    std::vector<ConnectionLoss> losses;
};

// ---------------------------------------------------------------- connection

TEST_F(UaClientLiveTest, ConnectsAnonymouslyAndLearnsTheServersTables)
{
    EXPECT_EQ(client->state(), UaClient::State::Connected);
    // value_or turns an absent policy URI into a failed comparison instead of an exception.
    EXPECT_EQ(client->endpoint().securityPolicyUri.value_or(""), SecurityPolicyNone);
    // At least three entries are required because index 2 is read next.
    ASSERT_GE(client->namespaceArray().size(), 3u);
    EXPECT_EQ(client->namespaceArray()[2], TestNamespace);
    EXPECT_GT(client->operationLimits().maxNodesPerRead, 0u);
    // resolve maps the namespace URI through the namespace array learned at connect, so the test
    // namespace at index 2 yields the same id as node().
    EXPECT_EQ(client->resolve(ExpandedNodeId::parse(std::string("nsu=") + TestNamespace + ";s=Scalars.Int32")),
              node("Scalars.Int32"));
}

TEST_F(UaClientLiveTest, ReadsTheServerStatus)
{
    const auto r = call<ServerStatus>([&](auto done) { client->readServerStatus(done); });
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value.state, ServerState::Running);
    EXPECT_EQ(r.value.buildInfo.productName.value_or(""), "Tagwell Test Server");
    // The start time must not be after the current time, and it must be later than the Unix epoch,
    // so a zero or default DateTime fails.
    EXPECT_LE(r.value.startTime.ticks, r.value.currentTime.ticks);
    EXPECT_GT(r.value.startTime.ticks, DateTime::fromUnixMilliseconds(0).ticks);
}

TEST_F(UaClientLiveTest, DisconnectAndConnectAgain)
{
    // An explicit disconnect is not a loss; the check at the end confirms that no handler call
    // came from it.
    ASSERT_TRUE(call<Nothing>([&](auto done) { client->disconnect(done); }).ok());
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
    connectTo(LiveServer::instance().url());
    // This value is the original from ScalarValues, which holds because the write test restores
    // every value it changes.
    EXPECT_EQ(readValue("Scalars.Int32"), UaVariant(int32_t(-2000000000)));
    EXPECT_TRUE(losses.empty());
}

// ---------------------------------------------------------------- values

struct Expected {
    const char* name;
    std::function<UaVariant()> value;
};

const Guid SampleGuid = *Guid::fromText("72962B91-FA75-4AE6-8D28-B404DC7DAF63");

// Every row must match the server's value exactly, type included: Limits.FloatMax uses a float
// literal so it compares as Float, and the Limits rows test each integer type's extremes, where a
// wrong sign or width in decoding would show.
const Expected ScalarValues[] = {
    {"Scalars.Boolean", [] { return UaVariant(true); }},
    {"Scalars.SByte", [] { return UaVariant(int8_t(-100)); }},
    {"Scalars.Byte", [] { return UaVariant(uint8_t(200)); }},
    {"Scalars.Int16", [] { return UaVariant(int16_t(-30000)); }},
    {"Scalars.UInt16", [] { return UaVariant(uint16_t(60000)); }},
    {"Scalars.Int32", [] { return UaVariant(int32_t(-2000000000)); }},
    {"Scalars.UInt32", [] { return UaVariant(uint32_t(4000000000u)); }},
    {"Scalars.Int64", [] { return UaVariant(int64_t(-1234567890123456789)); }},
    {"Scalars.UInt64", [] { return UaVariant(uint64_t(12345678901234567890ull)); }},
    {"Scalars.Float", [] { return UaVariant(3.25f); }},
    {"Scalars.Double", [] { return UaVariant(1234.5678); }},
    {"Scalars.String", [] { return UaVariant(UaString("Hello")); }},
    {"Scalars.EmptyString", [] { return UaVariant(UaString("")); }},
    {"Scalars.DateTime", [] { return UaVariant(DateTime::fromUnixMilliseconds(1714979289125)); }},
    {"Scalars.Guid", [] { return UaVariant(SampleGuid); }},
    {"Scalars.ByteString", [] { return UaVariant(ByteString{std::string("\x01\x02\x03\xff", 4)}); }},
    {"Scalars.XmlElement", [] { return UaVariant(XmlElement{"<a>b</a>"}); }},
    {"Scalars.NodeId", [] { return UaVariant(NodeId(1, std::string("Scalars.Int32"))); }},
    {"Scalars.ExpandedNodeId", [] { return UaVariant(ExpandedNodeId{NodeId(0, 2258u), std::nullopt, 0}); }},
    {"Scalars.StatusCode", [] { return UaVariant(StatusCode(status::BadOutOfRange)); }},
    {"Scalars.QualifiedName", [] { return UaVariant(QualifiedName{1, "Qualified"}); }},
    {"Scalars.LocalizedText", [] { return UaVariant(LocalizedText{"en", "Localized"}); }},
    {"Limits.SByteMin", [] { return UaVariant(int8_t(-128)); }},
    {"Limits.ByteMax", [] { return UaVariant(uint8_t(255)); }},
    {"Limits.Int16Min", [] { return UaVariant(int16_t(-32768)); }},
    {"Limits.UInt16Max", [] { return UaVariant(uint16_t(65535)); }},
    {"Limits.Int32Min", [] { return UaVariant(int32_t(INT32_MIN)); }},
    {"Limits.UInt32Max", [] { return UaVariant(uint32_t(4294967295u)); }},
    {"Limits.Int64Min", [] { return UaVariant(int64_t(INT64_MIN)); }},
    {"Limits.Int64Max", [] { return UaVariant(int64_t(INT64_MAX)); }},
    {"Limits.UInt64Max", [] { return UaVariant(uint64_t(UINT64_MAX)); }},
    {"Limits.DoubleMax", [] { return UaVariant(1.7976931348623157e308); }},
    {"Limits.FloatMax", [] { return UaVariant(3.4028234663852886e38f); }},
    {"Arrays.UInt32", [] { return UaVariant::array(BuiltinType::UInt32, {0u, 4000000000u, 4294967295u}); }},
    {"Arrays.Int64",
     [] { return UaVariant::array(BuiltinType::Int64, {int64_t(INT64_MIN), int64_t(0), int64_t(INT64_MAX)}); }},
    {"Arrays.UInt64",
     [] { return UaVariant::array(BuiltinType::UInt64, {uint64_t(0), uint64_t(4000000000u), uint64_t(UINT64_MAX)}); }},
    {"Arrays.Float", [] { return UaVariant::array(BuiltinType::Float, {0.5f, -1.25f, 3.5f}); }},
    {"Arrays.String",
     [] { return UaVariant::array(BuiltinType::String, {UaString("a"), UaString(""), UaString("c")}); }},
    {"Arrays.Empty", [] { return UaVariant::array(BuiltinType::Int32, {}); }},
    {"Arrays.Matrix",
     [] {
         // Six values with dimensions {2, 3}, that is, two rows of three; the dimensions take part
         // in the comparison.
         return UaVariant::array(BuiltinType::Int32,
                                 {int32_t(1), int32_t(2), int32_t(3), int32_t(4), int32_t(5), int32_t(6)}, {2, 3});
     }},
};

// The value tests inherit the connected fixture, so each parameter runs with its own client and
// session.
class UaClientLiveValueTest : public UaClientLiveTest, public testing::WithParamInterface<Expected> {};

TEST_P(UaClientLiveValueTest, IsReadExactlyAsTheServerHoldsIt)
{
    // UaVariant equality covers the built-in type and the value, so a UInt32 read back as an Int64
    // fails.
    EXPECT_EQ(readValue(GetParam().name), GetParam().value());
}

// Google Test names allow only letters, digits and underscores, so the dots of the node name are
// removed; for example, Scalars.Int32 becomes ScalarsInt32.
INSTANTIATE_TEST_SUITE_P(Types, UaClientLiveValueTest, testing::ValuesIn(ScalarValues), [](const auto& info) {
    std::string name = info.param.name;
    std::erase(name, '.');
    return name;
});

TEST_F(UaClientLiveTest, ReadsAStructureAndEveryNodeOfABulkReadInOrder)
{
    // KnownStructures::range decodes the structure from the variant and gives an empty result if
    // it is not that structure.
    const auto range = KnownStructures::range(readValue("Scalars.Range"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->low, -1.5);
    EXPECT_EQ(range->high, 2.5);

    std::vector<std::string> names;
    for (int i = 0; i < BulkCount; ++i) {
        // "Bulk.%05d" pads to five digits, so index 42 gives Bulk.00042; 24 bytes hold any index
        // below 100000.
        char name[24];
        std::snprintf(name, sizeof name, "Bulk.%05d", i);
        names.push_back(name);
    }
    const auto values = read(names);  // split by the server's MaxNodesPerRead when it has one
    ASSERT_EQ(values.size(), size_t(BulkCount));
    // The first value's type shows that the first part was decoded, and the good status of the
    // last value shows that the final part arrived in its place.
    EXPECT_EQ(values[0].value->type(), BuiltinType::Double);
    EXPECT_TRUE(values.back().statusOrGood().isGood());
}

TEST_F(UaClientLiveTest, WritesEveryScalarTypeAndReadsItBack)
{
    // Each new value differs from the original in ScalarValues; the string mixes non-ASCII letters
    // with ';' and '=', and the two-byte ByteString is built with an explicit length so its zero
    // byte survives.
    const std::vector<std::pair<std::string, UaVariant>> changes = {
        {"Scalars.Boolean", UaVariant(false)},
        {"Scalars.SByte", UaVariant(int8_t(-128))},
        {"Scalars.Byte", UaVariant(uint8_t(255))},
        {"Scalars.Int16", UaVariant(int16_t(32767))},
        {"Scalars.UInt16", UaVariant(uint16_t(1))},
        {"Scalars.Int32", UaVariant(int32_t(123456))},
        {"Scalars.UInt32", UaVariant(uint32_t(4000000001u))},
        {"Scalars.Int64", UaVariant(int64_t(INT64_MAX))},
        {"Scalars.UInt64", UaVariant(uint64_t(UINT64_MAX))},
        {"Scalars.Float", UaVariant(-0.125f)},
        {"Scalars.Double", UaVariant(-1e-300)},
        {"Scalars.String", UaVariant(UaString("Grüße; a=b"))},
        {"Scalars.DateTime", UaVariant(DateTime::fromUnixMilliseconds(1000))},
        {"Scalars.ByteString", UaVariant(ByteString{std::string("\0\1", 2)})},
        {"Scalars.LocalizedText", UaVariant(LocalizedText{"de", "Text"})},
    };
    // For each node: keep the original, write the new value, read it back, then write the original
    // again, checking the write status each time.
    for (const auto& [name, value] : changes) {
        const UaVariant before = readValue(name);
        EXPECT_EQ(write(name, value), StatusCode()) << name;
        EXPECT_EQ(readValue(name), value) << name;
        EXPECT_EQ(write(name, before), StatusCode()) << name;  // other tests read the originals
    }
    // A two-element array replaces the three-element original, so the array's length changes as
    // well as its contents.
    const UaVariant array = UaVariant::array(BuiltinType::UInt32, {1u, 4000000000u});
    const UaVariant before = readValue("Arrays.UInt32");
    EXPECT_EQ(write("Arrays.UInt32", array), StatusCode());
    EXPECT_EQ(readValue("Arrays.UInt32"), array);
    EXPECT_EQ(write("Arrays.UInt32", before), StatusCode());
}

TEST_F(UaClientLiveTest, RefusedWritesCarryTheirStatusPerItem)
{
    // Four writes in one call: the call itself succeeds, and each refusal comes back as that
    // item's status in request order.
    std::vector<WriteValue> writes(4);
    writes[0].nodeId = node("Access.ReadOnly");
    writes[0].value.value = UaVariant(int32_t(1));
    writes[1].nodeId = node("Access.Limited");
    writes[1].value.value = UaVariant(int32_t(1000));
    writes[2].nodeId = node("No.Such.Node");
    writes[2].value.value = UaVariant(int32_t(1));
    writes[3].nodeId = node("Access.ReadWrite");
    writes[3].value.value = UaVariant(UaString("not a number"));
    const auto r = call<std::vector<StatusCode>>([&](auto done) { client->write(writes, done); });
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.size(), 4u);
    // Either refusal is accepted for the read-only node, since both statuses reject a write the
    // node's access does not allow.
    EXPECT_TRUE(r.value[0].is(status::BadNotWritable) || r.value[0].is(status::BadUserAccessDenied))
        << r.value[0].name();
    EXPECT_EQ(r.value[1].name(), "BadOutOfRange");
    EXPECT_EQ(r.value[2].name(), "BadNodeIdUnknown");
    // A string written to the read-write node, which holds a number, is refused for its type
    // alone.
    EXPECT_EQ(r.value[3].name(), "BadTypeMismatch");
}

// ---------------------------------------------------------------- view

TEST_F(UaClientLiveTest, BrowsesTheObjectsFolderAndALargeFolderThroughContinuationPoints)
{
    // browseAll follows every continuation point, so the folder names checked below are complete
    // whatever the server's page size.
    const auto objects = call<std::vector<BrowseResult>>([&](auto done) {
        client->browseAll({BrowseDescription{NodeId(0, nodes::ObjectsFolder)}}, done);
    });
    ASSERT_TRUE(objects.ok()) << objects.error;
    std::vector<std::string> names;
    for (const ReferenceDescription& r : objects.value.at(0).references)
        names.push_back(r.browseName.name.value_or(""));
    for (const char* folder : {"Server", "Scalars", "Arrays", "Analog", "Bulk"})
        EXPECT_NE(std::find(names.begin(), names.end(), folder), names.end()) << folder;

    // A maximum of 100 references per node makes the server return one page and a continuation
    // point for the larger Bulk folder.
    const auto page = call<std::vector<BrowseResult>>(
        [&](auto done) { client->browse({BrowseDescription{node("Bulk")}}, 100, done); });
    ASSERT_TRUE(page.ok()) << page.error;
    EXPECT_EQ(page.value.at(0).references.size(), 100u);
    EXPECT_TRUE(page.value[0].continuationPoint.bytes && !page.value[0].continuationPoint.bytes->empty());
    // browseNext with release set to true frees the server's continuation point; its result is not
    // checked.
    call<std::vector<BrowseResult>>(
        [&](auto done) { client->browseNext({page.value[0].continuationPoint}, true, done); });

    // browseAll pages through the whole folder, so exactly BulkCount references must arrive.
    const auto all = call<std::vector<BrowseResult>>(
        [&](auto done) { client->browseAll({BrowseDescription{node("Bulk")}}, done); });
    ASSERT_TRUE(all.ok()) << all.error;
    EXPECT_EQ(all.value.at(0).references.size(), size_t(BulkCount));
    EXPECT_EQ(all.value[0].references.back().nodeClass, NodeClass::Variable);
}

TEST_F(UaClientLiveTest, TranslatesABrowsePath)
{
    // The path starts at the Objects folder and descends through two names in namespace 2:
    // Scalars, then UInt32.
    BrowsePath path{NodeId(0, nodes::ObjectsFolder), {}};
    for (const char* name : {"Scalars", "UInt32"}) {
        RelativePathElement element;
        element.targetName = QualifiedName{2, name};
        path.elements.push_back(element);
    }
    const auto r = call<std::vector<BrowsePathResult>>([&](auto done) { client->translateBrowsePaths({path}, done); });
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.value.at(0).targets.size(), 1u);
    // The single target must be the node whose string id joins the two names with a dot.
    EXPECT_EQ(r.value[0].targets[0].targetId.nodeId, node("Scalars.UInt32"));
}

// ---------------------------------------------------------------- subscriptions

class UaClientLiveSubscriptionTest : public UaClientLiveTest {
protected:
    // Creates a subscription whose data-change handler appends every notification to received, in
    // delivery order, during pumping; it returns the server's subscription id.
    uint32_t subscribe(double interval = 100)
    {
        SubscriptionHandlers handlers;
        handlers.dataChange = [this](uint32_t, const std::vector<MonitoredItemNotification>& changes) {
            for (const auto& change : changes)
                received.push_back(change);
        };
        SubscriptionParameters p;
        p.publishingInterval = interval;
        const auto r = call<SubscriptionRevision>(
            [&](auto done) { client->createSubscription(p, handlers, done); });
        EXPECT_TRUE(r.ok()) << r.error;
        // The revised publishing interval must be positive for the publishing the tests rely on.
        EXPECT_GT(r.value.publishingInterval, 0);
        return r.value.subscriptionId;
    }

    // Creates all items in one client call on the given subscription; the results come back in
    // request order.
    std::vector<MonitoredItemCreateResult> monitor(uint32_t subscription, std::vector<MonitoredItemCreateRequest> items)
    {
        const auto r = call<std::vector<MonitoredItemCreateResult>>([&](auto done) {
            client->createMonitoredItems(subscription, TimestampsToReturn::Both, items, done);
        });
        EXPECT_TRUE(r.ok()) << r.error;
        return r.value;
    }

    // The client handle is what notifications carry, and countOf selects on it; sampling is every
    // 50 ms, and an empty filter leaves the server's default.
    static MonitoredItemCreateRequest item(const std::string& name, uint32_t handle,
                                           std::optional<DataChangeFilter> filter = std::nullopt)
    {
        MonitoredItemCreateRequest request;
        request.itemToMonitor = valueOf(name);
        request.parameters.clientHandle = handle;
        request.parameters.samplingInterval = 50;
        request.parameters.filter = filter;
        return request;
    }

    size_t countOf(uint32_t handle) const
    {
        return size_t(std::count_if(received.begin(), received.end(),
                                    [handle](const auto& n) { return n.clientHandle == handle; }));
    }

    std::vector<MonitoredItemNotification> received;
};

// Everything received belongs to handle 7, so the whole list can be checked in order.
TEST_F(UaClientLiveSubscriptionTest, DeliversTheChangesOfAChangingValueInOrder)
{
    const uint32_t subscription = subscribe();
    const auto results = monitor(subscription, {item("Dynamic.Counter", 7)});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].status.isGood()) << results[0].status.name();
    ASSERT_TRUE(pumpUntil([&] { return countOf(7) >= 4; }));
    std::optional<uint32_t> previous;
    for (const auto& n : received) {
        // The counter is a UInt32, so std::get on any other type would throw and fail the test.
        const uint32_t value = std::get<uint32_t>(n.value.value->scalar());
        if (previous) {
            // Only the increase is checked, not the step, since sampling every 50 ms may skip
            // counter values.
            EXPECT_GT(value, *previous);
        }
        previous = value;
        // At least one timestamp is expected, as the items were created with
        // TimestampsToReturn::Both.
        EXPECT_TRUE(n.value.sourceTimestamp || n.value.serverTimestamp);
    }
}

TEST_F(UaClientLiveSubscriptionTest, APercentDeadbandNeedsAnAnalogItem)
{
    const uint32_t subscription = subscribe();
    // A percent deadband of 10 with a StatusValue trigger is applied to two nodes, only the first
    // of which is an analog item.
    const DataChangeFilter deadband{DataChangeTrigger::StatusValue, DeadbandType::Percent, 10};
    const auto results = monitor(subscription, {item("Analog.Temperature", 1, deadband),
                                                item("Scalars.Double", 2, deadband)});
    ASSERT_EQ(results.size(), 2u);
    // The call succeeds as a whole: the analog item is accepted, while the plain Double node is
    // refused in its own result, because a percent deadband needs the analog item's range.
    EXPECT_TRUE(results[0].status.isGood()) << results[0].status.name();
    EXPECT_TRUE(results[1].status.isBad()) << results[1].status.name();
}

TEST_F(UaClientLiveSubscriptionTest, ADisabledItemSendsNothingUntilItReportsAgain)
{
    const uint32_t subscription = subscribe();
    const auto results = monitor(subscription, {item("Dynamic.Counter", 1), item("Dynamic.Ramp", 2)});
    // Both items must have reported before one is disabled, so that silence afterwards means
    // something.
    ASSERT_TRUE(pumpUntil([&] { return countOf(1) >= 1 && countOf(2) >= 1; }));
    const auto disabled = call<std::vector<StatusCode>>([&](auto done) {
        client->setMonitoringMode(subscription, MonitoringMode::Disabled, {results[0].monitoredItemId}, done);
    });
    ASSERT_TRUE(disabled.ok()) << disabled.error;
    // Let what was already on its way arrive, then count afresh.
    const size_t rampBefore = countOf(2);
    // Two further ramp notifications give time for counter notifications already on their way to
    // arrive before the counter is counted afresh.
    ASSERT_TRUE(pumpUntil([&] { return countOf(2) >= rampBefore + 2; }));
    const size_t counterBefore = countOf(1);
    // Three more ramp notifications prove that publishing goes on while the disabled counter stays
    // silent.
    ASSERT_TRUE(pumpUntil([&] { return countOf(2) >= rampBefore + 5; }));
    EXPECT_EQ(countOf(1), counterBefore);
    const auto reporting = call<std::vector<StatusCode>>([&](auto done) {
        client->setMonitoringMode(subscription, MonitoringMode::Reporting, {results[0].monitoredItemId}, done);
    });
    ASSERT_TRUE(reporting.ok()) << reporting.error;
    // This is an EXPECT, not an ASSERT, so the subscription is still left for TearDown to close
    // with the session.
    EXPECT_TRUE(pumpUntil([&] { return countOf(1) > counterBefore; }));
}

TEST_F(UaClientLiveSubscriptionTest, ThousandsOfItemsGetTheirFirstValues)
{
    // A 500 ms publishing interval lets the first values of all BulkCount items gather in fewer
    // messages.
    const uint32_t subscription = subscribe(500);
    std::vector<MonitoredItemCreateRequest> items;
    for (int i = 0; i < BulkCount; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "Bulk.%05d", i);
        // The client handle equals the item's index, so it indexes seen directly.
        items.push_back(item(name, uint32_t(i)));
    }
    const auto results = monitor(subscription, items);
    ASSERT_EQ(results.size(), size_t(BulkCount));
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](const auto& r) { return r.status.isGood(); }));
    std::vector<bool> seen(BulkCount);
    size_t distinct = 0;
    ASSERT_TRUE(pumpUntil([&] {
        // Each pump drains received from the back, so memory stays small and every handle counts
        // once however often it repeats; handles beyond the range are ignored.
        for (; !received.empty(); received.pop_back()) {
            const uint32_t handle = received.back().clientHandle;
            if (handle < seen.size() && !seen[handle]) {
                seen[handle] = true;
                ++distinct;
            }
        }
        return distinct == size_t(BulkCount);
    }));
}

TEST_F(UaClientLiveSubscriptionTest, TheServerStatusArrivesAsAStructure)
{
    const uint32_t subscription = subscribe();
    MonitoredItemCreateRequest status;
    // ServerStatus lives in namespace 0; its value is a structure, which is decoded below.
    status.itemToMonitor = ReadValueId{NodeId(0, nodes::ServerStatus), AttributeId::Value, {}, {}};
    status.parameters.clientHandle = 99;
    status.parameters.samplingInterval = 1000;
    ASSERT_TRUE(monitor(subscription, {status}).at(0).status.isGood());
    ASSERT_TRUE(pumpUntil([&] { return countOf(99) >= 1; }));
    // This is the only item on the subscription, so the first notification belongs to handle 99.
    const auto decoded = KnownStructures::serverStatus(*received.front().value.value);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->state, ServerState::Running);
}

// A short drop: the connection breaks while the server and its session stay.
// The new session takes the subscription over; the messages lost on the way
// are asked for again and the values sampled meanwhile wait in the item's
// queue, so the counter arrives without a gap and without a repeat.
TEST_F(UaClientLiveSubscriptionTest, ASubscriptionTakenOverAfterADropLosesNoNotification)
{
    // The direct connection from SetUp is closed so that the session under test runs through the
    // relay, which can cut it.
    client->wait<Nothing>([&](auto done) { client->disconnect(done); }, CallBound);
    // The relay listens on a port of its own and forwards to the server; port 0 means it could not
    // listen.
    test::TcpRelay relay(LiveServer::instance().port());
    ASSERT_NE(relay.port(), 0);
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(relay.port()) + "/tagwell";
    connectTo(url);
    const uint32_t subscription = subscribe();
    MonitoredItemCreateRequest counter = item("Dynamic.Counter", 7);
    counter.parameters.samplingInterval = 0;  // every change
    // The queue keeps every value sampled while no publish can be delivered, so none are lost
    // during the gap.
    counter.parameters.queueSize = 1000;
    const auto results = monitor(subscription, {counter});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].status.isGood()) << results[0].status.name();
    ASSERT_TRUE(pumpUntil([&] { return countOf(7) >= 5; }));

    // Exactly one relayed connection is cut: the session's own.
    ASSERT_EQ(relay.cut(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !losses.empty(); }));
    EXPECT_EQ(client->state(), UaClient::State::Disconnected);
    // received holds everything from before the drop, so the wait after the transfer counts only
    // newer notifications.
    const size_t beforeDrop = received.size();
    // The server goes on sampling while nobody listens.
    std::this_thread::sleep_for(1s);
    // This reconnects through the same relay, which is the second connection it accepts.
    connectTo(url);
    const auto transfer = call<std::vector<StatusCode>>(
        [&](auto done) { client->transferSubscriptions({subscription}, false, done); });
    ASSERT_TRUE(transfer.ok()) << transfer.error;
    ASSERT_EQ(transfer.value.size(), 1u);
    ASSERT_TRUE(transfer.value[0].isGood()) << transfer.value[0].name();
    // Twenty notifications after the drop cover the queued values and the live ones that follow.
    ASSERT_TRUE(pumpUntil([&] { return received.size() >= beforeDrop + 20; }));

    std::optional<uint32_t> previous;
    for (const auto& n : received) {
        ASSERT_EQ(n.clientHandle, 7u);
        ASSERT_TRUE(n.value.value);
        const uint32_t value = std::get<uint32_t>(n.value.value->scalar());
        if (previous) {
            // Each value must be exactly one more than the one before, across the drop as well, so
            // any gap or repeat fails the test.
            EXPECT_EQ(value, *previous + 1) << "after " << *previous;
        }
        previous = value;
    }
    EXPECT_EQ(losses.size(), 1u);
    // Two accepted connections are the first session and the reconnect, with no hidden retry.
    EXPECT_EQ(relay.accepted(), 2u);
}

// A subscription the server no longer has is refused, and forgotten by the
// client: nothing of it is delivered afterwards.
TEST_F(UaClientLiveSubscriptionTest, ASubscriptionTheServerNoLongerHasIsNotTakenOver)
{
    const uint32_t subscription = subscribe();
    monitor(subscription, {item("Dynamic.Counter", 7)});
    ASSERT_TRUE(pumpUntil([&] { return countOf(7) >= 2; }));
    // The session that owned the subscription is closed before the new session tries to take it
    // over.
    client->wait<Nothing>([&](auto done) { client->disconnect(done); }, CallBound);
    connectTo(LiveServer::instance().url());
    const auto transfer = call<std::vector<StatusCode>>(
        [&](auto done) { client->transferSubscriptions({subscription}, true, done); });
    ASSERT_TRUE(transfer.ok()) << transfer.error;
    ASSERT_EQ(transfer.value.size(), 1u);
    // The transfer is refused per subscription, while the call itself succeeds.
    EXPECT_TRUE(transfer.value[0].isBad());
    // Anything received before the transfer is discarded, so only later deliveries count.
    received.clear();
    // The predicate is never true: this only pumps for 500 ms, so late deliveries would show.
    pumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(received.empty());
}

// ---------------------------------------------------------------- shutdown

TEST(UaClientLiveShutdown, AServerShuttingDownIsOneLossWithItsReason)
{
    // This test starts its own server, since shutting down the shared one would break every later
    // test.
    if (auto why = TestServerProcess::unavailableReason())
        GTEST_SKIP() << *why;
    TestServerProcess server;
    // The server announces the shutdown this long before it stops: longer
    // than its status is sampled.
    const std::string failure =
        server.start(TestServerProcess::Options{{"--bulk", "10", "--shutdown-delay", "3000"}});
    ASSERT_TRUE(failure.empty()) << failure;
    ManualDispatcher dispatcher;
    ClientSettings settings;
    settings.connectTimeout = 20s;
    UaClient client(settings, dispatcher);
    std::vector<ConnectionLoss> losses;
    client.setConnectionLostHandler([&](const ConnectionLoss& loss) { losses.push_back(loss); });
    // The connection timeout is 20 s, within CallBound, so a slow start fails here with the
    // client's own error.
    ASSERT_TRUE(client.wait<Nothing>([&](auto done) { client.connect(server.endpointUrl(), done); }, CallBound).ok());

    std::vector<ServerState> states;
    std::string reason;
    SubscriptionHandlers handlers;
    // Only values that decode as a server status are kept: every state in order, and the last
    // shutdown reason text.
    handlers.dataChange = [&](uint32_t, const std::vector<MonitoredItemNotification>& changes) {
        for (const auto& change : changes) {
            if (!change.value.value)
                continue;
            if (auto s = KnownStructures::serverStatus(*change.value.value)) {
                states.push_back(s->state);
                reason = s->shutdownReason.text.value_or("");
            }
        }
    };
    const auto subscription = client.wait<SubscriptionRevision>(
        [&](auto done) { client.createSubscription(SubscriptionParameters{100}, handlers, done); }, CallBound);
    ASSERT_TRUE(subscription.ok()) << subscription.error;
    MonitoredItemCreateRequest status;
    status.itemToMonitor = ReadValueId{NodeId(0, nodes::ServerStatus), AttributeId::Value, {}, {}};
    // The status is sampled every 100 ms, well inside the 3000 ms delay before the server stops.
    status.parameters.samplingInterval = 100;
    ASSERT_TRUE(client.wait<std::vector<MonitoredItemCreateResult>>(
                        [&](auto done) {
                            client.createMonitoredItems(subscription.value.subscriptionId, TimestampsToReturn::Both,
                                                        {status}, done);
                        },
                        CallBound)
                    .ok());

    // The text after the command word becomes the shutdown reason, which is expected verbatim
    // later.
    ASSERT_TRUE(server.command("shutdown Maintenance"));
    const auto end = std::chrono::steady_clock::now() + CallBound;
    // This hand-written loop does what pumpUntil does: it runs posted work, then sleeps 2 ms,
    // until a loss arrives or the real-time bound passes.
    while (losses.empty() && std::chrono::steady_clock::now() < end) {
        dispatcher.runPending();
        std::this_thread::sleep_for(2ms);
    }
    // Exactly one loss, although the server both announced its shutdown and then dropped the
    // connection.
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_TRUE(losses[0].status.isBad());
    EXPECT_FALSE(losses[0].reason.empty());
    EXPECT_EQ(client.state(), UaClient::State::Disconnected);
    ASSERT_FALSE(states.empty());
    // The announcement arrived as data before the connection closed, so the last state seen is
    // Shutdown.
    EXPECT_EQ(states.back(), ServerState::Shutdown);
    EXPECT_EQ(reason, "Maintenance");
    // Advancing the virtual clock by 60 s fires any timer the client left behind; none may report
    // a second loss.
    dispatcher.advance(60s);
    EXPECT_EQ(losses.size(), 1u);
}

}  // namespace
}  // namespace tagwell::opcua
