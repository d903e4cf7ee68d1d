#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tagwell::cli {

// Bounds the time a command waits on a server inside one call: connecting,
// reading, writing, browsing. Calls of the automation interface are
// synchronous and a backend may wait long for a peer that does not answer;
// the watchdog, armed around such a phase, ends the program with "could not
// connect" when the phase outlives the limit.
//
//   Watchdog watchdog(10s);
//   {
//       Watchdog::Guard guard(watchdog, "connecting to opc.tcp://plc:4840");
//       session.connect(...);   // 10 s later, if still here: the expiry runs
//   }
//
// The expiry runs on the watchdog's own thread; the default one writes
// "tagwell: <phase>: no answer within 10 s" to standard error and ends the
// process at once with exit status 3.
class Watchdog {
public:
    using Expiry = std::function<void(const std::string& phase, std::chrono::milliseconds limit)>;

    explicit Watchdog(std::chrono::milliseconds limit, Expiry expiry = exitWithNoConnection);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    std::chrono::milliseconds limit() const { return m_limit; }

    void arm(const std::string& phase);
    void disarm();

    class Guard {
    public:
        Guard(Watchdog& watchdog, const std::string& phase) : m_watchdog(watchdog) { watchdog.arm(phase); }
        ~Guard() { m_watchdog.disarm(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Watchdog& m_watchdog;
    };

    static void exitWithNoConnection(const std::string& phase, std::chrono::milliseconds limit);
    // "10 s", "2.5 s".
    static std::string seconds(std::chrono::milliseconds limit);

private:
    void watch();

    std::chrono::milliseconds m_limit;
    Expiry m_expiry;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_phase;
    std::thread m_thread;
};

}  // namespace tagwell::cli
