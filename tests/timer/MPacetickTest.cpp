// Ticks carried from the worker thread to the owner thread, the per-thread
// registry and the timers' windows. The few tests that wait for real ticks
// use generous bounds and only check where and whether ticks arrive.

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/RecordingMessageBoxService.h"
#include "timer/CPacetick.h"
#include "timer/MPacetick.h"
#include "timer/MillisecondClock.h"
#include "timer/PacetickError.h"
#include "timer/TimerWindow.h"

namespace tagwell {
namespace {

// Upper bound for every wait in these tests; a test waits this long only when it fails.
constexpr int GenerousTimeoutMs = 20'000;
constexpr int32_t NeverOnItsOwn = 100'000;  // ms: no real tick comes during the test

// All tests share one QCoreApplication, created by the first suite setup and kept until the
// process ends.
class MPacetickTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // These are static because QCoreApplication keeps references to argc and argv for its
        // whole lifetime.
        static int argc = 1;
        static char name[] = "test_timer";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }

    // Runs this thread's event loop until `done` holds; false on timeout.
    static bool runUntil(const std::function<bool()>& done)
    {
        const QDeadlineTimer deadline(GenerousTimeoutMs);
        // The 10 ms wake timer makes WaitForMoreEvents return regularly, so done() and the
        // deadline are rechecked even when no tick arrives.
        QTimer wake;
        wake.start(10);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    // Returns a timer that is not yet enabled, with its one-millisecond channel on; onTick runs
    // directly in the emitting thread, which is the timer's owner thread.
    static std::shared_ptr<CPacetick> makeTimer(int32_t interval, std::function<void()> onTick)
    {
        auto timer = CPacetick::create();
        timer->setInterval(interval);
        timer->setTime1msEnabled(true);
        QObject::connect(timer.get(), &CPacetick::OneMillisecond, std::move(onTick));
        return timer;
    }

    // Posts tick messages straight to the timer's window, as its worker would, so ticks can be
    // driven without waiting for real time.
    static void postTickMessages(uint32_t handle, int count)
    {
        for (int i = 0; i < count; ++i)
            QCoreApplication::postEvent(MPacetick::WindowOf(handle), new QEvent(TimerWindow::TickMessage));
    }
};

TEST_F(MPacetickTest, TicksArriveOnTheMainThreadWhenItEnabledTheTimer)
{
    int ticks = 0;
    bool allOnOwner = true;
    auto timer = makeTimer(1, [&] {
        // Each tick must run on the thread that enabled the timer, here the application's thread.
        allOnOwner = allOnOwner && QThread::currentThread() == QCoreApplication::instance()->thread();
        ++ticks;
    });
    timer->setEnabled(true);
    EXPECT_TRUE(runUntil([&] { return ticks >= 5; }));
    timer->setEnabled(false);
    EXPECT_TRUE(allOnOwner);
}

TEST_F(MPacetickTest, TicksArriveOnAWorkerThreadThatEnabledTheTimer)
{
    QThread owner;
    owner.start();
    // The context object lives on the owner thread, so the blocking invokeMethod runs makeTimer
    // and setEnabled there and returns only once they are done.
    QObject context;
    context.moveToThread(&owner);
    std::atomic<int> ticks{0};
    std::atomic<bool> allOnOwner{true};
    std::shared_ptr<CPacetick> timer;
    QMetaObject::invokeMethod(&context, [&] {
        timer = makeTimer(1, [&] {
            if (QThread::currentThread() != &owner)
                allOnOwner = false;
            ++ticks;
        });
        timer->setEnabled(true);
    }, Qt::BlockingQueuedConnection);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GenerousTimeoutMs);
    // This thread is not the owner and runs no event loop, so it only polls the atomic counter.
    while (ticks < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    QMetaObject::invokeMethod(&context, [&] { timer->setEnabled(false); }, Qt::BlockingQueuedConnection);
    // The registry is per thread: only the owner thread created one.
    EXPECT_FALSE(MPacetick::RegistryExists());  // this thread never had one
    // The thread is stopped only after the timer was disabled on it.
    owner.quit();
    owner.wait();
    EXPECT_GE(ticks.load(), 5);
    EXPECT_TRUE(allOnOwner);
}

TEST_F(MPacetickTest, TwoTimersTickIndependentlyAndTheRegistryGoesWithTheLastOne)
{
    int fastTicks = 0;
    int slowTicks = 0;
    auto fast = makeTimer(1, [&] { ++fastTicks; });
    auto slow = makeTimer(4, [&] { ++slowTicks; });
    fast->setEnabled(true);
    slow->setEnabled(true);
    // Each enabled timer gets its own window and handle.
    EXPECT_NE(fast->WindowHandle(), slow->WindowHandle());
    EXPECT_EQ(MPacetick::RegisteredCount(), 2u);
    EXPECT_TRUE(runUntil([&] { return fastTicks >= 10 && slowTicks >= 3; }));

    fast->setEnabled(false);
    EXPECT_EQ(MPacetick::RegisteredCount(), 1u);
    const int fastAtDisable = fastTicks;
    const int slowAtDisable = slowTicks;
    // The slow timer keeps ticking while the fast one stays frozen at its count.
    EXPECT_TRUE(runUntil([&] { return slowTicks >= slowAtDisable + 5; }));
    EXPECT_EQ(fastTicks, fastAtDisable);

    slow->setEnabled(false);
    // Unregistering the last timer releases this thread's registry.
    EXPECT_FALSE(MPacetick::RegistryExists());
}

TEST_F(MPacetickTest, EachEnableGetsAFreshWindowAndHandle)
{
    auto timer = makeTimer(NeverOnItsOwn, [] {});
    timer->setEnabled(true);
    const uint32_t first = timer->WindowHandle();
    // The QPointer turns null once the window is destroyed, which shows that disabling deletes the
    // window and not just the record.
    const QPointer<QObject> firstWindow = MPacetick::WindowOf(first);
    ASSERT_FALSE(firstWindow.isNull());
    EXPECT_EQ(firstWindow->thread(), QThread::currentThread());

    timer->setEnabled(false);
    EXPECT_EQ(timer->WindowHandle(), 0u);
    EXPECT_TRUE(firstWindow.isNull());

    timer->setEnabled(true);
    EXPECT_NE(timer->WindowHandle(), first);
    EXPECT_NE(MPacetick::WindowOf(timer->WindowHandle()), nullptr);
    // A handle from an earlier enable no longer resolves to any window.
    EXPECT_EQ(MPacetick::WindowOf(first), nullptr);
    timer->setEnabled(false);
}

TEST_F(MPacetickTest, AnEnabledTimerLivesAndTicksAfterItsClientLetGoUntilDisabled)
{
    int ticks = 0;
    auto timer = makeTimer(1, [&] { ++ticks; });
    timer->setEnabled(true);
    // Once the client lets go, only the registry's reference keeps the timer alive.
    const std::weak_ptr<CPacetick> weak = timer;
    timer.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(runUntil([&] { return ticks >= 5; }));

    ASSERT_FALSE(weak.expired());
    weak.lock()->setEnabled(false);
    // Disabling removes that last reference, so the timer is destroyed during the call.
    EXPECT_TRUE(weak.expired());
}

TEST_F(MPacetickTest, TickMessagesStillQueuedWhenTheTimerIsDisabledHaveNoEffect)
{
    int ticks = 0;
    auto timer = makeTimer(NeverOnItsOwn, [&] { ++ticks; });
    timer->setEnabled(true);
    postTickMessages(timer->WindowHandle(), 1);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(ticks, 1);

    // Three messages are queued, and the record is gone before they are delivered, so they find
    // nothing to tick.
    postTickMessages(timer->WindowHandle(), 3);
    timer->setEnabled(false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ticks, 1);
}

TEST_F(MPacetickTest, ATimerDisabledDuringItsOwnTickIgnoresTheTicksQueuedBehindIt)
{
    int ticks = 0;
    std::shared_ptr<CPacetick> timer;
    timer = makeTimer(NeverOnItsOwn, [&] {
        ++ticks;
        // These messages queue behind the one being handled now; the timer is disabled before any
        // of them is delivered.
        postTickMessages(timer->WindowHandle(), 3);
        timer->setEnabled(false);
    });
    timer->setEnabled(true);
    const QPointer<QObject> window = MPacetick::WindowOf(timer->WindowHandle());
    postTickMessages(timer->WindowHandle(), 1);
    QCoreApplication::sendPostedEvents();
    // Flushes deferred deletions so that a window closed inside its own event is gone before the
    // isNull check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_TRUE(window.isNull());
}

// The owner thread is busy while a worker counts many more ticks than one
// message carries: each of them reaches the handler once it is free, none
// is dropped, and the ticks of one message come in a row.
TEST_F(MPacetickTest, TicksCountedWhileTheOwnerIsBusyAllArriveAfterwards)
{
    // Far more ticks than one message carries, so delivery needs many messages.
    constexpr int Counted = 25'000;
    int ticks = 0;
    auto timer = makeTimer(NeverOnItsOwn, [&] { ++ticks; });
    timer->setEnabled(true);
    auto* window = static_cast<TimerWindow*>(MPacetick::WindowOf(timer->WindowHandle()));
    ASSERT_NE(window, nullptr);
    std::thread worker([window] {
        for (int i = 0; i < Counted; ++i)
            window->postTick();
    });
    // All ticks are counted before the owner thread delivers any of them.
    worker.join();

    // Delivers only the tick messages queued for this window so far; the first pass runs exactly
    // MaxTicksPerMessage ticks.
    QCoreApplication::sendPostedEvents(window, TimerWindow::TickMessage);
    EXPECT_EQ(ticks, int(TimerWindow::MaxTicksPerMessage)) << "one message runs at most its share";
    EXPECT_TRUE(runUntil([&] { return ticks >= Counted; }));
    // Flushes any leftovers, so the exact count shows that no tick is duplicated.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ticks, Counted);
    timer->setEnabled(false);
}

TEST_F(MPacetickTest, EnablingOnAThreadWithoutAnEventLoopShowsWhyAndRaisesError51)
{
    RecordingMessageBoxService boxes;
    // The recording service captures every box instead of showing it.
    MPacetick::SetMessageBoxService(&boxes);
    std::shared_ptr<CPacetick> timer;
    std::optional<PacetickError> error;
    bool registryAfter = true;
    std::thread bare([&] {
        timer = makeTimer(1, [] {});
        try {
            timer->setEnabled(true);
        } catch (const PacetickError& e) {
            error = e;
        }
        registryAfter = MPacetick::RegistryExists();
    });
    bare.join();
    // The failing thread posts the box to the application's thread, so nothing has been shown yet.
    EXPECT_TRUE(boxes.shown.empty()) << "that thread cannot show it: the application's thread does";
    // Runs the queued invocation, which shows the box through the recording service.
    QCoreApplication::sendPostedEvents();
    // Uninstalled before the service goes out of scope.
    MPacetick::SetMessageBoxService(nullptr);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number(), 51);
    EXPECT_EQ(error->source(), "MTimerMM::Register");
    EXPECT_EQ(error->description(), "Unable to create timer control window");
    EXPECT_FALSE(timer->Enabled());
    EXPECT_FALSE(registryAfter);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].prompt, "Unable to create window, LastError = 1444");
    EXPECT_EQ(boxes.shown[0].style, msgbox::OKOnly);
    EXPECT_EQ(boxes.shown[0].title, "");
}

TEST_F(MPacetickTest, OnlyTheOwnerThreadCanDisableATimer)
{
    auto timer = makeTimer(NeverOnItsOwn, [] {});
    timer->setEnabled(true);
    std::optional<int32_t> number;
    std::thread other([&] {
        try {
            timer->setEnabled(false);
        } catch (const PacetickError& e) {
            number = e.number();
        }
    });
    other.join();
    // stop's owner-thread check raises InternalError (51), and the timer stays enabled.
    EXPECT_EQ(number, 51);
    EXPECT_TRUE(timer->Enabled());
    timer->setEnabled(false);
    EXPECT_FALSE(MPacetick::RegistryExists());
}

TEST_F(MPacetickTest, AThreadThatEndsWithATimerEnabledStopsIt)
{
    std::shared_ptr<CPacetick> timer;
    int ticks = 0;
    std::thread owner([&] {
        QEventLoop loop;  // gives this thread an event dispatcher
        timer = makeTimer(1, [&] {
            if (++ticks == 3)
                loop.quit();
        });
        timer->setEnabled(true);
        // A fallback so the loop ends even if the ticks never come.
        QTimer::singleShot(GenerousTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    });
    owner.join();
    // Ticks queued together with the third are delivered in the same pass of
    // the loop, so a slow owner thread may see a few more.
    EXPECT_GE(ticks, 3);
    // Ending the owner thread stops the timer and clears its window handle.
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(timer->WindowHandle(), 0u);
}

TEST_F(MPacetickTest, ARunningTimerRestartsElapsedWhenTheRealClockWraps)
{
    constexpr int32_t MillisecondsBeforeWrap = 150;
    MillisecondClock::setOffset(0);
    // The first call clears any offset, so now() here is the raw reading R. The offset INT32_MAX −
    // 150 − R then puts the clock 150 ms below the wrap.
    MillisecondClock::setOffset(int64_t(INT32_MAX - MillisecondsBeforeWrap) - MillisecondClock::now());
    std::vector<double> elapsed;
    std::vector<int32_t> clock;
    // The empty handler is only a placeholder; the second connection records Elapsed and the clock
    // on each tick.
    auto timer = makeTimer(1, [&] {});
    QObject::connect(timer.get(), &CPacetick::OneMillisecond, [&] {
        elapsed.push_back(timer->SecondsElapsed());
        clock.push_back(MillisecondClock::now());
    });
    // Starts Elapsed from the shifted clock, so it grows toward about 0.15 s before the wrap.
    timer->Reset();
    timer->setEnabled(true);
    // The reading ten samples back is negative, so at least ten readings were taken after the
    // wrap.
    const bool wrapped = runUntil([&] { return clock.size() > 10 && clock[clock.size() - 10] < 0; });
    timer->setEnabled(false);
    // The offset is restored before the assertions, so a failure does not leave the shift for
    // later tests.
    MillisecondClock::setOffset(0);

    ASSERT_TRUE(wrapped);
    // Before the wrap Elapsed grew to about 0.15 s; after it, it started again
    // from 0 and counts the few milliseconds since.
    EXPECT_GT(*std::max_element(elapsed.begin(), elapsed.end()), 0.1);
    EXPECT_LT(elapsed.back(), 0.1);
    EXPECT_LT(elapsed.back(), *std::max_element(elapsed.begin(), elapsed.end()));
}

}  // namespace
}  // namespace tagwell
