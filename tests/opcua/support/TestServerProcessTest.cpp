// The fixture that starts the OPC UA test server: the installed server
// answers on the port it was given, says why it shuts down, and is gone once
// the fixture stops it.

#include <gtest/gtest.h>

#include "RawConnection.h"
#include "TestServerProcess.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// An upper bound, not a delay: the calls return as soon as what they wait for arrives.
constexpr auto AnswerTimeout = 30s;

// A macro because GTEST_SKIP() has to return from the test body that uses it.
#define SKIP_WITHOUT_SERVER()                                              \
    if (auto reason = TestServerProcess::unavailableReason()) {            \
        GTEST_SKIP() << *reason;                                           \
    }

TEST(TestServerProcess, ServerAcknowledgesAHelloOnItsLoopbackPortAndIsGoneAfterStop)
{
    SKIP_WITHOUT_SERVER();
    TestServerProcess server;
    ASSERT_EQ(server.start(), "");
    EXPECT_EQ(server.endpointUrl(), "opc.tcp://127.0.0.1:" + std::to_string(server.port()) + "/tagwell");
    {
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.connected());
        ASSERT_TRUE(connection.send(RawConnection::hello(server.endpointUrl())));
        // Asks for exactly 28 bytes, the size of the acknowledge expected here; a shorter answer
        // fails with the server's output.
        const std::string answer = connection.receive(28, AnswerTimeout);
        ASSERT_EQ(answer.size(), 28u) << server.output();
        EXPECT_EQ(answer.substr(0, 4), "ACKF");
    }

    server.stop();
    EXPECT_FALSE(server.running());
    // stop() reaped the whole group, so nothing may still accept on that port.
    RawConnection after(server.port());
    EXPECT_FALSE(after.connected()) << "nothing listens on the port once the server was stopped";
}

TEST(TestServerProcess, AShutdownCommandAnnouncesItsReasonAndEndsTheServer)
{
    SKIP_WITHOUT_SERVER();
    TestServerProcess server;
    // The braces fill only Options::arguments; readyTimeout and port keep their defaults.
    ASSERT_EQ(server.start({{"--shutdown-delay", "0", "--bulk", "10"}}), "");
    ASSERT_TRUE(server.command("shutdown Planned maintenance"));
    const auto line = server.waitForLine("SHUTDOWN", AnswerTimeout);
    ASSERT_TRUE(line) << server.output();
    EXPECT_EQ(*line, "SHUTDOWN Planned maintenance");
    // A timeout gives nullopt, which fails this comparison as a nonzero status would.
    EXPECT_EQ(server.waitForExit(AnswerTimeout), 0);
    EXPECT_FALSE(server.running());
}

TEST(TestServerProcess, ABadArgumentFailsTheStartWithTheServersMessage)
{
    SKIP_WITHOUT_SERVER();
    TestServerProcess server;
    // The server's message reaches failure through output(), which launch() adds to both its
    // failure texts.
    const std::string failure = server.start({{"--no-such-option"}});
    EXPECT_NE(failure.find("unknown argument --no-such-option"), std::string::npos) << failure;
    EXPECT_FALSE(server.running());
}

}  // namespace
}  // namespace tagwell::test
