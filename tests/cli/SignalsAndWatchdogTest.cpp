#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "cli/StopSignals.h"
#include "cli/Watchdog.h"

using namespace tagwell::cli;
using namespace std::chrono_literals;

namespace {

// Something another thread sets, and a wait for it that gives up after a
// minute (a test that fails, not one that hangs).
struct Flag {
    std::mutex mutex;
    std::condition_variable changed;
    std::string value;

    void set(const std::string& text)
    {
        std::lock_guard lock(mutex);
        value = text;
        changed.notify_all();
    }
    std::string await()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [this] { return !value.empty(); });
        return value;
    }
};

}  // namespace

TEST(Watchdog, ExpiresWithThePhaseWhenNotDisarmedInTime)
{
    Flag expired;
    Watchdog watchdog(1ms, [&](const std::string& phase, std::chrono::milliseconds limit) {
        expired.set(phase + " after " + Watchdog::seconds(limit));
    });
    watchdog.arm("connecting to X");
    EXPECT_EQ(expired.await(), "connecting to X after 0.001 s");
}

TEST(Watchdog, ADisarmedWatchdogNeverExpires)
{
    bool expired = false;
    {
        Watchdog watchdog(std::chrono::hours(1), [&](const std::string&, std::chrono::milliseconds) { expired = true; });
        Watchdog::Guard guard(watchdog, "reading");
    }  // disarmed, then its thread ends with it
    EXPECT_FALSE(expired);
    EXPECT_EQ(Watchdog::seconds(2500ms), "2.5 s");
}

TEST(StopSignals, ASignalToTheProcessReachesTheHandlerOnItsThread)
{
    Flag received;
    StopSignals signals([&](int signal) { received.set(signal == SIGTERM ? "SIGTERM" : "other"); });
    ::kill(::getpid(), SIGTERM);  // blocked here, so only the waiting thread takes it
    EXPECT_EQ(received.await(), "SIGTERM");
    EXPECT_EQ(signals.received(), 1);
}
