/*
 * Checks how MillisecondClock folds a 64-bit millisecond count into a signed 32-bit value that
 * wraps modulo 2^32, including negative input, and how setOffset moves the reading of now().
 */
#include <climits>

#include <gtest/gtest.h>

#include "timer/MillisecondClock.h"

namespace tagwell {
namespace {

// One folding case: a name for the generated test, the input milliseconds and the expected 32-bit
// count.
struct Folding {
    const char* name;
    int64_t milliseconds;
    int32_t count;
};

// Makes failure messages show the input milliseconds instead of raw bytes.
void PrintTo(const Folding& c, std::ostream* os) { *os << c.milliseconds << " ms"; }

class MillisecondClockTest : public ::testing::TestWithParam<Folding> {};

TEST_P(MillisecondClockTest, FoldsMonotonicMillisecondsIntoTheWrappingSignedCount)
{
    EXPECT_EQ(MillisecondClock::wrap(GetParam().milliseconds), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Values, MillisecondClockTest,
                         ::testing::Values(Folding{"Zero", 0, 0}, Folding{"LargestPositive", INT32_MAX, INT32_MAX},
                                           Folding{"FirstWrapped", int64_t(INT32_MAX) + 1, INT32_MIN},
                                           Folding{"FifthWrapped", int64_t(INT32_MAX) + 5, INT32_MIN + 4},
                                           Folding{"FullTurnAndSeven", (int64_t(1) << 32) + 7, 7},
                                           Folding{"MinusOne", -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MillisecondClockOffsetTest, AnOffsetMovesTheCountByThatManyMillisecondsModulo2To32)
{
    const int32_t plain = MillisecondClock::now();
    MillisecondClock::setOffset(int64_t(1) << 31);
    const int32_t shifted = MillisecondClock::now();
    // The offset is cleared before asserting, so a failure leaves the clock unshifted for later
    // tests.
    MillisecondClock::setOffset(0);
    // Half the range away, plus whatever passed between the two readings
    // (generous: the machine may be busy).
    const uint32_t beyondTheOffset = uint32_t(shifted) - uint32_t(plain) - (uint32_t(1) << 31);
    EXPECT_LT(beyondTheOffset, 60'000u);
}

}  // namespace
}  // namespace tagwell
