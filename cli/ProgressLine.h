#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tagwell::cli {

// The line a collection keeps up to date on a terminal: rows written, their
// rate over the last update, and the servers connected. It rewrites itself
// in place (carriage return, erase to the end of the line); a disabled line
// prints nothing, for output that is not a terminal.
class ProgressLine {
public:
    ProgressLine(std::ostream& out, bool enabled) : m_out(out), m_enabled(enabled) {}

    bool enabled() const { return m_enabled; }
    void show(uint64_t rows, int32_t connected, int32_t servers, std::chrono::milliseconds now);
    // Leaves the last state on its own line.
    void finish();

    // "1234567 rows, 100000 rows/s, 2 of 3 servers connected"
    static std::string text(uint64_t rows, uint64_t rate, int32_t connected, int32_t servers);

private:
    std::ostream& m_out;
    bool m_enabled;
    bool m_shown = false;
    uint64_t m_lastRows = 0;
    std::chrono::milliseconds m_lastTime{-1};
};

}  // namespace tagwell::cli
