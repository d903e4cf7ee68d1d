/*
 * Checks how NumberRange narrows a double. rounded<T> rounds to nearest with ties to even, and
 * gives no value when the rounded result lies outside T or the input is NaN or infinite. float32
 * gives no value outside float's finite range.
 */
#include "platform/NumberRange.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace tagwell;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct RoundingCase {
    double value;
    std::optional<int32_t> int32;
    std::optional<int16_t> int16;
};

TEST(NumberRange, RoundsHalvesToEvenAndRefusesWhatLiesOutsideTheIntegerType)
{
    // Rounding comes before the range check. 32767.5 ties up to 32768, one past the int16 maximum,
    // so int16 refuses it while int32 accepts it. -32768.5 ties to the even -32768, which int16
    // still holds.
    const RoundingCase cases[] = {
        {2.5, 2, int16_t(2)},
        {3.5, 4, int16_t(4)},
        {-2.5, -2, int16_t(-2)},
        {1000.4, 1000, int16_t(1000)},
        {32767.4, 32767, int16_t(32767)},
        {32767.5, 32768, std::nullopt},
        {-32768.5, -32768, int16_t(-32768)},
        {-32769, -32769, std::nullopt},
        {2147483647.0, 2147483647, std::nullopt},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.0, std::numeric_limits<int32_t>::min(), std::nullopt},
        {-2147483649.0, std::nullopt, std::nullopt},
        {1e300, std::nullopt, std::nullopt},
        {Infinity, std::nullopt, std::nullopt},
        {-Infinity, std::nullopt, std::nullopt},
        {NaN, std::nullopt, std::nullopt},
    };
    for (const RoundingCase& c : cases) {
        EXPECT_EQ(NumberRange::rounded<int32_t>(c.value), c.int32) << c.value;
        EXPECT_EQ(NumberRange::rounded<int16_t>(c.value), c.int16) << c.value;
    }
}

TEST(NumberRange, TheLargestValuesOfSixtyFourBitsAreRefusedNotWrapped)
{
    // 9223372036854775808.0 is two to the 63, one past the int64 maximum yet exact as a double, so
    // it is refused; its negative is exactly the minimum and is kept.
    EXPECT_EQ(NumberRange::rounded<int64_t>(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(NumberRange::rounded<int64_t>(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    // -0.4 rounds to zero, which an unsigned type holds, while -1.0 stays negative.
    EXPECT_EQ(NumberRange::rounded<uint32_t>(-0.4), 0u);
    EXPECT_EQ(NumberRange::rounded<uint32_t>(-1.0), std::nullopt);
    EXPECT_EQ(NumberRange::rounded<uint32_t>(4294967295.0), 4294967295u);
    EXPECT_EQ(NumberRange::rounded<uint32_t>(4294967296.0), std::nullopt);
}

TEST(NumberRange, AFloatKeepsWhatItsRangeHolds)
{
    EXPECT_EQ(NumberRange::float32(2.5), 2.5f);
    EXPECT_EQ(NumberRange::float32(-3.0e38), -3.0e38f);
    EXPECT_EQ(NumberRange::float32(double(std::numeric_limits<float>::max())), std::numeric_limits<float>::max());
    // Finite as a double but beyond float's largest value.
    EXPECT_EQ(NumberRange::float32(3.5e38), std::nullopt);
    EXPECT_EQ(NumberRange::float32(-Infinity), std::nullopt);
    EXPECT_EQ(NumberRange::float32(NaN), std::nullopt);
}

}  // namespace
