#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <sstream>
#include <string>

#include "cli/ErrorText.h"
#include "cli/IsoTime.h"
#include "cli/JsonLinesPrinter.h"
#include "cli/JsonText.h"
#include "cli/TablePrinter.h"
#include "cli/ValueFormat.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"
#include "tests/cli/InZone.h"

using namespace tagwell;
using namespace tagwell::cli;
using tagwell::test::InZone;

namespace {

// A POSIX zone rule: UTC+1 in winter and UTC+2 in summer, with summer time ending at 03:00 local.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

TEST(JsonText, EscapesWhatJsonRequiresAndKeepsValidUtf8)
{
    EXPECT_EQ(JsonText::quoted("plain"), "\"plain\"");
    EXPECT_EQ(JsonText::quoted("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\u0001\"");
    EXPECT_EQ(JsonText::quoted("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\"");
    // Bytes that are not UTF-8 (Latin-1 text, a cut sequence, an overlong
    // form, a surrogate) come out as the Latin-1 characters of their numbers.
    EXPECT_EQ(JsonText::quoted("caf\xE9"), "\"caf\\u00e9\"");
    // Each invalid byte becomes its own escape, so a cut sequence of two bytes yields two escapes
    // and nothing is dropped.
    EXPECT_EQ(JsonText::quoted("\xE2\x82"), "\"\\u00e2\\u0082\"");
    EXPECT_EQ(JsonText::quoted("\xC0\xAF"), "\"\\u00c0\\u00af\"");
    EXPECT_EQ(JsonText::quoted("\xED\xA0\x80"), "\"\\u00ed\\u00a0\\u0080\"");
}

TEST(ValueFormat, WritesEveryKindOfValueAsJsonAndAsPlainText)
{
    // The default format keeps every digit a double needs, while Readable rounds
    // (5.050000000000001 becomes 5.05) and writes an upper-case exponent. Infinity has no JSON
    // number, so JSON quotes it and plain text leaves it bare. Empty and null both give null and
    // an empty text.
    ValueFormat exact;
    ValueFormat readable(ValueFormat::Numbers::Readable);
    const struct {
        Variant value;
        const char* json;
        const char* plain;
        const char* readable;
    } cases[] = {
        {Variant(), "null", "", ""},
        {Variant::null(), "null", "", ""},
        {Variant(true), "true", "true", "true"},
        {Variant(uint8_t(255)), "255", "255", "255"},
        {Variant(int16_t(-12)), "-12", "-12", "-12"},
        {Variant(int32_t(123456)), "123456", "123456", "123456"},
        {Variant(0.1f), "0.1", "0.1", "0.1"},
        {Variant(5.050000000000001), "5.050000000000001", "5.050000000000001", "5.05"},
        {Variant(1e21), "1e+21", "1e+21", "1E+21"},
        {Variant(std::numeric_limits<double>::infinity()), "\"Infinity\"", "Infinity", "Infinity"},
        {Variant(std::string("a,\"b\"")), "\"a,\\\"b\\\"\"", "a,\"b\"", "a,\"b\""},
        {Variant::array(vtI4, {int32_t(1), int32_t(2)}), "[1,2]", "[1,2]", "[1,2]"},
        {Variant::array(vtString, {"x", "y"}), "[\"x\",\"y\"]", "[\"x\",\"y\"]", "[\"x\",\"y\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(exact.json(c.value), c.json);
        EXPECT_EQ(exact.plain(c.value), c.plain);
        EXPECT_EQ(readable.plain(c.value), c.readable);
    }
}

TEST(ValueFormat, NamesTypesBothWays)
{
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{vtR8, "Double"}, {vtBool, "Boolean"}, {vtArray | vtI4, "LongArray"},
                 {vtUI1, "Byte"}, {vtEmpty, "Empty"}, {vtDate, "Date"},
                 {vtI1, "SByte"}, {vtUI4, "ULong"}, {vtI8, "LongLong"}, {vtArray | vtUI8, "ULongLongArray"},
                 {vtVariant, "Variant"}, {vtArray | vtVariant, "VariantArray"}};
    // Every name maps back to its code, so typeName and typeCode undo each other for these pairs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueFormat::typeName(c.code), c.name);
        int32_t code = -1;
        EXPECT_TRUE(ValueFormat::typeCode(c.name, code));
        EXPECT_EQ(code, c.code);
    }
    // typeCode also takes any letter case and a non-negative decimal code, and it refuses unknown
    // names and negative numbers. typeName writes a code it has no name for as its decimal number.
    int32_t code = -1;
    EXPECT_TRUE(ValueFormat::typeCode("floatarray", code));
    EXPECT_EQ(code, vtArray | vtR4);
    EXPECT_TRUE(ValueFormat::typeCode("8194", code));
    EXPECT_EQ(code, 8194);
    EXPECT_FALSE(ValueFormat::typeCode("Decimal", code));
    EXPECT_FALSE(ValueFormat::typeCode("-3", code));
    EXPECT_EQ(ValueFormat::typeName(14), "14");
}

TEST(IsoTime, WritesLocalAutomationDatesAsUtcAcrossZoneOffsetChanges)
{
    // 01:59:59 local is still summer time and loses two hours; 03:15 is past the switch and loses
    // one.
    InZone zone(CentralEurope);
    IsoTime writer;
    // Winter (UTC+1), summer (UTC+2), and the last summer and first winter
    // quarter hours of 2026-10-25 in a row, as one collection might see them.
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 1, 5, 8, 0, 0, 0})), "2026-01-05T07:00:00.000Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 1, 5, 8, 0, 0, 1})), "2026-01-05T07:00:00.001Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 7, 1, 12, 0, 0, 999})), "2026-07-01T10:00:00.999Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 10, 25, 1, 59, 59, 0})), "2026-10-24T23:59:59.000Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 10, 25, 3, 15, 0, 0})), "2026-10-25T02:15:00.000Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2026, 12, 31, 23, 59, 59, 999})), "2026-12-31T22:59:59.999Z");
}

TEST(IsoTime, CountsMillisecondsSince1970InUtcFromLocalAutomationDates)
{
    InZone zone(CentralEurope);
    // The results are UTC milliseconds, so the local offset of each case is taken away before
    // counting.
    IsoTime writer;
    const struct {
        OleDate::Civil local;
        int64_t unixMilliseconds;
    } cases[] = {
        {{2026, 1, 5, 8, 0, 0, 0}, 1'767'596'400'000},     // UTC+1
        {{2026, 7, 1, 12, 0, 0, 999}, 1'782'900'000'999},  // UTC+2
        {{2000, 1, 1, 0, 0, 0, 0}, 946'681'200'000},       // before the epoch of PostgreSQL's times
    };
    for (const auto& c : cases)
        EXPECT_EQ(writer.unixMilliseconds(OleDate::fromCivil(c.local)), c.unixMilliseconds) << c.unixMilliseconds;
}

TEST(IsoTime, ReadsZonesInTheLocalZoneOfTheProcess)
{
    InZone zone(CentralEurope);
    // A trailing Z makes the text UTC, converted to local time. Text without it is taken as local
    // already, so the second case has no shift.
    EXPECT_EQ(IsoTime::parse("2026-01-05T07:00:00Z"), OleDate::fromCivil({2026, 1, 5, 8, 0, 0, 0}));
    EXPECT_EQ(IsoTime::parse("2026-07-01T12:00:00"), OleDate::fromCivil({2026, 7, 1, 12, 0, 0, 0}));
}

TEST(IsoTime, ReadsAndWritesDatesUpToTheYear9999)
{
    InZone zone(CentralEurope);
    // In the year 2300 the summer offset of two hours still applies, since the rule gives no end
    // year.
    EXPECT_EQ(IsoTime::parse("9999-12-31T10:00:00Z"), OleDate::fromCivil({9999, 12, 31, 11, 0, 0, 0}));
    EXPECT_EQ(IsoTime::parse("2300-06-01T10:00:00Z"), OleDate::fromCivil({2300, 6, 1, 12, 0, 0, 0}));
    IsoTime writer;
    EXPECT_EQ(writer.text(OleDate::fromCivil({9999, 12, 31, 11, 0, 0, 0})), "9999-12-31T10:00:00.000Z");
    EXPECT_EQ(writer.text(OleDate::fromCivil({2300, 6, 1, 12, 0, 0, 0})), "2300-06-01T10:00:00.000Z");
}

// Nothing prints until finish, since the widths depend on every row. Each column is as wide as its
// widest entry or heading, columns are parted by two blanks, and the last column is not padded.
// With A.Long.Name (11 characters), VALUE starts at column 13.
TEST(TablePrinter, AlignsColumnsToTheirWidestEntryInCharactersWithoutTrailingBlanks)
{
    const struct {
        const char* name;
        const char* firstItem;
        const char* secondItem;
        const char* secondValue;
        const char* printed;
    } cases[] = {
        {"ascii", "A.Long.Name", "B", "12345678",
         "ITEM         VALUE\n"
         "A.Long.Name  1\n"
         "B            12345678\n"},
        // Widths count characters, not the bytes of their UTF-8 form.
        {"beyond ascii", "ns=2;s=Grüße.Temp", "ns=2;s=Plain.Temp", "2",
         "ITEM               VALUE\n"
         "ns=2;s=Grüße.Temp  1\n"
         "ns=2;s=Plain.Temp  2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        TablePrinter table(out, {{"item", "ITEM", 0}, {"value", "VALUE", 0}});
        Record first, second;
        first.text("item", c.firstItem).text("value", "1");
        second.text("item", c.secondItem).text("value", c.secondValue);
        table.print(first);
        table.print(second);
        EXPECT_EQ(out.str(), "");  // nothing until every width is known
        table.finish();
        EXPECT_EQ(out.str(), c.printed);
    }
}

TEST(TablePrinter, StreamingPrintsEachRowAtOnceAndWidensForLongerEntries)
{
    std::ostringstream out;
    // The true flag prints the heading with the first row, and each later row at once. A value
    // wider than its column pushes the rest of that row right, and earlier rows are not reprinted.
    TablePrinter table(out, {{"item", "ITEM", 3}, {"value", "VALUE", 0}, {"type", "TYPE", 0}}, true);
    Record first, second;
    first.text("item", "A").text("value", "1").text("type", "Long");
    second.text("item", "B").text("value", "123456").text("type", "Long");
    table.print(first);
    EXPECT_EQ(out.str(), "ITEM  VALUE  TYPE\nA     1      Long\n");
    table.print(second);
    EXPECT_EQ(out.str(), "ITEM  VALUE  TYPE\nA     1      Long\nB     123456  Long\n");
}

TEST(JsonLinesPrinter, WritesOneObjectPerRecordWithTheFieldsInOrder)
{
    std::ostringstream out;
    JsonLinesPrinter printer(out);
    Record record;
    // Fields come out in the order they were added; the formed value is written as given, without
    // quotes.
    record.text("item", "A \"quoted\" id").integer("quality", 192).formed("value", "[1,2]", "[1,2]");
    printer.print(record);
    EXPECT_EQ(out.str(), "{\"item\":\"A \\\"quoted\\\" id\",\"quality\":192,\"value\":[1,2]}\n");
}

TEST(ErrorText, WritesNumbersAsEightHexDigitsAndFindsThemInReports)
{
    // Codes are written as 0x and eight upper-case hex digits, zero-padded: 429 becomes
    // 0x000001AD.
    EXPECT_EQ(ErrorText::hex(errors::OPC_E_UNKNOWNITEMID), "0xC0040007");
    EXPECT_EQ(ErrorText::hex(429), "0x000001AD");
    // numberOfReport reads the number after "Hex 0x" in a report; hex digits that do not parse
    // give no number.
    EXPECT_EQ(ErrorText::numberOfReport("Function 'Connect' returned an error of -2147467259 or Hex 0x80004005"),
              errors::E_FAIL_);
    EXPECT_EQ(ErrorText::numberOfReport("OPC function 'X' returned an error of  429 or Hex 0x1AD"), 429);
    EXPECT_EQ(ErrorText::numberOfReport("a description without a number"), std::nullopt);
    EXPECT_EQ(ErrorText::numberOfReport("... or Hex 0xZZ"), std::nullopt);
    EXPECT_NE(ErrorText::describe(errors::OPC_E_BADRIGHTS), ErrorText::describe(errors::OPC_E_UNKNOWNITEMID));
}
