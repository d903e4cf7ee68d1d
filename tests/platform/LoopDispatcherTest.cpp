#include <gtest/gtest.h>

#include <thread>

#include "platform/LoopDispatcher.h"
#include "platform/OleDate.h"

using namespace tagwell;
using namespace std::chrono_literals;

// Real time, so the bounds are generous: this checks that timers and posts
// run on the looping thread, not how punctually.
TEST(LoopDispatcher, RunsTimersAndPostsFromOtherThreadsOnTheLoopingThread)
{
    LoopDispatcher loop;
    const auto owner = std::this_thread::get_id();
    int ticks = 0;
    bool tickOffThread = false;
    const auto id = loop.startTimer(10ms, [&] {
        ++ticks;
        tickOffThread |= std::this_thread::get_id() != owner;
    });
    bool posted = false;
    bool postOffThread = true;
    std::thread other([&] {
        loop.post([&] {
            posted = true;
            postOffThread = std::this_thread::get_id() != owner;
        });
    });
    loop.runFor(200ms);
    other.join();
    loop.runPending();
    EXPECT_TRUE(posted);
    EXPECT_FALSE(postOffThread);
    EXPECT_FALSE(tickOffThread);
    // At most about one tick per period, with room for a loaded machine's late
    // wake-ups; a timer that fired without waiting would tick thousands of times.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 40);

    loop.stopTimer(id);
    const int before = ticks;
    loop.runFor(30ms);
    EXPECT_EQ(ticks, before);
}

TEST(LoopDispatcher, QuitFromAnotherThreadEndsRunAndEachQuitEndsOneRun)
{
    LoopDispatcher loop;
    std::thread quitter;
    // The quit comes from another thread once the loop is running.
    loop.post([&] { quitter = std::thread([&] { loop.quit(); }); });
    loop.run();  // would never return without the quit
    quitter.join();

    // A quit that arrives while no run is in progress ends the next one at
    // once, without running what is waiting; the run after that goes on.
    bool ran = false;
    loop.quit();
    loop.post([&] { ran = true; });
    loop.runFor(std::chrono::hours(1));
    EXPECT_FALSE(ran);
    loop.runFor(0ms);
    EXPECT_TRUE(ran);
}

TEST(LoopDispatcher, QuitFromATimerStopsBeforeTheNextTimer)
{
    LoopDispatcher loop;
    int ticks = 0;
    loop.startTimer(1ms, [&] {
        if (++ticks == 3)
            loop.quit();
    });
    loop.run();
    EXPECT_EQ(ticks, 3);
}

TEST(LoopDispatcher, TheDateIsTheWallClockAsTheDateTypeHasIt)
{
    LoopDispatcher loop;
    for (int i = 0; i < 3; ++i) {
        const auto before = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        const double date = loop.currentDate();
        const auto after = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        EXPECT_LE(OleDate::fromTimePoint(before), date);
        EXPECT_GE(OleDate::fromTimePoint(after), date);
    }
}
