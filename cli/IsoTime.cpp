/*
 * Converts between automation dates, which hold local wall-clock time, and ISO 8601 text. A date
 * is first laid on a straight millisecond line from the automation epoch. It is then shifted to
 * UTC by an offset cached per quarter hour and split into civil fields through OleDate, and
 * append() reuses the text of the last date it wrote. parse() reads the fields with a small cursor
 * and checks them, builds a wall-clock date and, when a zone is given, moves it through UTC back
 * to local time.
 */
#include "cli/IsoTime.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "platform/OleDate.h"

namespace tagwell::cli {

namespace {

constexpr int64_t MillisecondsPerDay = 86'400'000;
constexpr int64_t MillisecondsPerMinute = 60'000;
// Zones change their offset on whole quarter hours at most.
constexpr int64_t OffsetWindow = 15 * MillisecondsPerMinute;
constexpr int64_t UnixEpochDay = 25'569;  // 1970-01-01 as an automation date

// Divides rounding toward minus infinity, so floorDiv(-1, 900000) is -1 and not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Milliseconds from 1899-12-30 on a straight line, as the platform counts them.
int64_t linearMilliseconds(double ole)
{
    // Automation dates before the epoch count the day backward but the time of day forward, so
    // -1.25 is 1899-12-29 06:00. trunc gives -1 and the fraction 0.25 is added back, and the
    // result, -0.75 days or -64,800,000 ms, is that moment on the straight line.
    const double day = std::trunc(ole);
    return std::llround((day + std::fabs(ole - day)) * MillisecondsPerDay);
}

double oleFromLinear(int64_t ms)
{
    const int64_t day = floorDiv(ms, MillisecondsPerDay);
    const double fraction = double(ms - day * MillisecondsPerDay) / MillisecondsPerDay;
    // This reverses linearMilliseconds: -64,800,000 floors to day -1 with fraction 0.25, and a
    // negative day subtracts its fraction, giving -1.25 again.
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

void appendDigits(std::string& out, int value, int digits)
{
    char buffer[8];
    // Fills the digits from the right, so value must be non-negative and have no more than digits
    // digits; 7 with three digits gives "007".
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, size_t(digits));
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : Days[m - 1];
}

// A cursor over the text being read.
struct Reader {
    const std::string& text;
    size_t pos = 0;

    bool atEnd() const { return pos == text.size(); }
    bool take(char c)
    {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool digits(size_t count, int& out)
    {
        if (pos + count > text.size())
            return false;
        out = 0;
        for (size_t i = 0; i < count; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        pos += count;
        return true;
    }
};

}  // namespace

int64_t IsoTime::utcMilliseconds(int64_t local)
{
    // The initial window, from 1 to 0, contains nothing, so the first call always looks up the
    // offset. The offset, local minus UTC, then serves every local time in the same quarter hour;
    // one hour east of Greenwich it is 3,600,000.
    if (local < m_windowStart || local >= m_windowEnd) {
        // Adding the epoch's days puts the UTC moment on the same straight line as the local one.
        const int64_t utcMs = OleDate::toUnixMilliseconds(oleFromLinear(local)) + UnixEpochDay * MillisecondsPerDay;
        m_offset = local - utcMs;
        m_windowStart = floorDiv(local, OffsetWindow) * OffsetWindow;
        m_windowEnd = m_windowStart + OffsetWindow;
    }
    return local - m_offset;
}

void IsoTime::append(double oleDate, std::string& out)
{
    if (oleDate == m_lastDate) {
        out += m_lastText;
        return;
    }
    const int64_t utc = utcMilliseconds(linearMilliseconds(oleDate));
    const OleDate::Civil c = OleDate::toCivil(oleFromLinear(utc));
    m_lastText.clear();
    if (c.year < 0 || c.year > 9999) {
        m_lastText += std::to_string(c.year);
    } else {
        appendDigits(m_lastText, c.year, 4);
    }
    m_lastText += '-';
    appendDigits(m_lastText, c.month, 2);
    m_lastText += '-';
    appendDigits(m_lastText, c.day, 2);
    m_lastText += 'T';
    appendDigits(m_lastText, c.hour, 2);
    m_lastText += ':';
    appendDigits(m_lastText, c.minute, 2);
    m_lastText += ':';
    appendDigits(m_lastText, c.second, 2);
    m_lastText += '.';
    appendDigits(m_lastText, c.millisecond, 3);
    m_lastText += 'Z';
    m_lastDate = oleDate;
    out += m_lastText;
}

int64_t IsoTime::unixMilliseconds(double oleDate)
{
    return utcMilliseconds(linearMilliseconds(oleDate)) - UnixEpochDay * MillisecondsPerDay;
}

std::string IsoTime::text(double oleDate)
{
    std::string out;
    append(oleDate, out);
    return out;
}

std::optional<double> IsoTime::parse(const std::string& text)
{
    Reader r{text};
    OleDate::Civil c;
    if (!r.digits(4, c.year) || !r.take('-') || !r.digits(2, c.month) || !r.take('-') ||
        !r.digits(2, c.day))
        return std::nullopt;
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month))
        return std::nullopt;
    std::optional<int64_t> zoneOffset;  // minutes east of UTC, when a zone is given
    if (!r.atEnd()) {
        if (!r.take('T') && !r.take(' '))
            return std::nullopt;
        if (!r.digits(2, c.hour) || !r.take(':') || !r.digits(2, c.minute))
            return std::nullopt;
        if (r.take(':')) {
            if (!r.digits(2, c.second))
                return std::nullopt;
            if (r.take('.')) {
                // Milliseconds from up to nine digits of fraction.
                int digit = 0;
                int place = 100;
                size_t count = 0;
                // Each digit of the fraction weighs a tenth of the one before it, so ".5" gives
                // 500 ms and ".123456" gives 123 because place reaches 0 after the third digit. A
                // tenth digit is left unread and fails the end check.
                while (count < 9 && r.digits(1, digit)) {
                    c.millisecond += digit * place;
                    place /= 10;
                    ++count;
                }
                if (count == 0)
                    return std::nullopt;
            }
        }
        if (c.hour > 23 || c.minute > 59 || c.second > 59)
            return std::nullopt;
        // A zone is read only after a time, so "2026-01-05Z" is refused; the colon inside the
        // offset is optional.
        if (r.take('Z')) {
            zoneOffset = 0;
        } else if (r.pos < text.size() && (text[r.pos] == '+' || text[r.pos] == '-')) {
            const int sign = text[r.pos++] == '-' ? -1 : 1;
            int hours = 0, minutes = 0;
            if (!r.digits(2, hours))
                return std::nullopt;
            r.take(':');
            if (!r.digits(2, minutes) || hours > 23 || minutes > 59)
                return std::nullopt;
            zoneOffset = sign * (hours * 60 + minutes);
        }
    }
    if (!r.atEnd())
        return std::nullopt;
    const double wallClock = OleDate::fromCivil(c);
    if (!zoneOffset)
        return wallClock;
    // The civil time is in the given zone: move it to UTC, then to local time.
    const int64_t utcMs = linearMilliseconds(wallClock) - *zoneOffset * MillisecondsPerMinute -
                          UnixEpochDay * MillisecondsPerDay;
    // For "2026-01-05T08:00+01:00" the offset is 60 minutes, so 3,600,000 ms are taken off to
    // reach 07:00 UTC.
    return OleDate::fromUnixMilliseconds(utcMs);
}

}  // namespace tagwell::cli
