#pragma once

#include <chrono>
#include <functional>
#include <random>

namespace tagwell {

// The waits between reconnect attempts: 0.5 s, doubling after every failed
// attempt up to 30 s, each spread by up to a fifth either way so that many
// clients of one restarted server do not all come back in the same instant.
// The spread never takes a wait above the maximum.
class ReconnectBackoff {
public:
    static constexpr std::chrono::milliseconds InitialDelay{500};
    static constexpr std::chrono::milliseconds MaximumDelay{30000};
    static constexpr double JitterSpan = 0.2;

    // A source of numbers in [0, 1); 0.5 means no spread.
    using JitterSource = std::function<double()>;

    ReconnectBackoff();

    // The wait before the next attempt; every call doubles the base.
    std::chrono::milliseconds nextDelay();
    // Back to the initial wait (after a successful reconnect).
    void reset() { m_base = InitialDelay; }
    // Replaces the random source; an empty one restores it.
    void setJitterSource(JitterSource source);

private:
    std::chrono::milliseconds m_base = InitialDelay;
    JitterSource m_jitter;
    std::mt19937 m_engine;
};

}  // namespace tagwell
