/*
 * Tests cOPCServer against the AutomationRegistry backends, mainly the simulation backend's
 * demonstration server. A manual dispatcher stands in for the owner thread, a recording
 * message-box service catches prompts, and the computer name comes from an installed provider.
 * Tests inject faults into the demonstration server and check what reaches the return values, the
 * pending-message queue, the owner callbacks and the message box. Several tests let an owner
 * release the server inside its own callback and then check that the object is released and
 * disconnected. Each test starts from a reset simulation backend and an empty message queue, and
 * TearDown uninstalls the services.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "automation/AutomationRegistry.h"
#include "automation/OPCGroups.h"
#include "automation/sim/SimulationBackend.h"
#include "core/MGlobal.h"
#include "core/PendingMessages.h"
#include "core/cOPCServer.h"
#include "platform/ComputerName.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

using namespace tagwell;
using namespace std::chrono_literals;

namespace {

// The name the installed provider gives as this computer's name. A node equal to it, or an empty
// node, counts as local.
constexpr const char* ThisComputer = "TagwellHost";
// The message-box prompt expected when Connect fails with errors::E_FAIL_.
const std::string InvalidProgIdHint = "Error! Possible cause: Invalid ProgID or OPC Server Disconnected";

// A backend that answers for one ProgID on every node and only records how
// it was asked to connect.
class RecordingBackend : public ServerBackend {
public:
    // ProgId and ClassId map to each other through classIdOf and progIdOf, so a connection by
    // class identifier can be traced to the ProgID it resolved to.
    static constexpr const char* ProgId = "Test.Recorder.1";
    static constexpr const char* ClassId = "{0A1B2C3D-0000-4000-8000-00000000000A}";

    bool reachesNode(const std::string&) override { return true; }
    std::vector<std::string> serverList(const std::string&) override { return {ProgId}; }
    std::optional<std::string> classIdOf(const std::string& p) override
    {
        return p == ProgId ? std::optional<std::string>(ClassId) : std::nullopt;
    }
    std::optional<std::string> progIdOf(const std::string& c) override
    {
        return c == ClassId ? std::optional<std::string>(ProgId) : std::nullopt;
    }
    // Records "progId@node" and then throws on every call. ConnectOPCServer therefore fails, while
    // calls shows which ProgID and node it chose.
    std::unique_ptr<ServerConnection> connect(const std::string& progId, const std::string& node) override
    {
        calls.push_back(progId + "@" + node);
        throw ComError(errors::E_FAIL_, "RecordingBackend", "recorded only");
    }
    std::vector<std::string> calls;
};

// A backend whose discovery fails on every node it reaches.
class FailingDiscoveryBackend : public ServerBackend {
public:
    bool reachesNode(const std::string&) override { return true; }
    // Throws for every node, so the listing test can show that the other backends' servers still
    // appear.
    std::vector<std::string> serverList(const std::string&) override
    {
        throw ComError(errors::RPC_S_SERVER_UNAVAILABLE_, "FailingDiscoveryBackend", "discovery failed");
    }
    std::optional<std::string> classIdOf(const std::string&) override { return std::nullopt; }
    std::optional<std::string> progIdOf(const std::string&) override { return std::nullopt; }
    std::unique_ptr<ServerConnection> connect(const std::string&, const std::string&) override
    {
        throw ComError(errors::E_FAIL_, "FailingDiscoveryBackend", "no servers");
    }
};

// An owner that lets go of its server inside a callback, as a control does
// when it removes the server, and goes on using what it was given.
struct DroppingOwner : IServerCallback {
    // Resetting server here drops the only owning reference while the server's notice is still
    // running. Any failure is thrown afterwards, from within the notice.
    void Shutdown(const std::string& key, const std::string& reason) override
    {
        server.reset();
        heard.push_back(key + "|" + reason);
        if (failWith)
            throw *failWith;
    }
    // Drops the server the same way while it is reporting an error.
    void OPCServerError(const std::string& text) override
    {
        server.reset();
        heard.push_back(text);
    }
    std::shared_ptr<cOPCServer> server;
    std::vector<std::string> heard;
    std::optional<ComError> failWith;
};

// Only records what it hears, as "key|reason" for shutdowns and as the full text for errors.
struct RecordingOwner : IServerCallback {
    void Shutdown(const std::string& key, const std::string& reason) override
    {
        shutdowns.push_back(key + "|" + reason);
    }
    void OPCServerError(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> shutdowns;
    std::vector<std::string> errors;
};

class cOPCServerTest : public ::testing::Test {
protected:
    // The simulation backend is shared by all tests, so it is reset here together with the
    // pending-message queue.
    void SetUp() override
    {
        Dispatcher::install(&dispatcher);
        Services::installMessageBox(&boxes);
        ComputerName::setProvider([] { return std::optional<std::string>(ThisComputer); });
        SimulationBackend::shared()->reset();
        PendingMessages::Clear();
    }
    // Removes what SetUp installed, in reverse order.
    void TearDown() override
    {
        ComputerName::setProvider({});
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }
    // The demonstration server inside the shared backend, through which tests inject faults and
    // change state.
    SimServer& demo() { return SimulationBackend::shared()->server(SimulationBackend::DemoProgId); }

    ManualDispatcher dispatcher;
    RecordingMessageBoxService boxes;
};

}  // namespace

// A healthy connection gives the name, key, node and status fields, and queues no message.
TEST_F(cOPCServerTest, ConnectsTheDemonstrationServerAndReadsItsStatus)
{
    cOPCServer server;
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    EXPECT_TRUE(server.GetOPCServerIsLocal());
    EXPECT_EQ(server.GetServerName(), SimulationBackend::DemoProgId);
    EXPECT_EQ(server.GetOPCServerKey(), "Server 0");
    EXPECT_EQ(server.GetServerNameFromServer(), SimulationBackend::DemoProgId);
    EXPECT_EQ(server.GetNodeName(), ThisComputer);

    std::string vendor;
    int32_t state = 0;
    double started = 0, now = 0;
    int16_t major = -1;
    EXPECT_TRUE(server.GetVendorInfo(vendor));
    EXPECT_TRUE(server.GetServerState(state));
    EXPECT_TRUE(server.GetStartTime(started));
    // The simulated clock follows the dispatcher, so advancing 2000 ms moves the server's current
    // time by two seconds.
    dispatcher.advance(2000ms);
    EXPECT_TRUE(server.GetCurrentTime(now));
    EXPECT_TRUE(server.GetMajorVersion(major));
    EXPECT_EQ(vendor, demo().vendorInfo());
    EXPECT_EQ(state, 1);
    // The times are fractions of a day: 2 s is 2/86400, about 0.0000231 days. Multiplying by 86400
    // brings it back to 2.
    EXPECT_NEAR((now - started) * 86400.0, 2.0, 0.01);
    EXPECT_EQ(major, SimServer::Major);

    bool active = false;
    int32_t rate = 0;
    float deadBand = -1;
    EXPECT_TRUE(server.GetDefaultGroupIsActive(active));
    EXPECT_TRUE(server.GetDefaultGroupUpdateRate(rate));
    EXPECT_TRUE(server.GetDefaultGroupDeadBand(deadBand));
    EXPECT_TRUE(active);
    EXPECT_EQ(rate, 100);
    EXPECT_EQ(deadBand, 0.0f);
    EXPECT_TRUE(PendingMessages::All().empty());
}

// An empty node or one equal to ThisComputer connects locally to ThisComputer. "TAGWELLHOST"
// differs only in case, yet it is treated as remote and passed on as given. A braced class
// identifier is resolved to its ProgID before connect is called.
TEST_F(cOPCServerTest, ChoosesNodeAndConnectionKindFromTheNames)
{
    auto recorder = std::make_shared<RecordingBackend>();
    AutomationRegistry::instance().addBackend(recorder);
    struct Case { std::string serverName; std::string node; bool local; std::string call; };
    const Case cases[] = {
        {RecordingBackend::ProgId, "", true, std::string(RecordingBackend::ProgId) + "@" + ThisComputer},
        {RecordingBackend::ProgId, ThisComputer, true, std::string(RecordingBackend::ProgId) + "@" + ThisComputer},
        {RecordingBackend::ProgId, "TAGWELLHOST", false, std::string(RecordingBackend::ProgId) + "@TAGWELLHOST"},
        {RecordingBackend::ProgId, "PLANT7", false, std::string(RecordingBackend::ProgId) + "@PLANT7"},
        // Braces on both ends: connected by class identifier.
        {RecordingBackend::ClassId, "", true, std::string(RecordingBackend::ProgId) + "@" + ThisComputer},
    };
    for (const Case& c : cases) {
        recorder->calls.clear();
        cOPCServer server;
        EXPECT_FALSE(server.ConnectOPCServer(c.serverName, "Server 1", 1, c.node));
        EXPECT_EQ(server.GetOPCServerIsLocal(), c.local) << c.node;
        EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call}) << c.serverName << " " << c.node;
        // The name is kept exactly as given, even when it is a class identifier.
        EXPECT_EQ(server.GetServerName(), c.serverName);  // kept although the connection failed
    }
    AutomationRegistry::instance().removeBackend(recorder);
}

// A full class identifier connects, and the server then reports the ProgID it belongs to. A name
// with only the opening brace is not taken as a class identifier, so it goes to Connect and fails
// with one report.
TEST_F(cOPCServerTest, ConnectsByClassIdentifierAndSendsAnOpeningBraceAloneToConnect)
{
    cOPCServer byClass;
    EXPECT_TRUE(byClass.ConnectOPCServer(SimulationBackend::FlatClassId, "Server 0", 0, ""));
    EXPECT_EQ(byClass.GetServerNameFromServer(), SimulationBackend::FlatProgId);

    cOPCServer halfBraced;
    EXPECT_FALSE(halfBraced.ConnectOPCServer("{2C6F3B8E-51A4-4F0B-9D7E-6A1C0B3E7D02", "Server 1", 1, ""));
    ASSERT_EQ(PendingMessages::Count(), 1u);
    EXPECT_EQ(PendingMessages::All()[0],
              "Function 'Connect' returned an error of -2147467259 or Hex 0x80004005");
}

// For each injected Connect error, the same text goes to the owner and to the queue, and the
// message box shows the hint for that number. A positive number gets an extra space where a minus
// sign would stand, so 429 appears as "  429" with hex 0x1AD.
TEST_F(cOPCServerTest, AFailedConnectionIsReportedWithTheHintOfItsNumber)
{
    struct Case { int32_t error; std::string text; std::string hint; };
    const Case cases[] = {
        {errors::E_FAIL_, "Function 'Connect' returned an error of -2147467259 or Hex 0x80004005", InvalidProgIdHint},
        {429, "Function 'Connect' returned an error of  429 or Hex 0x1AD",
         "Error! Possible cause: No ProgID or Incorrect DCOM configuration."},
        {errors::RPC_E_SERVERCALL_RETRYLATER_, "Function 'Connect' returned an error of -2147418107 or Hex 0x80010005",
         "Error! Possible cause: DCOM Timeout on Remote OPC Server"},
    };
    for (const Case& c : cases) {
        // SetUp is called again to reset the backend and empty the queue between cases in one
        // test. The recorded message boxes are cleared by hand, because SetUp does not clear them.
        SetUp();
        boxes.shown.clear();
        demo().faults().fail("Connect", c.error);
        RecordingOwner owner;
        cOPCServer server;
        server.SetServerOwner(&owner);
        EXPECT_FALSE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
        EXPECT_EQ(owner.errors, std::vector<std::string>{c.text});
        EXPECT_EQ(PendingMessages::All(), std::vector<std::string>{c.text});
        EXPECT_EQ(boxes.prompts(), std::vector<std::string>{c.hint});
    }
}

// Each of these names, and the unknown node, must fail with exactly one queued report and leave
// the state probe unable to read a state.
TEST_F(cOPCServerTest, BadNamesAndNodesFailWithAReportAndNothingElse)
{
    const std::pair<std::string, std::string> attempts[] = {
        {"No.Such.Server", ""},
        {"", ""},
        {"{not-a-class-id}", ""},
        {"{00000000-0000-0000-0000-000000000000}", ""},
        {SimulationBackend::DemoProgId, "NOWHERE"},
    };
    for (const auto& [name, node] : attempts) {
        PendingMessages::Clear();
        cOPCServer server;
        EXPECT_FALSE(server.ConnectOPCServer(name, "Server 0", 0, node)) << name;
        EXPECT_EQ(PendingMessages::Count(), 1u) << name;
        EXPECT_EQ(MGlobal::GetServerStateCode(&server), ServerStateUnreadable);
    }
}

// The failure to set the default group update rate is queued under its own function name, while
// ConnectOPCServer still returns true.
TEST_F(cOPCServerTest, AFailingGroupDefaultIsReportedButDoesNotStopTheConnection)
{
    demo().faults().fail("DefaultGroupUpdateRate", errors::E_FAIL_);
    cOPCServer server;
    EXPECT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{"Function 'SetDefaultGroupUpdateRate' returned an error of -2147467259 or Hex 0x80004005"});
}

// A null server gives NoServerObject. A server that was never connected, or whose state read
// fails, gives ServerStateUnreadable. Each state from 1 to 6 is passed through as it is.
TEST_F(cOPCServerTest, StateProbeGivesStateOr99Or999)
{
    EXPECT_EQ(MGlobal::GetServerStateCode(nullptr), NoServerObject);
    cOPCServer server;
    EXPECT_EQ(MGlobal::GetServerStateCode(&server), ServerStateUnreadable);  // never connected
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    for (int32_t state = 1; state <= 6; ++state) {
        demo().setServerState(state);
        EXPECT_EQ(MGlobal::GetServerStateCode(&server), state);
    }
    demo().faults().fail("ServerState", errors::RPC_E_CALL_REJECTED_);
    EXPECT_EQ(MGlobal::GetServerStateCode(&server), ServerStateUnreadable);
}

// A disconnect with the reason "ServerShutdown" returns true without making the Disconnect call,
// so the armed fault does not fire and the server object stays. A plain disconnect then meets the
// fault once and reports it. The next plain disconnect releases the object and the connection.
TEST_F(cOPCServerTest, DisconnectForShutdownCallsNothingWhileANormalOneReleasesTheServer)
{
    cOPCServer server;
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    demo().faults().fail("Disconnect", errors::E_FAIL_, 1);
    EXPECT_TRUE(server.DisconnectOPCServer("ServerShutdown"));
    EXPECT_TRUE(PendingMessages::All().empty());
    EXPECT_NE(server.GetOPCServerObject(), nullptr);

    EXPECT_FALSE(server.DisconnectOPCServer(""));  // the injected failure is still due
    EXPECT_EQ(PendingMessages::Count(), 1u);
    EXPECT_TRUE(server.DisconnectOPCServer(""));
    EXPECT_EQ(server.GetOPCServerObject(), nullptr);
    EXPECT_EQ(demo().connectionCount(), 0);

    int32_t state = 0;
    EXPECT_FALSE(server.GetServerState(state));
    ASSERT_FALSE(PendingMessages::All().empty());
    // Once the object is released, reading the state fails and queues a report with its own
    // number.
    EXPECT_EQ(PendingMessages::All().back(), "Function 'ServerState' returned an error of  91 or Hex 0x5B");
}

// The shutdown notice is posted to the dispatcher and reaches the owner only when pending work
// runs. After the owner object is destroyed, a later shutdown runs without calling it.
TEST_F(cOPCServerTest, ShutdownNoticeReachesALivingOwnerOnly)
{
    struct LoggingOwner : IServerCallback {
        // The log lives outside the owner so that it can still be read after the owner is
        // destroyed.
        explicit LoggingOwner(std::vector<std::string>& log) : shutdowns(log) {}
        void Shutdown(const std::string& key, const std::string& reason) override
        {
            shutdowns.push_back(key + "|" + reason);
        }
        std::vector<std::string>& shutdowns;
    };
    std::vector<std::string> log;
    auto owner = std::make_unique<LoggingOwner>(log);
    cOPCServer server;
    server.SetServerOwner(owner.get());
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 3", 3, ""));
    demo().shutdown("Maintenance");
    EXPECT_TRUE(log.empty());  // raised later, on the owner thread
    dispatcher.runPending();
    EXPECT_EQ(log, std::vector<std::string>{"Server 3|Maintenance"});

    owner.reset();
    demo().shutdown("Again");
    dispatcher.runPending();
    EXPECT_EQ(log, std::vector<std::string>{"Server 3|Maintenance"});
}

// The owner releases the server inside the notice, with and without also throwing. Either way the
// notice is heard once, nothing escapes runPending, and the server is released and disconnected.
// The long key and reason check that both texts arrive whole.
TEST_F(cOPCServerTest, AnOwnerMayDropTheServerInsideTheShutdownNoticeAndFailThere)
{
    for (const bool ownerFails : {false, true}) {
        DroppingOwner owner;
        if (ownerFails)
            owner.failWith = ComError(errors::TypeMismatch, "Host", "Type mismatch");
        owner.server = std::make_shared<cOPCServer>();
        // A weak_ptr observes the release without keeping the server alive.
        const std::weak_ptr<cOPCServer> server = owner.server;
        owner.server->SetServerOwner(&owner);
        ASSERT_TRUE(owner.server->ConnectOPCServer(SimulationBackend::DemoProgId,
                                                   "Server 1234567890 with a long key", 3, ""));
        demo().shutdown("Maintenance window of the night shift");

        EXPECT_NO_THROW(dispatcher.runPending()) << "the owner's failure stays inside the notice";
        EXPECT_EQ(owner.heard, std::vector<std::string>{
                                   "Server 1234567890 with a long key|Maintenance window of the night shift"});
        EXPECT_TRUE(server.expired()) << "released once the notice was handled";
        EXPECT_EQ(demo().connectionCount(), 0);
    }
}

TEST_F(cOPCServerTest, AnOwnerMayDropTheServerWhileAFailedGroupIsReported)
{
    DroppingOwner owner;
    owner.server = std::make_shared<cOPCServer>();
    const std::weak_ptr<cOPCServer> alive = owner.server;
    // A plain pointer keeps the test from holding an owning reference, so the owner's reset in its
    // callback is the release.
    cOPCServer* server = owner.server.get();  // the owner holds the only reference
    server->SetServerOwner(&owner);
    ASSERT_TRUE(server->ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    // Both names are "Line", so the second addition fails, and its error report is where the owner
    // drops the server.
    std::string first = "Line", second = "Line", firstKey, secondKey;
    ASSERT_TRUE(server->AddOPCGroup(first, 100, 0, true, true, firstKey));
    EXPECT_EQ(demo().connectionCount(), 1);

    EXPECT_FALSE(server->AddOPCGroup(second, 100, 0, true, true, secondKey));

    EXPECT_EQ(owner.heard, std::vector<std::string>{
                               "Function 'Add Group' returned an error of -1073479668 or Hex 0xC004000C"});
    // The failed addition leaves its key output empty.
    EXPECT_TRUE(secondKey.empty());
    EXPECT_TRUE(alive.expired()) << "released once the failed addition had cleaned up";
    EXPECT_EQ(demo().connectionCount(), 0);
}

// Group indexes run from 1 to MaximumGroupIndex, which shows in the key of the last group added.
// One more addition fails with one report and leaves its key untouched. Removing group 5 frees its
// index, and the next addition takes index 5 again.
TEST_F(cOPCServerTest, GroupIndexesStayWithinSixteenBits)
{
    cOPCServer server;
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    // The server forgets each group at once, so that it does not have to keep
    // 32,767 of them; the object layer keeps them all.
    const std::shared_ptr<OPCGroups> atServer = server.GetOPCServerObject()->OPCGroups();
    std::string name, key;
    for (int32_t index = 1; index <= cOPCServer::MaximumGroupIndex; ++index) {
        name = "G" + std::to_string(index);
        ASSERT_TRUE(server.AddOPCGroup(name, 100, 0, false, false, key)) << index;
        // Removes each group at the server straight away, so that only the object layer keeps the
        // full count.
        atServer->Remove(name);
    }
    EXPECT_EQ(key, "Group 32767 0");

    name = "One too many";
    key = "unchanged";
    EXPECT_FALSE(server.AddOPCGroup(name, 100, 0, false, false, key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{"Function 'Add Group' returned an error of  6 or Hex 0x6"});
    EXPECT_EQ(server.GetOPCServerGroupCollection().count(), size_t(cOPCServer::MaximumGroupIndex));
    EXPECT_EQ(atServer->Count(), 0) << "nothing is left at the server";

    // Puts G5 back at the server so that RemoveOPCGroup finds it there when removing "Group 5 0".
    atServer->Add("G5");
    ASSERT_TRUE(server.RemoveOPCGroup("Group 5 0", ""));
    EXPECT_TRUE(server.AddOPCGroup(name, 100, 0, false, false, key));
    EXPECT_EQ(key, "Group 5 0");
}

// Listing needs no connection. The result starts at index 1 and contains the simulation backend's
// three ProgIDs, even though another backend throws during discovery.
TEST_F(cOPCServerTest, ServerListWorksWithoutAConnectionAndWhateverOtherBackendsDo)
{
    // A backend whose discovery fails hides nothing the others answer.
    auto failing = std::make_shared<FailingDiscoveryBackend>();
    AutomationRegistry::instance().addBackend(failing);
    cOPCServer server;
    OleArray<std::string> list;
    server.GetOPCServerList(list);
    // The registry is shared, so the throwing backend is removed as soon as the list has been
    // read.
    AutomationRegistry::instance().removeBackend(failing);
    EXPECT_EQ(list.lbound(), 1);
    for (const char* progId : {SimulationBackend::DemoProgId, SimulationBackend::FlatProgId,
                               SimulationBackend::NoBrowserProgId})
        EXPECT_NE(std::find(list.begin(), list.end(), progId), list.end()) << progId;
    EXPECT_TRUE(PendingMessages::All().empty());

    // For the unknown node, the list comes back as it went in and one report is queued.
    OleArray<std::string> untouched = OleArray<std::string>::oneBased({"kept"});
    server.GetOPCServerList(untouched, std::string("NOWHERE"));
    EXPECT_EQ(untouched.elements(), std::vector<std::string>{"kept"});
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{"Function 'Get OPC Server List' returned an error of -2147023174 or Hex 0x800706BA"});
}

// For a known item, the property arrays are indexed from 1 up to count. Property 102's value
// exceeds property 103's, and property 1 equals the tag's canonical type.
TEST_F(cOPCServerTest, AvailablePropertiesCarryEngineeringLimitsAndValues)
{
    cOPCServer server;
    ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> descriptions;
    OleArray<int16_t> types;
    OleArray<Variant> values;
    ASSERT_TRUE(server.GetAvailableProperties("SimulatePLC.PHASED.Ramp1", count, ids, descriptions, types, values));
    ASSERT_GT(count, 0);
    EXPECT_EQ(ids.lbound(), 1);
    EXPECT_EQ(ids.ubound(), count);
    EXPECT_EQ(values.ubound(), count);
    // Searches the ids linearly for the property and returns an empty Variant if it is absent.
    auto valueOf = [&](int32_t id) {
        for (int32_t i = 1; i <= count; ++i)
            if (ids[i] == id)
                return values[i];
        return Variant();
    };
    EXPECT_GT(valueOf(102).toR8(), valueOf(103).toR8());
    EXPECT_EQ(valueOf(1).toI4(), demo().tag("SimulatePLC.PHASED.Ramp1").canonicalType());

    // An unknown item gives false and exactly one report.
    EXPECT_FALSE(server.GetAvailableProperties("No.Such.Item", count, ids, descriptions, types, values));
    EXPECT_EQ(PendingMessages::Count(), 1u);
}

// Leaving the scope destroys the server, which must drop its group's connection without queuing
// any message.
TEST_F(cOPCServerTest, DestructionRemovesGroupsAndDisconnects)
{
    {
        cOPCServer server;
        ASSERT_TRUE(server.ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
        std::string name = "G", key;
        ASSERT_TRUE(server.AddOPCGroup(name, 100, 0, true, true, key));
        EXPECT_EQ(demo().connectionCount(), 1);
    }
    EXPECT_EQ(demo().connectionCount(), 0);
    EXPECT_TRUE(PendingMessages::All().empty());
}

// A 300-character name is cut to 255, and a missing name becomes "UNKNOWN" with no message box. A
// provider that throws also gives "UNKNOWN", plus one exclamation box whose title and prompt carry
// the thrown error's number, procedure, source and description, separated by tabs and carriage
// returns.
TEST_F(cOPCServerTest, LocalComputerNameFallsBackToUnknown)
{
    EXPECT_EQ(MGlobal::GetLocalComputerName(), ThisComputer);
    ComputerName::setProvider([] { return std::optional<std::string>(std::string(300, 'n')); });
    EXPECT_EQ(MGlobal::GetLocalComputerName(), std::string(255, 'n'));
    ComputerName::setProvider([] { return std::optional<std::string>(); });
    EXPECT_EQ(MGlobal::GetLocalComputerName(), "UNKNOWN");
    EXPECT_TRUE(boxes.shown.empty());

    ComputerName::setProvider([]() -> std::optional<std::string> {
        throw ComError(errors::PermissionDenied, "HostNames", "Permission denied");
    });
    EXPECT_EQ(MGlobal::GetLocalComputerName(), "UNKNOWN");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error # 70");
    EXPECT_EQ(boxes.shown[0].prompt,
              "Error # 70\twas generated in\rProcedure :\tGetWorkStationID\rBy Program : \tHostNames\r"
              "Description : \tPermission denied");
    EXPECT_EQ(msgbox::iconOf(boxes.shown[0].style), msgbox::Exclamation);
}
