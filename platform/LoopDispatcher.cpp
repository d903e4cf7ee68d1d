/*
 * Runs a single-threaded loop over a mutex-guarded queue of posted tasks and an ordered map of
 * timers, timed on a steady clock that starts at construction. runUntil repeatedly drains the
 * queue, fires due timers one at a time (draining the queue after each), then sleeps on a
 * condition variable until the nearest deadline, a post or a quit. post and quit are the entry
 * points that lock before changing state; the timer map is used without a lock. currentDate guards
 * its zone-offset cache with a mutex of its own.
 */
#include "platform/LoopDispatcher.h"

#include <algorithm>
#include <cmath>

#include "platform/OleDate.h"

namespace tagwell {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds LongestWait{60'000};
}  // namespace

LoopDispatcher::LoopDispatcher() : m_epoch(std::chrono::steady_clock::now()) {}

void LoopDispatcher::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

Dispatcher::TimerId LoopDispatcher::startTimer(milliseconds interval, Task task)
{
    // A zero or negative interval becomes 1 ms; otherwise the catch-up division in runDueTimer
    // would divide by zero and the timer would stay due.
    interval = std::max(interval, milliseconds(1));
    // Ids start at 1, and each call takes the next one.
    const TimerId id = ++m_lastId;
    m_timers.emplace(id, Timer{interval, now() + interval, std::move(task)});
    return id;
}

void LoopDispatcher::stopTimer(TimerId id) { m_timers.erase(id); }

milliseconds LoopDispatcher::now() const
{
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_epoch);
}

double LoopDispatcher::currentDate() const
{
    using namespace std::chrono;
    constexpr int64_t MillisecondsPerDay = 86'400'000;
    constexpr int64_t UnixEpochDay = 25'569;  // 1970-01-01 as an automation date
    constexpr int64_t OffsetWindow = 15 * 60'000;  // zones change offset on quarter hours at most
    const auto moment = time_point_cast<milliseconds>(system_clock::now());
    const int64_t utc = moment.time_since_epoch().count();
    int64_t offset = 0;
    {
        std::lock_guard lock(m_dateMutex);
        // The initial window from 1 to 0 contains no time, so the first call always looks the
        // offset up.
        if (utc < m_offsetFrom || utc >= m_offsetUntil) {
            const double local = OleDate::fromTimePoint(moment);
            // The offset is local wall-clock milliseconds minus UTC milliseconds, recovered from
            // the automation date that OleDate computes for the same moment.
            m_offset = std::llround((local - double(UnixEpochDay)) * double(MillisecondsPerDay)) - utc;
            // This floors to the quarter hour even before 1970: utc -1 gives ((-1 % 900000) +
            // 900000) % 900000 = 899999, so the window starts at -900000.
            m_offsetFrom = utc - ((utc % OffsetWindow) + OffsetWindow) % OffsetWindow;
            m_offsetUntil = m_offsetFrom + OffsetWindow;
        }
        offset = m_offset;
    }
    // As OleDate counts: whole days, then the milliseconds of the day.
    const int64_t linear = utc + offset + UnixEpochDay * MillisecondsPerDay;
    const int64_t day = linear / MillisecondsPerDay;
    return double(day) + double(linear - day * MillisecondsPerDay) / double(MillisecondsPerDay);
}

void LoopDispatcher::runPending()
{
    for (;;) {
        std::vector<Task> batch;
        {
            std::lock_guard lock(m_mutex);
            // Swapping out the whole queue under the lock lets the tasks run unlocked and post
            // more, which the next pass of the loop picks up.
            batch.swap(m_tasks);
        }
        if (batch.empty())
            return;
        for (Task& task : batch)
            task();
    }
}

bool LoopDispatcher::runDueTimer()
{
    const milliseconds current = now();
    for (auto& [id, timer] : m_timers) {
        if (timer.due > current)
            continue;
        // Next deadline: the first multiple of the interval after now.
        const auto missed = (current - timer.due) / timer.interval;
        // With interval 100, due 1000 and now 1250, missed is 2 and the next due is 1300; the
        // skipped 1100 and 1200 do not fire.
        timer.due += timer.interval * (missed + 1);
        // The task is copied first because it may stop its own timer, which erases the map entry
        // holding it.
        Task task = timer.task;
        task();
        // Returning after one timer matters because the task may have added or erased timers,
        // which invalidates this loop's iteration.
        return true;
    }
    return false;
}

milliseconds LoopDispatcher::nextDeadline(milliseconds limit) const
{
    milliseconds next = limit;
    for (const auto& [id, timer] : m_timers)
        next = std::min(next, timer.due);
    return next;
}

void LoopDispatcher::quit()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_posted.notify_one();
}

bool LoopDispatcher::takeQuit() { return m_quit.exchange(false); }

void LoopDispatcher::runFor(milliseconds duration)
{
    const milliseconds start = now();
    // Saturates instead of overflowing for durations of "forever".
    const milliseconds end = duration > milliseconds::max() - start ? milliseconds::max()
                                                                     : start + duration;
    runUntil(end);
}

void LoopDispatcher::run() { runUntil(milliseconds::max()); }

void LoopDispatcher::runUntil(milliseconds end)
{
    for (;;) {
        if (takeQuit())
            return;
        runPending();
        // m_quit is read here without being consumed, so a quit stops further timers; takeQuit
        // below then ends the run.
        while (!m_quit && runDueTimer())
            runPending();
        if (takeQuit())
            return;
        const milliseconds current = now();
        if (current >= end)
            return;
        // Long waits are cut into slices so that the clock arithmetic of the
        // wait never overflows.
        const milliseconds wait = std::min(nextDeadline(end) - current, LongestWait);
        std::unique_lock lock(m_mutex);
        // The predicate is checked under the same mutex that post and quit hold while changing
        // state, so a notification sent just before the wait is not lost.
        m_posted.wait_for(lock, wait, [this] { return !m_tasks.empty() || m_quit; });
    }
}

}  // namespace tagwell
