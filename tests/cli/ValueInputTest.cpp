/*
 * Checks how command-line text becomes typed values and item IDs. A VALUE is first parsed into a
 * literal (plain text, quoted text or a bracketed array) and then converted to the item's variant
 * type. The helpers reduce either the result or the usage error to one string, so each case is a
 * single EXPECT_EQ. The file also checks how ITEMID=VALUE operands are split, how ISO 8601 text
 * becomes an OLE date, and that an item ID may be any non-empty text without control characters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cli/CommandError.h"
#include "cli/IsoTime.h"
#include "cli/ItemAssignment.h"
#include "cli/ItemIdText.h"
#include "cli/ValueConverter.h"
#include "cli/ValueFormat.h"
#include "cli/ValueLiteral.h"
#include "platform/OleDate.h"

using namespace tagwell;
using namespace tagwell::cli;

namespace {

// The value a typed VALUE becomes for an item of the type, written as JSON
// with its type code ("5:2.5"), or "usage: <message>".
std::string converted(const std::string& text, int32_t type)
{
    // Parsing and conversion share one try, so a malformed literal and a value that does not fit
    // the type both come back as "usage: ..." text; any exception other than CommandError escapes
    // and fails the test.
    try {
        const Variant value = ValueConverter::convert(ValueLiteral::parse(text), type);
        ValueFormat format;
        // The type code in front tells apart results whose JSON is the same, e.g. "42" gives
        // "3:42" for a Long and would carry 18 for a UShort; an array type carries the array bit,
        // so a Long array shows 8195 (8192 | 3).
        return std::to_string(value.type()) + ":" + format.json(value);
    } catch (const CommandError& e) {
        return std::string("usage: ") + e.what();
    }
}

// Joins the two halves with " | " so the expected text shows where the split fell, e.g. "Text=a=b"
// gives "Text=a | b"; a rejected operand comes back as "usage: ..." like converted().
std::string splitOf(const std::string& operand)
{
    try {
        const ItemAssignment a = ItemAssignment::parse(operand);
        return a.itemId + " | " + a.valueText;
    } catch (const CommandError& e) {
        return std::string("usage: ") + e.what();
    }
}

// name only names the generated test, so each must be unique and usable as a test name; text, type
// and expected feed converted().
struct ConversionCase {
    const char* name;
    const char* text;
    int32_t type;
    const char* expected;
};

class ValueConversion : public ::testing::TestWithParam<ConversionCase> {};

}  // namespace

// A single comparison covers both outcomes, because converted() folds a thrown CommandError into
// the same string.
TEST_P(ValueConversion, BecomesTheItemsTypeOrSaysWhyNot)
{
    EXPECT_EQ(converted(GetParam().text, GetParam().type), GetParam().expected);
}

// vtEmpty stands for an item with no fixed type: the value's own form picks one, "12" a Long,
// "1.25" a Double, "false" a Boolean, other text a String. An array element that fails is reported
// on its own ('300' in "[1,300]"), and a quoted "7" still converts for a Long. The final lambda
// names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueConversion,
    ::testing::Values(
        ConversionCase{"LongFromWholeNumber", "42", vtI4, "3:42"},
        ConversionCase{"LongWithSignAndBlanks", " +42 ", vtI4, "3:42"},
        ConversionCase{"LongRejectsFraction", "1.5", vtI4,
                       "usage: VALUE '1.5' is not a whole number, as a Long item needs"},
        ConversionCase{"ShortRejectsOutOfRange", "40000", vtI2,
                       "usage: VALUE '40000' is out of the range of a Short item (-32768 to 32767)"},
        ConversionCase{"ByteRejectsNegative", "-1", vtUI1,
                       "usage: VALUE '-1' is out of the range of a Byte item (0 to 255)"},
        ConversionCase{"SByteRejectsOutOfRange", "128", vtI1,
                       "usage: VALUE '128' is out of the range of a SByte item (-128 to 127)"},
        ConversionCase{"UShortFromWholeNumber", "65535", vtUI2, "18:65535"},
        ConversionCase{"ULongBeyondTheSignedLongRange", "4000000000", vtUI4, "19:4000000000"},
        ConversionCase{"LongLongAtItsLimit", "-9223372036854775808", vtI8, "20:-9223372036854775808"},
        ConversionCase{"LongLongRejectsBeyondItsLimit", "9223372036854775808", vtI8,
                       "usage: VALUE '9223372036854775808' is out of the range of a LongLong item "
                       "(-9223372036854775808 to 9223372036854775807)"},
        ConversionCase{"ULongLongAtItsLimit", "18446744073709551615", vtUI8, "21:18446744073709551615"},
        ConversionCase{"ULongLongRejectsNegative", "-1", vtUI8,
                       "usage: VALUE '-1' is out of the range of a ULongLong item (0 to 18446744073709551615)"},
        ConversionCase{"ULongLongRejectsFraction", "1.5", vtUI8,
                       "usage: VALUE '1.5' is not a whole number, as a ULongLong item needs"},
        ConversionCase{"DoubleFromExponent", "-2e3", vtR8, "5:-2000"},
        ConversionCase{"DoubleNotANumber", "NaN", vtR8, "5:\"NaN\""},
        ConversionCase{"DoubleRejectsText", "ten", vtR8,
                       "usage: VALUE 'ten' is not a number, as a Double item needs"},
        ConversionCase{"FloatKeepsItsPrecision", "0.1", vtR4, "4:0.1"},
        ConversionCase{"FloatRejectsOverflow", "1e39", vtR4, "usage: VALUE '1e39' is out of the range of a Float item"},
        ConversionCase{"BooleanWords", "TRUE", vtBool, "11:true"},
        ConversionCase{"BooleanDigit", "0", vtBool, "11:false"},
        ConversionCase{"BooleanRejectsYes", "yes", vtBool,
                       "usage: VALUE 'yes' is not true or false, as a Boolean item needs"},
        ConversionCase{"StringAsItStands", "a b, c", vtString, "8:\"a b, c\""},
        ConversionCase{"StringInQuotes", "\"say \\\"hi\\\"\"", vtString, "8:\"say \\\"hi\\\"\""},
        ConversionCase{"StringEmpty", "", vtString, "8:\"\""},
        ConversionCase{"QuotedNumberForALong", "\"7\"", vtI4, "3:7"},
        ConversionCase{"DateFromIsoUtc", "2026-01-05T08:00:00Z", vtDate, "7:\"2026-01-05T08:00:00.000Z\""},
        ConversionCase{"DateRejectsMonth13", "2026-13-01", vtDate,
                       "usage: VALUE '2026-13-01' is not an ISO 8601 date such as 2026-01-05T08:00:00Z"},
        ConversionCase{"LongArray", "[1, 2,3]", vtArray | vtI4, "8195:[1,2,3]"},
        ConversionCase{"EmptyArray", "[]", vtArray | vtR8, "8197:[]"},
        ConversionCase{"StringArrayWithCommasInQuotes", "[\"a,b\",c]", vtArray | vtString,
                       "8200:[\"a,b\",\"c\"]"},
        ConversionCase{"ArrayElementOutOfRange", "[1,300]", vtArray | vtUI1,
                       "usage: VALUE '300' is out of the range of a Byte item (0 to 255)"},
        ConversionCase{"ScalarForAnArrayItem", "5", vtArray | vtI4,
                       "usage: VALUE '5' is not an array such as [1,2,3], as a LongArray item needs"},
        ConversionCase{"ArrayForAScalarItem", "[5]", vtI4,
                       "usage: VALUE '[5]' is an array, but the item holds one Long"},
        ConversionCase{"NativeInfersWholeNumber", "12", vtEmpty, "3:12"},
        ConversionCase{"NativeInfersDecimal", "1.25", vtEmpty, "5:1.25"},
        ConversionCase{"NativeInfersBoolean", "false", vtEmpty, "11:false"},
        ConversionCase{"NativeInfersText", "hello", vtEmpty, "8:\"hello\""},
        ConversionCase{"NativeInfersArray", "[1,2]", vtEmpty, "8195:[1,2]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each text leaves a quote or bracket open, has an empty element, or has text after the closing
// quote or bracket; every one must throw instead of being read in part.
TEST(ValueLiteral, QuotesAndBracketsLeftOpenOrTrailingTextAreMalformed)
{
    for (const char* text : {"\"open", "\"closed\" trailing", "[1,2", "[1,,2]", "[1,2]]", "[\"a]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ValueLiteral::parse(text), CommandError);
    }
    // Arrays nest: each element is itself a literal, and a quoted element keeps Kind::Quoted even
    // inside an inner array.
    const ValueLiteral nested = ValueLiteral::parse("[[1,2],[\"x\"]]");
    ASSERT_EQ(nested.elements.size(), 2u);
    EXPECT_EQ(nested.elements[0].elements.size(), 2u);
    EXPECT_EQ(nested.elements[1].elements[0].kind, ValueLiteral::Kind::Quoted);
}

// The cases show the rule: the split falls at the last '=' unless the value is quoted or an array,
// and then it falls at the '=' just before the opening quote or '[', so "Recipe.Name=\"a=b\""
// keeps "a=b" whole.
TEST(ItemAssignment, SplitsAtTheLastEqualsSignUnlessTheValueIsQuotedOrAnArray)
{
    const struct {
        const char* operand;
        const char* expected;
    } cases[] = {
        {"Static.Long=5", "Static.Long | 5"},
        {"ns=2;s=Line1.Speed=1500", "ns=2;s=Line1.Speed | 1500"},
        {"Recipe.Name=\"a=b\"", "Recipe.Name | \"a=b\""},
        {"ns=2;s=Names=[\"x=1\",\"y\"]", "ns=2;s=Names | [\"x=1\",\"y\"]"},
        {"Text=a=b", "Text=a | b"},
        {"Empty=", "Empty | "},
        {"NoEquals", "usage: 'NoEquals' is not ITEMID=VALUE"},
        {"=5", "usage: '=5' has no ITEMID before the '='"},
        {"A=[1,2", "usage: VALUE '[1,2' is malformed: the '[' is not closed by a ']'"},
        {"A\nB=1", "usage: ITEMID \"A\\nB\" contains a control character"},
    };
    // SCOPED_TRACE names the operand of a failing case, since the expected text alone may not show
    // which one failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operand);
        EXPECT_EQ(splitOf(c.operand), c.expected);
    }
}

TEST(IsoTime, ReadsEveryFormItNamesAndRejectsImpossibleMoments)
{
    // The fields are year, month, day, hour, minute, second and millisecond; a text without a zone
    // must give exactly this value, so ".25" must count as 250 ms and a date alone as that day at
    // 00:00.
    const double local = OleDate::fromCivil({2026, 1, 5, 8, 30, 15, 250});
    EXPECT_EQ(IsoTime::parse("2026-01-05T08:30:15.250"), local);
    EXPECT_EQ(IsoTime::parse("2026-01-05 08:30:15.25"), local);
    EXPECT_EQ(IsoTime::parse("2026-01-05"), OleDate::fromCivil({2026, 1, 5}));
    // With a zone the moment is the same whichever way it is written.
    IsoTime writer;
    // An offset is taken away to reach UTC: 12:00+02:00 is 10:00, and 07:30-0230 is 07:30 + 2:30 =
    // 10:00, so all three texts print as the same moment.
    for (const char* text : {"2026-07-01T10:00:00Z", "2026-07-01T12:00:00+02:00", "2026-07-01T07:30-0230"}) {
        SCOPED_TRACE(text);
        const auto date = IsoTime::parse(text);
        ASSERT_TRUE(date);
        EXPECT_EQ(writer.text(*date), "2026-07-01T10:00:00.000Z");
    }
    // 2026 is not a leap year, so February 29 fails while 2024-02-29 passes below; hour 24, minute
    // 60, one-digit month or day, trailing text, a dot with no digits and empty text all give
    // nullopt.
    for (const char* text : {"2026-02-29", "2024-02-30", "2026-01-05T24:00", "2026-01-05T08:60",
                             "2026-1-5", "2026-01-05T08:00:00Zjunk", "2026-01-05T08:00:00.", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsoTime::parse(text), std::nullopt);
    }
    EXPECT_TRUE(IsoTime::parse("2024-02-29"));
}

TEST(ItemIdText, AcceptsAnyTextButEmptyOrWithControlCharacters)
{
    // Blanks, slashes, ';' and '=' are all allowed; only the empty text, a tab and DEL (0x7F) are
    // refused below.
    EXPECT_NO_THROW(ItemIdText::require("ns=2;s=A tag with blanks/and=signs"));
    for (const std::string& bad : {std::string(), std::string("A\tB"), std::string("A\x7f")}) {
        EXPECT_THROW(ItemIdText::require(bad), CommandError);
    }
}
