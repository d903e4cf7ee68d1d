#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Dispatcher.h"

namespace tagwell {

// A dispatcher on the real clocks for programs without a Qt event loop: the
// owner thread calls run() or runFor() and meanwhile runs posted tasks and
// due timers, sleeping in between. A timer that fell behind fires once and
// continues on its next multiple of the interval.
//
// quit() may be called from any thread: the run in progress returns once the
// task or timer it is running ends; called while no run is in progress, it
// makes the next run return at once. Each quit() ends one run.
class LoopDispatcher : public Dispatcher {
public:
    LoopDispatcher();

    void post(Task task) override;
    TimerId startTimer(std::chrono::milliseconds interval, Task task) override;
    void stopTimer(TimerId id) override;
    std::chrono::milliseconds now() const override;
    double currentDate() const override;

    // Runs tasks and timers for the given time, or until quit().
    void runFor(std::chrono::milliseconds duration);
    // Runs tasks and timers until quit().
    void run();
    void quit();
    // Runs the tasks posted so far (and the tasks they post), without waiting.
    void runPending();

private:
    struct Timer {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds due;
        Task task;
    };
    bool runDueTimer();
    std::chrono::milliseconds nextDeadline(std::chrono::milliseconds limit) const;
    void runUntil(std::chrono::milliseconds end);
    // True once, for the run that a quit() ends.
    bool takeQuit();

    std::chrono::steady_clock::time_point m_epoch;
    // The zone offset of the last quarter hour currentDate() was asked in,
    // so that a stream of calls costs no time-zone lookup each.
    mutable std::mutex m_dateMutex;
    mutable int64_t m_offsetFrom = 1;
    mutable int64_t m_offsetUntil = 0;
    mutable int64_t m_offset = 0;
    TimerId m_lastId = 0;
    std::map<TimerId, Timer> m_timers;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<Task> m_tasks;
    std::atomic<bool> m_quit = false;
};

}  // namespace tagwell
