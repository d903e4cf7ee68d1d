#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tagwell::cli {

// ISO 8601 texts of automation dates, which hold local wall-clock time.
//
// Writing gives UTC with milliseconds, "2026-01-05T07:00:00.000Z" for
// 2026-01-05 08:00 in a zone one hour east of Greenwich. A writer keeps the
// zone offset of the last quarter hour it converted and the last text it
// wrote, so that a stream of nearby times (every row of a collection tick)
// costs a few arithmetic steps each instead of a time-zone lookup.
//
// Reading accepts "YYYY-MM-DD", "YYYY-MM-DDThh:mm", "...:ss" and "...:ss.fff"
// (a blank may stand for the T), followed by "Z", "+hh:mm", "-hh:mm", "+hhmm"
// or nothing; without a zone the time is local.
class IsoTime {
public:
    // Appends the text of an automation date to out.
    void append(double oleDate, std::string& out);
    std::string text(double oleDate);
    // The moment of an automation date in milliseconds since 1970-01-01 UTC.
    int64_t unixMilliseconds(double oleDate);

    // The automation date of a text, or nothing when it is not one of the
    // forms above or names no real moment (month 13, February 30, ...).
    static std::optional<double> parse(const std::string& text);

private:
    int64_t utcMilliseconds(int64_t localMilliseconds);

    int64_t m_windowStart = 1;
    int64_t m_windowEnd = 0;
    int64_t m_offset = 0;
    double m_lastDate = -1;
    std::string m_lastText;
};

}  // namespace tagwell::cli
