/*
 * Checks Variant, a value tagged with an automation type code. The tests cover type codes, arrays
 * with their element type and lower bound, conversions between kinds with ties rounded to even,
 * and the ComError numbers that failing conversions throw. A parameterised suite runs each wide
 * integer type through text and arrays without losing a digit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/ComError.h"
#include "platform/OleDate.h"
#include "platform/Variant.h"

using namespace tagwell;

namespace {

int32_t errorOf(const std::function<void()>& f)
{
    // Returns the number of the ComError the call throws, or 0 when it returns normally. Other
    // exceptions reach the test unchanged.
    try {
        f();
    } catch (const ComError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(Variant, ReportsTheTypeCodeOfEveryKind)
{
    EXPECT_EQ(Variant().type(), vtEmpty);
    EXPECT_EQ(Variant::null().type(), vtNull);
    EXPECT_EQ(Variant(true).type(), vtBool);
    EXPECT_EQ(Variant(uint8_t(3)).type(), vtUI1);
    EXPECT_EQ(Variant(int16_t(3)).type(), vtI2);
    EXPECT_EQ(Variant(int32_t(3)).type(), vtI4);
    EXPECT_EQ(Variant(3.5f).type(), vtR4);
    EXPECT_EQ(Variant(3.5).type(), vtR8);
    EXPECT_EQ(Variant::fromDate(1.5).type(), vtDate);
    EXPECT_EQ(Variant("x").type(), vtString);
    // An array's code is its element code plus vtArray, so an array of vtI2 gives 8194.
    EXPECT_EQ(Variant::array(vtI2, {Variant(int16_t(1))}).type(), 8194);
}

TEST(Variant, ArraysKeepElementTypeAndLowerBound)
{
    // The last argument sets the lower bound to 0, so the two elements span indexes 0 and 1.
    Variant v = Variant::array(vtR4, {Variant(1.5f), Variant(2.5f)}, 0);
    const VariantArray& a = v.toArray();
    EXPECT_EQ(a.elementType, vtR4);
    EXPECT_EQ(a.elements.lbound(), 0);
    EXPECT_EQ(a.elements.ubound(), 1);
    EXPECT_EQ(a.elements[1].toR4(), 2.5f);
    // Index 2 is past ubound and throws instead of reading.
    EXPECT_EQ(errorOf([&] { (void)a.elements[2]; }), errors::SubscriptOutOfRange);
}

TEST(Variant, IntegerConversionRoundsHalfToEven)
{
    struct Case { double in; int32_t out; };
    // Ties go to the even neighbour: 0.5 to 0, 2.5 to 2, -3.5 to -4. 3.49 is no tie and rounds
    // down.
    for (Case c : {Case{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {3.49, 3}, {-3.5, -4}})
        EXPECT_EQ(Variant(c.in).toI4(), c.out) << c.in;
}

TEST(Variant, ConversionsFailWithTheAutomationErrorNumbers)
{
    // 40000 is beyond the int16 range and -1 below the byte range, so both overflow. Text that is
    // no number, empty text included, is a type mismatch instead.
    EXPECT_EQ(errorOf([] { Variant(40000).toI2(); }), errors::Overflow);
    EXPECT_EQ(errorOf([] { Variant(-1).toByte(); }), errors::Overflow);
    EXPECT_EQ(errorOf([] { Variant("abc").toR8(); }), errors::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant("").toI4(); }), errors::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant::array(vtI4, {}).toR8(); }), errors::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant(1e300).toR4(); }), errors::Overflow);
    // Converting Null to text throws 94, the same number toUI8 throws at the end of the tests.
    EXPECT_EQ(errorOf([] { Variant::null().toString(); }), 94);
}

TEST(Variant, TextsAndBooleansConvertTheAutomationWay)
{
    // True becomes -1 as an integer, and text is trimmed before being read as a number.
    EXPECT_EQ(Variant(true).toI2(), -1);
    EXPECT_TRUE(Variant(" 12.5 ").toR8() == 12.5);
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_EQ(Variant(true).toString(), "True");
    // The float prints as 0.1, just as the double does, even though widening it to double gives a
    // value other than 0.1.
    EXPECT_EQ(Variant(0.1f).toString(), "0.1");
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant(int16_t(-7)).toString(), "-7");
    // Text in the date format converts to the same day number that fromCivil gives.
    EXPECT_DOUBLE_EQ(Variant("2026-03-04 05:06:07").toDate(), OleDate::fromCivil({2026, 3, 4, 5, 6, 7}));
}

TEST(Variant, ConvertToChangesScalarsAndArraysElementByElement)
{
    EXPECT_EQ(Variant("42").convertTo(vtI2), Variant(int16_t(42)));
    // A non-zero number converts to True.
    EXPECT_EQ(Variant(3).convertTo(vtBool), Variant(true));
    EXPECT_EQ(Variant(1.25).convertTo(vtString), Variant("1.25"));
    // The next line shows 8195 is the code of an array of vtI4; each string element converts in
    // turn.
    Variant converted = Variant::array(vtString, {Variant("1"), Variant("2")}).convertTo(8195);
    EXPECT_EQ(converted, Variant::array(vtI4, {Variant(1), Variant(2)}));
    // A scalar does not become an array. One element that fails makes the whole array conversion
    // fail.
    EXPECT_EQ(errorOf([] { Variant(1).convertTo(8195); }), errors::TypeMismatch);
    EXPECT_EQ(errorOf([] { Variant::array(vtString, {Variant("x")}).convertTo(8195); }),
              errors::TypeMismatch);
}

TEST(Variant, EqualityComparesTypeAndValue)
{
    EXPECT_EQ(Variant(1), Variant(1));
    EXPECT_NE(Variant(1), Variant(int16_t(1)));
    // Arrays differ by lower bound alone, so leaving the bound out does not give 0.
    EXPECT_NE(Variant::array(vtI4, {Variant(1)}), Variant::array(vtI4, {Variant(1)}, 0));
    // Empty and Null are different kinds.
    EXPECT_NE(Variant(), Variant::null());
}

namespace {

// One wide integer: how it is built, its type code and its text.
struct WideCase {
    // Also names the generated test, so it must be a valid test name without blanks.
    const char* name;
    Variant value;
    uint16_t type;
    const char* text;
};

class VariantWideIntegers : public testing::TestWithParam<WideCase> {};

// 9007199254740993 is two to the 53 plus one, the first integer a double cannot hold. Any
// conversion that passes through double would change it.
const WideCase WideCases[] = {
    {"SByteLowest", Variant(int8_t(-128)), vtI1, "-128"},
    {"UInt16Highest", Variant(uint16_t(65535)), vtUI2, "65535"},
    {"UInt32FourBillion", Variant(uint32_t(4'000'000'000u)), vtUI4, "4000000000"},
    {"UInt32Highest", Variant(uint32_t(4'294'967'295u)), vtUI4, "4294967295"},
    {"Int64Lowest", Variant(std::numeric_limits<int64_t>::min()), vtI8, "-9223372036854775808"},
    {"Int64Highest", Variant(std::numeric_limits<int64_t>::max()), vtI8, "9223372036854775807"},
    {"UInt64Highest", Variant(std::numeric_limits<uint64_t>::max()), vtUI8, "18446744073709551615"},
    {"UInt64NotADouble", Variant(uint64_t(9'007'199'254'740'993u)), vtUI8, "9007199254740993"},
};

}  // namespace

TEST_P(VariantWideIntegers, KeepTheirTypeTextAndExactValue)
{
    const WideCase& c = GetParam();
    EXPECT_EQ(c.value.type(), c.type);
    EXPECT_TRUE(c.value.isNumeric());
    EXPECT_TRUE(c.value.isInteger());
    EXPECT_EQ(c.value.toString(), c.text);
    // Through its own text and back without a digit lost.
    EXPECT_EQ(Variant(c.text).convertTo(c.type), c.value);
    EXPECT_EQ(c.value.convertTo(vtString).convertTo(c.type), c.value);
    // In an array, every element keeps its type and value.
    const Variant array = Variant::array(c.type, {c.value, c.value});
    EXPECT_EQ(array.type(), vtArray + c.type);
    // The array converts element by element to strings and back, and must equal the original.
    EXPECT_EQ(array.convertTo(vtArray | vtString).convertTo(vtArray | c.type), array);
}

// The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Variant, VariantWideIntegers, testing::ValuesIn(WideCases),
                         [](const testing::TestParamInfo<WideCase>& info) { return info.param.name; });

TEST(Variant, IntegersConvertAmongEveryWidthExactlyOrOverflow)
{
    struct Case { const char* name; Variant from; uint16_t to; Variant expected; int32_t error; };
    // Overflow is judged on the exact value. 4000000000 fits int64 but not int32. True, being -1,
    // fits Int64 but not UInt32. 2.5 rounds to 2 before the check. Two to the 63 as a double is
    // one past the int64 maximum, while its negative is exactly the minimum.
    const Case cases[] = {
        {"UInt32 into Int64", Variant(uint32_t(4'000'000'000u)), vtI8, Variant(int64_t(4'000'000'000)), 0},
        {"UInt32 into Int32", Variant(uint32_t(4'000'000'000u)), vtI4, {}, errors::Overflow},
        {"UInt64 high into Int64", Variant(std::numeric_limits<uint64_t>::max()), vtI8, {}, errors::Overflow},
        {"Int64 high into UInt64", Variant(std::numeric_limits<int64_t>::max()), vtUI8,
         Variant(uint64_t(9'223'372'036'854'775'807u)), 0},
        {"Negative into UInt16", Variant(int16_t(-1)), vtUI2, {}, errors::Overflow},
        {"Negative into SByte", Variant(-128), vtI1, Variant(int8_t(-128)), 0},
        {"Too low for SByte", Variant(-129), vtI1, {}, errors::Overflow},
        {"True into UInt32", Variant(true), vtUI4, {}, errors::Overflow},
        {"True into Int64", Variant(true), vtI8, Variant(int64_t(-1)), 0},
        {"Double rounds half to even", Variant(2.5), vtUI8, Variant(uint64_t(2)), 0},
        {"Double at two to the 64", Variant(18446744073709551616.0), vtUI8, {}, errors::Overflow},
        {"Double at two to the 63", Variant(9223372036854775808.0), vtI8, {}, errors::Overflow},
        {"Lowest Int64 as double", Variant(-9223372036854775808.0), vtI8,
         Variant(std::numeric_limits<int64_t>::min()), 0},
        {"Text past UInt64", Variant("18446744073709551616"), vtUI8, {}, errors::Overflow},
        {"Decimal text", Variant(" 12.5 "), vtUI2, Variant(uint16_t(12)), 0},
        {"Word text", Variant("abc"), vtI8, {}, errors::TypeMismatch},
        {"UInt64 into Double", Variant(uint64_t(1) << 53), vtR8, Variant(9007199254740992.0), 0},
        {"UInt16 into Boolean", Variant(uint16_t(7)), vtBool, Variant(true), 0},
    };
    for (const Case& c : cases) {
        // Adds the row name to every failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        // A non-zero error means the conversion must throw that number; zero means it must succeed
        // with the expected value.
        if (c.error != 0) {
            EXPECT_EQ(errorOf([&] { (void)c.from.convertTo(c.to); }), c.error);
        } else {
            EXPECT_EQ(c.from.convertTo(c.to), c.expected);
        }
    }
    // Converting Null to an unsigned 64-bit integer throws 94 too.
    EXPECT_EQ(errorOf([] { (void)Variant::null().toUI8(); }), 94);
}
