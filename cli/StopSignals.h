#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tagwell::cli {

// SIGINT and SIGTERM as requests to stop: while an object lives, the two
// signals are blocked in the thread that made it and in every thread started
// after, and one thread of its own waits for them and calls the handler with
// the signal's number. So a signal never interrupts a write half-way or runs
// code at an unsafe moment; the handler typically quits the event loop,
// which is safe from any thread.
//
// Make it before any other thread starts (a backend's network thread),
// or that thread may still take the signal with its default action.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> handler);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // How many signals arrived.
    int received() const { return m_received.load(); }

private:
    void wait();

    std::function<void(int)> m_handler;
    sigset_t m_set;
    sigset_t m_previous;
    std::atomic<bool> m_stopping = false;
    std::atomic<int> m_received = 0;
    std::thread m_thread;
};

}  // namespace tagwell::cli
