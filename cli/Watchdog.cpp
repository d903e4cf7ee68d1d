/*
 * Runs one timer thread that is started on the first arm and watches the current deadline. arm and
 * disarm change the shared state under m_mutex and wake the thread; the thread waits on m_changed
 * until the deadline or a change, and calls the expiry when an armed phase outlives the limit. The
 * destructor sets m_stopping and joins the thread.
 */
#include "cli/Watchdog.h"

#include <unistd.h>

#include <cstdio>

#include "cli/ExitStatus.h"

namespace tagwell::cli {

Watchdog::Watchdog(std::chrono::milliseconds limit, Expiry expiry)
    : m_limit(limit), m_expiry(std::move(expiry))
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so the thread cannot check m_stopping and then sleep past the notify.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Watchdog::arm(const std::string& phase)
{
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_phase = phase;
        // Each arm gives the new phase the full limit counted from now.
        m_deadline = std::chrono::steady_clock::now() + m_limit;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { watch(); });
    }
    m_changed.notify_all();
}

void Watchdog::disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    m_changed.notify_all();
}

void Watchdog::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_changed.wait(lock);
            continue;
        }
        // A wake-up from a re-arm or a spurious one leaves the loop to wait again on the current
        // deadline; only a timeout that finds the watchdog still armed and past its deadline
        // fires.
        if (m_changed.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
            std::chrono::steady_clock::now() >= m_deadline) {
            // Cleared first so each arming fires at most once, and the lock is released during the
            // expiry so arm and disarm never wait behind it.
            m_armed = false;
            const std::string phase = m_phase;
            lock.unlock();
            m_expiry(phase, m_limit);
            lock.lock();
        }
    }
}

std::string Watchdog::seconds(std::chrono::milliseconds limit)
{
    char buffer[32];
    // %g drops needless digits: 10000 ms gives "10 s", 2500 ms "2.5 s".
    std::snprintf(buffer, sizeof buffer, "%g s", double(limit.count()) / 1000.0);
    return buffer;
}

void Watchdog::exitWithNoConnection(const std::string& phase, std::chrono::milliseconds limit)
{
    const std::string text = "tagwell: " + phase + ": no answer within " + seconds(limit) + "\n";
    // Only what is safe while the owner thread is stuck inside a call.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(code(ExitStatus::NoConnection));
}

}  // namespace tagwell::cli
