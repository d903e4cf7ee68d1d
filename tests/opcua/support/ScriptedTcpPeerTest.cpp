// The scripted bad peer behaves as each ready-made script says, so that the
// client tests that use it test what they claim.

#include <gtest/gtest.h>

#include "RawConnection.h"
#include "ScriptedTcpPeer.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the silent and holding cases wait it out.
constexpr auto Wait = 300ms;

struct ScriptCase {
    const char* name;
    ScriptedTcpPeer::Script (*script)();
    std::string expectedStart;  // what the answer begins with
    size_t expectedSize;        // how many bytes arrive in all
    bool closes;                // whether the peer closes the connection
};

class ScriptedTcpPeerTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedTcpPeerTest, AnswersAHelloAsScripted)
{
    const ScriptCase& c = GetParam();
    ScriptedTcpPeer peer(c.script());
    ASSERT_NE(peer.port(), 0);
    RawConnection connection(peer.port());
    ASSERT_TRUE(connection.connected());
    ASSERT_TRUE(connection.send(RawConnection::hello(peer.endpointUrl())));

    const std::string answer = connection.receive(1024, Wait);
    EXPECT_EQ(answer.size(), c.expectedSize);
    EXPECT_EQ(answer.substr(0, c.expectedStart.size()), c.expectedStart);
    EXPECT_EQ(connection.peerClosed(), c.closes);
    EXPECT_EQ(peer.connections(), 1);
}

const ScriptCase Cases[] = {
    {"Garbage", &ScriptedTcpPeer::garbage, "this is no", 38, false},
    {"TruncatedFrame", &ScriptedTcpPeer::truncatedFrame, std::string("ACKF\x1c\0\0\0", 8), 12, false},
    {"OversizedChunk", &ScriptedTcpPeer::oversizedChunk, std::string("ACKF\0\0\0\x80", 8), 24, false},
    {"CloseMidMessage", &ScriptedTcpPeer::closeMidMessage, "ACKF", 14, true},
    {"Silent", &ScriptedTcpPeer::silent, "", 0, false},
    {"Acknowledge", &ScriptedTcpPeer::acknowledge, ScriptedTcpPeer::ackMessage(), 28, false},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptedTcpPeerTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

TEST(ScriptedTcpPeer, AcknowledgeAnswersTheNextMessageWithAMalformedChannelAnswer)
{
    ScriptedTcpPeer peer(ScriptedTcpPeer::acknowledge());
    RawConnection connection(peer.port());
    ASSERT_TRUE(connection.send(RawConnection::hello(peer.endpointUrl())));
    ASSERT_EQ(connection.receive(28, Wait), ScriptedTcpPeer::ackMessage());
    ASSERT_TRUE(connection.send(RawConnection::hello("any message")));
    EXPECT_EQ(connection.receive(1024, Wait).substr(0, 4), "OPNF");
}

}  // namespace
}  // namespace tagwell::test
