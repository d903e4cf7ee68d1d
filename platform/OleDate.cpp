/*
 * Converts automation dates by way of a straight line of milliseconds counted from 1899-12-30.
 * linearMilliseconds and oleFromLinear map between a double and that line, and the civil-date
 * helpers map whole days to year, month and day. Local time enters only through utcOffsetAt, which
 * asks the C library for the zone's offset at a UTC moment. Text goes through toCivil and
 * fromCivil in the fixed forms that toText writes.
 */
#include "platform/OleDate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tagwell {

namespace {

constexpr int64_t MillisecondsPerDay = 86'400'000;
constexpr int64_t EpochToUnixDays = 25'569;  // 1899-12-30 to 1970-01-01

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of a year. For 1970-01-01: y is 1969,
    // era 4, yoe 369, doy 306 and doe 135080, giving 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division places negative years in the right 400-year era of 146097 days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    // Shifts the count to start at 0000-03-01, undoing the subtraction in daysFromCivil.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they add one.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Milliseconds since 1899-12-30 on a straight time line.
int64_t linearMilliseconds(double ole)
{
    double day = std::trunc(ole);
    // The fraction counts forwards from midnight on either side of the epoch: -1.25 gives day -1
    // plus 0.25, which is -0.75 days or -64800000 ms.
    double fraction = std::fabs(ole - day);
    return std::llround((day + fraction) * MillisecondsPerDay);
}

double oleFromLinear(int64_t ms)
{
    // Floor division: -64800000 gives day -1 and rest 21600000.
    int64_t day = ms >= 0 ? ms / MillisecondsPerDay : -((-ms + MillisecondsPerDay - 1) / MillisecondsPerDay);
    int64_t rest = ms - day * MillisecondsPerDay;  // 0 .. one day
    double fraction = double(rest) / MillisecondsPerDay;
    // For negative days the fraction moves the value away from zero: day -1 with fraction 0.25
    // gives -1.25 again.
    return day >= 0 ? double(day) + fraction : double(day) - fraction;
}

// The local zone's offset from UTC at a moment, in milliseconds.
int64_t utcOffsetAt(int64_t utcMs)
{
    // Seconds are floored, so a moment just before 1970 asks about the second it lies in.
    const int64_t seconds = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // When the C library cannot convert the moment, the offset is taken as zero.
    if (!localtime_r(&t, &local))
        return 0;
    return int64_t(local.tm_gmtoff) * 1000;
}

}  // namespace

double OleDate::fromCivil(const Civil& c)
{
    int64_t days = daysFromCivil(c.year, unsigned(c.month), unsigned(c.day)) + EpochToUnixDays;
    // The fields are added linearly, so a value outside its usual range carries into the next
    // unit.
    int64_t ms = ((int64_t(c.hour) * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond;
    return oleFromLinear(days * MillisecondsPerDay + ms);
}

OleDate::Civil OleDate::toCivil(double ole)
{
    int64_t ms = linearMilliseconds(ole);
    int64_t day = ms >= 0 ? ms / MillisecondsPerDay : -((-ms + MillisecondsPerDay - 1) / MillisecondsPerDay);
    int64_t rest = ms - day * MillisecondsPerDay;
    Civil c;
    civilFromDays(day - EpochToUnixDays, c.year, c.month, c.day);
    // rest lies within one day, so hour comes out between 0 and 23.
    c.millisecond = int(rest % 1000);
    rest /= 1000;
    c.second = int(rest % 60);
    rest /= 60;
    c.minute = int(rest % 60);
    c.hour = int(rest / 60);
    return c;
}

double OleDate::fromTimePoint(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    return fromUnixMilliseconds(duration_cast<milliseconds>(t.time_since_epoch()).count());
}

double OleDate::fromUnixMilliseconds(int64_t utcMs)
{
    return oleFromLinear(utcMs + utcOffsetAt(utcMs) + EpochToUnixDays * MillisecondsPerDay);
}

std::chrono::system_clock::time_point OleDate::toTimePoint(double ole)
{
    using namespace std::chrono;
    return system_clock::time_point(milliseconds(toUnixMilliseconds(ole)));
}

int64_t OleDate::toUnixMilliseconds(double ole)
{
    const int64_t localMs = linearMilliseconds(ole) - EpochToUnixDays * MillisecondsPerDay;
    // The zone's offset at the wall-clock time read as UTC is a first guess;
    // in the hours after an offset change it is the wrong side's, so the
    // offset at the moment that guess gives is taken instead.
    const int64_t guess = localMs - utcOffsetAt(localMs);
    return localMs - utcOffsetAt(guess);
}

double OleDate::now() { return fromTimePoint(std::chrono::system_clock::now()); }

std::string OleDate::toText(double ole)
{
    const Civil c = toCivil(ole);
    // Milliseconds do not count here: a time of 00:00:00.500 prints as the date alone.
    const bool hasTime = c.hour || c.minute || c.second;
    // On the epoch day at midnight both flags are false, and the last branch still prints the
    // date.
    const bool hasDate = !(c.year == 1899 && c.month == 12 && c.day == 30);
    char buffer[48];
    if (hasDate && hasTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day,
                      c.hour, c.minute, c.second);
    else if (hasTime)
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", c.year, c.month, c.day);
    return buffer;
}

std::optional<double> OleDate::parse(const std::string& text)
{
    Civil c;
    int consumed = 0;
    auto matches = [&](const char* format, auto... fields) {
        // %n does not count towards sscanf's result; requiring it to reach the end of the text
        // rejects anything trailing.
        consumed = 0;
        return std::sscanf(text.c_str(), format, fields..., &consumed) == int(sizeof...(fields)) &&
               consumed == int(text.size());
    };
    bool ok = matches("%4d-%2d-%2d %2d:%2d:%2d%n", &c.year, &c.month, &c.day, &c.hour, &c.minute,
                      &c.second) ||
              (c = Civil{}, matches("%4d-%2d-%2d%n", &c.year, &c.month, &c.day)) ||
              (c = Civil{}, matches("%2d:%2d:%2d%n", &c.hour, &c.minute, &c.second));
    if (!ok || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 23 ||
        c.minute > 59 || c.second > 59 || c.hour < 0 || c.minute < 0 || c.second < 0)
        return std::nullopt;
    return fromCivil(c);
}

}  // namespace tagwell
