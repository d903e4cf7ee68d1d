/*
 * Keeps one terminal status line current: show works out a rate from the previous call's rows and
 * time, then rewrites the line in place with text, and finish moves past the line once something
 * was shown.
 */
#include "cli/ProgressLine.h"

namespace tagwell::cli {

namespace {
// The carriage return goes back to the start of the line and the erase removes the old text, so a
// shorter new text leaves no tail behind.
constexpr const char* RewriteLine = "\r\x1b[K";
}

std::string ProgressLine::text(uint64_t rows, uint64_t rate, int32_t connected, int32_t servers)
{
    return std::to_string(rows) + " rows, " + std::to_string(rate) + " rows/s, " + std::to_string(connected) +
           " of " + std::to_string(servers) + (servers == 1 ? " server" : " servers") + " connected";
}

void ProgressLine::show(uint64_t rows, int32_t connected, int32_t servers, std::chrono::milliseconds now)
{
    if (!m_enabled)
        return;
    uint64_t rate = 0;
    // The rate is 0 on the first call, while m_lastTime is still -1, and when the clock has not
    // moved. For example, 1000 rows and then 3000 rows taken 2000 ms apart give 2000 * 1000 / 2000
    // = 1000 rows/s.
    if (m_lastTime.count() >= 0 && now > m_lastTime)
        rate = (rows - m_lastRows) * 1000 / uint64_t((now - m_lastTime).count());
    m_lastRows = rows;
    m_lastTime = now;
    m_out << RewriteLine << text(rows, rate, connected, servers);
    m_out.flush();
    m_shown = true;
}

void ProgressLine::finish()
{
    if (m_enabled && m_shown) {
        m_out << '\n';
        m_out.flush();
    }
    // This is reset even when the line is disabled, so a second finish prints no extra newline.
    m_shown = false;
}

}  // namespace tagwell::cli
