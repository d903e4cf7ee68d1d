/*
 * Checks OleDate, which holds a moment as a double counting days from 1899-12-30, with the time of
 * day as the fraction. The tests cover conversion to and from civil fields, text output and
 * parsing, and conversion to and from system_clock time points through the local time zone. The
 * last test changes the process time zone and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/OleDate.h"

using namespace tagwell;

TEST(OleDate, CountsDaysFromTheEndOf1899)
{
    struct Case { OleDate::Civil civil; double ole; };
    // 1900-01-01 is two days after the epoch, giving 2.0, and 18:00 is three quarters of a day.
    // For -1.25, the integer part -1 picks 1899-12-29 and the .25 adds six hours forward from its
    // midnight.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0}, 2.0},
        {{1899, 12, 31, 12, 0, 0}, 1.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},  // the fraction counts forwards before the epoch
        {{2000, 2, 29, 18, 0, 0}, 36585.75},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(OleDate::fromCivil(c.civil), c.ole);
        EXPECT_EQ(OleDate::toCivil(c.ole), c.civil);
    }
}

TEST(OleDate, TextShowsOnlyThePartsThatAreSet)
{
    EXPECT_EQ(OleDate::toText(OleDate::fromCivil({2026, 3, 4, 5, 6, 7})), "2026-03-04 05:06:07");
    EXPECT_EQ(OleDate::toText(OleDate::fromCivil({2026, 3, 4, 0, 0, 0})), "2026-03-04");
    // 0.75 falls on day zero, so only a time is set and the text has no date.
    EXPECT_EQ(OleDate::toText(0.75), "18:00:00");
    for (const char* text : {"2026-03-04 05:06:07", "2026-03-04", "18:00:00"})
        EXPECT_EQ(OleDate::toText(*OleDate::parse(text)), text);
    // Month 13, text that is no date, and words after a valid date are each refused as a whole.
    EXPECT_FALSE(OleDate::parse("2026-13-01"));
    EXPECT_FALSE(OleDate::parse("yesterday"));
    EXPECT_FALSE(OleDate::parse("2026-03-04 05:06:07 trailing"));
}

TEST(OleDate, RoundTripsThroughTheSystemClockToTheMillisecond)
{
    using namespace std::chrono;
    // The time point is cut to whole milliseconds first, so at most one millisecond may be lost to
    // the double.
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto back = OleDate::toTimePoint(OleDate::fromTimePoint(now));
    EXPECT_LE(std::abs(duration_cast<milliseconds>(back - now).count()), 1);
}

TEST(OleDate, WallClockTimesTurnIntoTheRightMomentAroundOffsetChanges)
{
    using namespace std::chrono;
    const char* old = std::getenv("TZ");
    const std::string previous = old ? old : "";
    // tzset makes the C library's local-time functions take up the new TZ value. The same call
    // follows the restore at the end.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // changes at 01:00 UTC
    tzset();
    // The wall times lie on both sides of the year's two offset changes. Each must also come back
    // unchanged from the moment it names.
    const struct {
        OleDate::Civil local;
        int64_t utcSeconds;  // since 1970
    } cases[] = {
        {{2026, 10, 25, 1, 59, 59, 0}, 1792886399},  // last summer second: 2026-10-24 23:59:59 UTC
        {{2026, 10, 25, 3, 15, 0, 0}, 1792894500},   // winter again: 02:15 UTC
        {{2026, 3, 29, 4, 0, 0, 0}, 1774749600},     // first summer hours: 02:00 UTC
        {{2026, 1, 5, 8, 0, 0, 0}, 1767596400},      // winter: 07:00 UTC
    };
    for (const auto& c : cases) {
        const auto moment = OleDate::toTimePoint(OleDate::fromCivil(c.local));
        EXPECT_EQ(duration_cast<seconds>(moment.time_since_epoch()).count(), c.utcSeconds)
            << c.local.month << "-" << c.local.day << " " << c.local.hour;
        EXPECT_EQ(OleDate::toCivil(OleDate::fromTimePoint(moment)), c.local);
    }
    // Restoring always runs, because failed EXPECTs do not leave the test. A TZ that was unset
    // before is unset again rather than set to an empty string.
    if (old)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
