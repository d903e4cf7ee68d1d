// Connecting to OPC UA servers through the automation interface: ProgIDs as
// URLs and as names of the servers file, the server's status, unreachable
// and misbehaving peers, and the shutdown notice with the server's reason.

#include "UaMappingFixture.h"

#include "ScriptedTcpPeer.h"
#include "automation/sim/SimulationBackend.h"
#include "core/IServerCallback.h"
#include "core/PendingMessages.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// Checks what an OPCServer holds after connect(). The name is the URL it was given, the node is
// that URL's host, and vendor, version and build are the test server's own values.
TEST_F(UaMappingTest, ConnectsByEndpointUrlAndServesTheStatusFromItsSubscription)
{
    auto opc = connect();
    EXPECT_EQ(opc->ServerState(), 1);
    EXPECT_EQ(opc->ServerName(), server().endpointUrl());
    EXPECT_EQ(opc->ServerNode(), "127.0.0.1");
    EXPECT_EQ(opc->VendorInfo(), "Tagwell Tagwell Test Server");
    EXPECT_EQ(opc->MajorVersion(), 2);
    EXPECT_EQ(opc->MinorVersion(), 5);
    EXPECT_EQ(opc->BuildNumber(), 42);
    EXPECT_GT(opc->StartTime(), 40000.0);
    const double first = opc->CurrentTime();
    // The current time moves with the status subscription, without a read.
    EXPECT_TRUE(runUntil([&] { return opc->CurrentTime() > first; }));
    // After Disconnect, isConnected must be false at once, without running the loop.
    opc->Disconnect();
    EXPECT_FALSE(opc->isConnected());
}

TEST_F(UaMappingTest, ServersFileNamesAreProgIdsAndListedForThisComputer)
{
    // Only names under [Servers] whose value is a URL become ProgIDs. The ';' line is a comment,
    // Broken is no URL and Else sits in another section, so of the three only TestPlant is listed.
    writeServersFile("; my servers\n[Servers]\nTestPlant = " + server().endpointUrl() +
                     "\nBroken = not a url\n[Other]\nElse = opc.tcp://127.0.0.1:1/x\n");
    // An empty node name asks for this computer's servers.
    const std::vector<std::string> list = registry.serverList("").elements();
    EXPECT_NE(std::find(list.begin(), list.end(), "TestPlant"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "Broken"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "Else"), list.end());

    OPCServer opc(&registry);
    // The ProgID matches without regard to letter case, and ServerName keeps the spelling the
    // caller passed, not the file's.
    opc.Connect("testplant");
    EXPECT_EQ(opc.ServerState(), 1);
    EXPECT_EQ(opc.ServerName(), "testplant");
    // A class id exists for the file's name, and mapping it back gives the file's spelling.
    EXPECT_TRUE(registry.classIdFromProgId("TestPlant"));
    EXPECT_EQ(registry.progIdFromClassId(*registry.classIdFromProgId("TestPlant")), "TestPlant");

    OPCServer unknown(&registry);
    // A name neither in the file nor a URL fails with E_FAIL, not as an unavailable server.
    EXPECT_EQ(errorOf([&] { unknown.Connect("NoSuchPlant"); }), errors::E_FAIL_);
}

bool lists(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// A registry as the process has it (simulation first, then OPC UA), with the
// test server as this computer's discovery server.
struct DiscoveringRegistry {
    // Uses the given servers file with the given port as the discovery port. The shared simulation
    // is reset first because other tests change it, for example by adding nodes. It is added
    // before the OPC UA backend.
    DiscoveringRegistry(const std::string& serversFile, uint16_t discoveryPort)
        : ua(std::make_shared<opcua::UaBackend>(opcua::UaServersFile(serversFile), std::chrono::seconds(20),
                                                discoveryPort))
    {
        SimulationBackend::shared()->reset();
        registry.addBackend(SimulationBackend::shared());
        registry.addBackend(ua);
    }
    std::shared_ptr<opcua::UaBackend> ua;
    AutomationRegistry registry;
};

TEST_F(UaMappingTest, TheServerListHoldsWhatDiscoveryFindsTheServersFileAndTheSimulation)
{
    writeServersFile("[Servers]\nTestPlant = " + server().endpointUrl() + "\n");
    DiscoveringRegistry discovering(serversFile, server().port());
    const std::vector<std::string> list = discovering.registry.serverList("").elements();
    EXPECT_TRUE(lists(list, SimulationBackend::DemoProgId));
    EXPECT_TRUE(lists(list, "TestPlant"));
    std::vector<std::string> discovered;
    // rfind at position 0 is a starts-with test, keeping only entries that are endpoint URLs.
    std::copy_if(list.begin(), list.end(), std::back_inserter(discovered),
                 [](const std::string& p) { return p.rfind("opc.tcp://", 0) == 0; });
    ASSERT_FALSE(discovered.empty()) << "FindServers listed nothing";
    // What discovery lists is a ProgID that connects.
    OPCServer opc(&discovering.registry);
    // A discovered URL is itself a ProgID and must connect.
    opc.Connect(discovered.front());
    EXPECT_EQ(opc.ServerState(), 1);
}

TEST_F(UaMappingTest, DiscoveredServersAreListedUnderTheHostDiscoveryWasAskedOn)
{
    // The server knows itself by a name this network cannot resolve.
    TestServerProcess own;
    ASSERT_EQ(own.start({{"--bulk", "10", "--advertised-host", "plant-server.invalid"}}), "");
    writeServersFile("");
    DiscoveringRegistry discovering(serversFile, own.port());
    const std::vector<std::string> list = discovering.registry.serverList("127.0.0.1").elements();
    // With an empty servers file, the simulation adds nothing for this node, so the list holds
    // exactly the one discovered endpoint.
    EXPECT_EQ(list, std::vector<std::string>{own.endpointUrl()});
    OPCServer opc(&discovering.registry);
    opc.Connect(list.front());
    EXPECT_EQ(opc.ServerState(), 1);
}

TEST_F(UaMappingTest, ADiscoveryThatFailsHidesNeitherTheOtherServersNorItsReason)
{
    writeServersFile("[Servers]\nTestPlant = " + server().endpointUrl() + "\n");
    uint16_t closedPort = 0;
    { ScriptedTcpPeer closed(ScriptedTcpPeer::silent()); closedPort = closed.port(); }
    DiscoveringRegistry discovering(serversFile, closedPort);

    // This computer need not run a discovery server: the file and the
    // simulation are the list.
    const std::vector<std::string> local = discovering.registry.serverList("").elements();
    EXPECT_TRUE(lists(local, SimulationBackend::DemoProgId));
    EXPECT_TRUE(lists(local, "TestPlant"));
    // With nothing of its own to list either, the simulation still is.
    writeServersFile("");
    const std::vector<std::string> simulated = discovering.registry.serverList("").elements();
    EXPECT_TRUE(lists(simulated, SimulationBackend::DemoProgId));
    EXPECT_FALSE(lists(simulated, "TestPlant"));

    // A node the simulation serves keeps its servers when discovery there fails.
    SimulationBackend::shared()->addNode("Plant7");
    // The file's names are listed only for this computer, not for Plant7.
    const std::vector<std::string> remote = discovering.registry.serverList("Plant7").elements();
    EXPECT_TRUE(lists(remote, SimulationBackend::DemoProgId));
    EXPECT_FALSE(lists(remote, "TestPlant"));

    // Where no backend answers, the failure says what discovery tried.
    try {
        discovering.registry.serverList("127.0.0.1");
        ADD_FAILURE() << "a node without servers listed some";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), errors::RPC_S_SERVER_UNAVAILABLE_);
        EXPECT_NE(e.description().find("opc.tcp://127.0.0.1:" + std::to_string(closedPort)), std::string::npos)
            << e.description();
    }
}

TEST_F(UaMappingTest, AServerThatLetsInOnlySecuredClientsRefusesWithAccessDeniedAndSaysWhy)
{
    TestServerProcess own;
    // --secured-only leaves no endpoint without security. The error must be E_ACCESSDENIED_ with
    // that reason in its text, and no connection may remain.
    ASSERT_EQ(own.start({{"--bulk", "10", "--secured-only"}}), "");
    OPCServer opc(&registry);
    try {
        opc.Connect(own.endpointUrl());
        ADD_FAILURE() << "connected without security";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), errors::E_ACCESSDENIED_);
        EXPECT_NE(e.description().find("no endpoint without security"), std::string::npos) << e.description();
    }
    EXPECT_FALSE(opc.isConnected());
}

struct BadPeerCase {
    const char* name;
    // A factory rather than a script, so each instantiated test builds its own script when it
    // runs.
    ScriptedTcpPeer::Script (*script)();
};

class UaBadPeerTest : public UaMappingTest, public ::testing::WithParamInterface<BadPeerCase> {};

// The scripts range from bytes that are no protocol, through broken or cut-off frames, to never
// answering. Any nonzero error passes, but the description must name the URL. The Silent case
// shows that Connect returns instead of waiting forever.
TEST_P(UaBadPeerTest, ConnectFailsWithAClearErrorAndNoHang)
{
    ScriptedTcpPeer peer(GetParam().script());
    ASSERT_NE(peer.port(), 0);
    OPCServer opc(&registry);
    try {
        opc.Connect(peer.endpointUrl());
        ADD_FAILURE() << "connected to a bad peer";
    } catch (const ComError& e) {
        EXPECT_NE(e.number(), 0);
        EXPECT_NE(e.description().find("Connect to " + peer.endpointUrl() + " failed"), std::string::npos)
            << e.description();
    }
    EXPECT_FALSE(opc.isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Peers, UaBadPeerTest,
    ::testing::Values(BadPeerCase{"Garbage", &ScriptedTcpPeer::garbage},
                      BadPeerCase{"TruncatedFrame", &ScriptedTcpPeer::truncatedFrame},
                      BadPeerCase{"OversizedChunk", &ScriptedTcpPeer::oversizedChunk},
                      BadPeerCase{"CloseMidMessage", &ScriptedTcpPeer::closeMidMessage},
                      BadPeerCase{"Silent", &ScriptedTcpPeer::silent},
                      BadPeerCase{"GarbageAfterAcknowledge", &ScriptedTcpPeer::acknowledge}),
    [](const ::testing::TestParamInfo<BadPeerCase>& info) { return info.param.name; });

TEST_F(UaMappingTest, APortWhereNothingListensFailsAsAnUnavailableServer)
{
    uint16_t port = 0;
    { ScriptedTcpPeer closed(ScriptedTcpPeer::silent()); port = closed.port(); }
    OPCServer opc(&registry);
    // Unlike the bad peers, where any error passes, a port where nothing listens must map exactly
    // to RPC_S_SERVER_UNAVAILABLE_.
    EXPECT_EQ(errorOf([&] { opc.Connect("opc.tcp://127.0.0.1:" + std::to_string(port) + "/none"); }),
              errors::RPC_S_SERVER_UNAVAILABLE_);
}

// The object layer's server object hears it too.
struct ShutdownOwner : IServerCallback {
    // Records each call as key|reason, so one comparison checks both which connection heard it and
    // why.
    void Shutdown(const std::string& key, const std::string& reason) override { heard.push_back(key + "|" + reason); }
    std::vector<std::string> heard;
};

TEST_F(UaMappingTest, ShutdownIsAnnouncedOnceWithTheServersReason)
{
    TestServerProcess own;
    ASSERT_EQ(own.start({{"--bulk", "10", "--shutdown-delay", "3000"}}), "");
    OPCServer opc(&registry);
    opc.Connect(own.endpointUrl());
    // From here on, events go to the fixture's sink, whose reasons collect each shutdown reason.
    opc.setEventSink(&events);
    ShutdownOwner owner;
    cOPCServer object;
    object.SetServerOwner(&owner);
    // The object layer connects separately under the key Server 3, which Shutdown must pass back.
    ASSERT_TRUE(object.ConnectOPCServer(own.endpointUrl(), "Server 3", 3, ""));

    // The reason text after the word shutdown must reach both the event sink and the owner
    // unchanged.
    ASSERT_TRUE(own.command("shutdown Maintenance of line 3"));
    ASSERT_TRUE(runUntil([&] { return !events.reasons.empty() && !owner.heard.empty(); }));
    EXPECT_EQ(events.reasons.front(), "Maintenance of line 3");
    EXPECT_EQ(owner.heard, std::vector<std::string>{"Server 3|Maintenance of line 3"});
    // The server goes: the connection is lost, and no second notice follows.
    runUntil([&] { return opc.ServerState() == 6; }, 30s);
    EXPECT_EQ(opc.ServerState(), 6);
    int32_t state = 0;
    // The object layer reports the same lost state through its own getter.
    EXPECT_TRUE(object.GetServerState(state));
    EXPECT_EQ(state, 6);
    // Running the loop a little longer gives any second notice time to arrive before the counts
    // are checked.
    loop.runFor(200ms);
    EXPECT_EQ(events.reasons.size(), 1u);
    EXPECT_EQ(owner.heard.size(), 1u);
    // PendingMessages::Clear is a static call, so whatever the shutdown queued there would
    // otherwise stay for the tests that follow.
    PendingMessages::Clear();
}

}  // namespace
}  // namespace tagwell::test
