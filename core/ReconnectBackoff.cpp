/*
 * Computes doubling reconnect waits, each spread by a replaceable random source.
 */
#include "core/ReconnectBackoff.h"

#include <algorithm>

namespace tagwell {

ReconnectBackoff::ReconnectBackoff() : m_engine(std::random_device{}()) { setJitterSource({}); }

void ReconnectBackoff::setJitterSource(JitterSource source)
{
    if (source) {
        m_jitter = std::move(source);
        return;
    }
    m_jitter = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); };
}

std::chrono::milliseconds ReconnectBackoff::nextDelay()
{
    const double draw = std::clamp(m_jitter(), 0.0, 1.0);
    // A draw of 0 gives a factor of 0.8, a draw of 0.5 gives 1.0 and a draw of 1 gives 1.2; with a
    // 500 ms base, a draw of 1 waits 600 ms and the base becomes 1000.
    const double factor = 1.0 + JitterSpan * (2.0 * draw - 1.0);
    const auto spread = std::chrono::milliseconds(int64_t(double(m_base.count()) * factor));
    m_base = std::min(m_base * 2, MaximumDelay);
    // The clamp keeps every spread wait between 1 ms and 30 s.
    return std::clamp(spread, std::chrono::milliseconds(1), MaximumDelay);
}

}  // namespace tagwell
