// Connecting to OPC UA servers through the automation interface: ProgIDs as
// URLs and as names of the servers file, the server's status, unreachable
// and misbehaving peers, and the shutdown notice with the server's reason.

#include "UaMappingFixture.h"

#include "ScriptedTcpPeer.h"
#include "platform/ComError.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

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
    opc->Disconnect();
    EXPECT_FALSE(opc->isConnected());
}

TEST_F(UaMappingTest, ServersFileNamesAreProgIdsAndListedForThisComputer)
{
    writeServersFile("; my servers\n[Servers]\nTestPlant = " + server().endpointUrl() +
                     "\nBroken = not a url\n[Other]\nElse = opc.tcp://127.0.0.1:1/x\n");
    const std::vector<std::string> list = registry.serverList("").elements();
    EXPECT_NE(std::find(list.begin(), list.end(), "TestPlant"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "Broken"), list.end());
    EXPECT_EQ(std::find(list.begin(), list.end(), "Else"), list.end());

    OPCServer opc(&registry);
    opc.Connect("testplant");
    EXPECT_EQ(opc.ServerState(), 1);
    EXPECT_EQ(opc.ServerName(), "testplant");
    EXPECT_TRUE(registry.classIdFromProgId("TestPlant"));
    EXPECT_EQ(registry.progIdFromClassId(*registry.classIdFromProgId("TestPlant")), "TestPlant");

    OPCServer unknown(&registry);
    EXPECT_EQ(errorOf([&] { unknown.Connect("NoSuchPlant"); }), errors::E_FAIL_);
}

struct BadPeerCase {
    const char* name;
    ScriptedTcpPeer::Script (*script)();
};

class UaBadPeerTest : public UaMappingTest, public ::testing::WithParamInterface<BadPeerCase> {};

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
    EXPECT_EQ(errorOf([&] { opc.Connect("opc.tcp://127.0.0.1:" + std::to_string(port) + "/none"); }),
              errors::RPC_S_SERVER_UNAVAILABLE_);
}

TEST_F(UaMappingTest, ShutdownIsAnnouncedOnceWithTheServersReason)
{
    TestServerProcess own;
    ASSERT_EQ(own.start({{"--bulk", "10", "--shutdown-delay", "3000"}}), "");
    OPCServer opc(&registry);
    opc.Connect(own.endpointUrl());
    opc.setEventSink(&events);
    ASSERT_TRUE(own.command("shutdown Maintenance of line 3"));
    ASSERT_TRUE(runUntil([&] { return !events.reasons.empty(); }));
    EXPECT_EQ(events.reasons.front(), "Maintenance of line 3");
    // The server goes: the connection is lost, and no second notice follows.
    runUntil([&] { return opc.ServerState() == 6; }, 30s);
    EXPECT_EQ(opc.ServerState(), 6);
    loop.runFor(200ms);
    EXPECT_EQ(events.reasons.size(), 1u);
}

}  // namespace
}  // namespace tagwell::test
