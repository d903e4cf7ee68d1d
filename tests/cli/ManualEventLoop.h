#pragma once

#include <atomic>
#include <chrono>

#include "cli/EventLoop.h"
#include "platform/ManualDispatcher.h"

namespace tagwell::test {

// The loop of a command under test: a manual dispatcher whose virtual clock
// moves one millisecond at a time while the command runs, so that timers,
// update rates and time limits play out without anything sleeping. A run
// without a quit ends after MaximumRun of virtual time.
class ManualEventLoop : public cli::EventLoop {
public:
    static constexpr std::chrono::milliseconds MaximumRun{std::chrono::hours(1)};
    static constexpr std::chrono::milliseconds Step{1};

    Dispatcher& dispatcher() override { return clock; }
    void runFor(std::chrono::milliseconds duration) override { runUntil(clock.now() + duration); }
    void run() override { runUntil(clock.now() + MaximumRun); }
    void quit() override { m_quit = true; }

    ManualDispatcher clock;

private:
    void runUntil(std::chrono::milliseconds end)
    {
        for (;;) {
            if (m_quit.exchange(false))
                return;
            clock.runPending();
            if (m_quit.exchange(false) || clock.now() >= end)
                return;
            clock.advance(Step);
        }
    }

    std::atomic<bool> m_quit = false;
};

}  // namespace tagwell::test
