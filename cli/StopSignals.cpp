/*
 * Blocks SIGINT and SIGTERM and takes them synchronously with sigwait on a thread of its own,
 * counting each and passing its number to the handler. The destructor wakes that thread, joins it
 * and restores the earlier mask.
 */
#include "cli/StopSignals.h"

#include <pthread.h>

namespace tagwell::cli {

StopSignals::StopSignals(std::function<void(int)> handler) : m_handler(std::move(handler))
{
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    m_thread = std::thread([this] { wait(); });
}

StopSignals::~StopSignals()
{
    m_stopping = true;
    // Wakes the waiting thread with a signal only it takes.
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void StopSignals::wait()
{
    for (;;) {
        int signal = 0;
        if (sigwait(&m_set, &signal) != 0)
            continue;
        // m_stopping is set before the destructor's own SIGTERM, so that signal ends the loop
        // without being counted or handled.
        if (m_stopping)
            return;
        ++m_received;
        if (m_handler)
            m_handler(signal);
    }
}

}  // namespace tagwell::cli
