// Structures (extension objects) as automation values: nothing of them is
// lost, and the canonical type of a structure's node says what arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/opcua/UaValues.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"
#include "tests/cli/InZone.h"

namespace tagwell::opcua {
namespace {

// Builds the expected value of a binary body: a one-dimensional vtUI1 array with one element per
// byte. So bytes({}) is an empty array, not an empty variant.
Variant bytes(std::vector<uint8_t> values)
{
    std::vector<Variant> elements(values.begin(), values.end());
    return Variant::array(vtUI1, std::move(elements));
}

// Encoding id shared by the binary cases. The case of another namespace's unknown type shows that
// a binary body arrives as bytes whatever type id it carries.
const NodeId RangeEncoding(0, 886u);

// One conversion case. name becomes the test's suffix, value is what the server sends, and
// expected must equal what toVariant returns.
struct StructureCase {
    const char* name;
    UaVariant value;
    Variant expected;
};

// The body decides the result: binary gives bytes, XML gives its text unchanged, and no body gives
// an empty variant. An array gives a vtVariant array whose elements follow the same rules, so
// {"\x02", empty, "<a/>"} gives {bytes({2}), Variant(), "<a/>"}. The first body is built with an
// explicit length of 3 because its zero byte would otherwise end the literal.
const StructureCase StructureCases[] = {
    {"BinaryBodyAsBytes",
     UaVariant(ExtensionObject{RangeEncoding, ExtensionObject::Encoding::Binary, std::string("\x01\x00\xff", 3)}),
     bytes({1, 0, 255})},
    {"UnknownTypeOfAnotherNamespaceAsBytes",
     UaVariant(ExtensionObject{NodeId(3, 5001u), ExtensionObject::Encoding::Binary, "\x07"}), bytes({7})},
    {"EmptyBinaryBodyAsNoBytes", UaVariant(ExtensionObject{RangeEncoding, ExtensionObject::Encoding::Binary, ""}),
     bytes({})},
    {"XmlBodyAsText",
     UaVariant(ExtensionObject{NodeId(0, 885u), ExtensionObject::Encoding::Xml, "<Range><Low>1</Low></Range>"}),
     Variant("<Range><Low>1</Low></Range>")},
    {"NoBodyAsEmpty", UaVariant(ExtensionObject{}), Variant()},
    {"ArrayElementByElement",
     UaVariant::array(BuiltinType::ExtensionObject,
                      {ExtensionObject{RangeEncoding, ExtensionObject::Encoding::Binary, "\x02"},
                       ExtensionObject{}, ExtensionObject{NodeId(0, 885u), ExtensionObject::Encoding::Xml, "<a/>"}}),
     Variant::array(vtVariant, {bytes({2}), Variant(), Variant("<a/>")})},
};

class StructureValueTest : public testing::TestWithParam<StructureCase> {};

TEST_P(StructureValueTest, ArrivesWithItsBody)
{
    EXPECT_EQ(UaValues::toVariant(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Structures, StructureValueTest, testing::ValuesIn(StructureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StructureTypes, StructuresAreByteArraysAndOtherTypesKeepTheirOwn)
{
    // Value ranks passed to canonicalType: -1 for a scalar, 1 for a one-dimensional array.
    constexpr int32_t Scalar = -1;
    constexpr int32_t OneDimension = 1;
    // Structure, Range, ServerStatusDataType, BuildInfo, EUInformation.
    for (uint32_t structure : {22u, 884u, 862u, 338u, 887u}) {
        // A scalar structure is one byte array. An array of structures is a vtVariant array, one
        // byte array per element, matching what toVariant produces above.
        EXPECT_EQ(UaValues::canonicalType(NodeId(0, structure), Scalar), vtArray | vtUI1) << structure;
        EXPECT_EQ(UaValues::canonicalType(NodeId(0, structure), OneDimension), vtArray | vtVariant) << structure;
    }
    // A type of another namespace is not known to be a structure; neither is
    // the abstract BaseDataType.
    EXPECT_EQ(UaValues::canonicalType(NodeId(2, 3003u), Scalar), vtVariant);
    EXPECT_EQ(UaValues::canonicalType(NodeId(0, 24u), Scalar), vtVariant);
    // A scalar ByteString gets the same type as a scalar structure, so the canonical type alone
    // cannot tell the two apart.
    EXPECT_EQ(UaValues::canonicalType(NodeId(0, 15u), Scalar), vtArray | vtUI1);  // ByteString
}

TEST(StructureTypes, WritingAStructureIsRefusedAsATypeMismatch)
{
    try {
        // builtinOf turns the structure's type id into a builtin type, and fromVariant must throw
        // ComError with TypeMismatch. Returning normally reaches FAIL and fails the test.
        UaValues::fromVariant(bytes({1, 2}), UaValues::builtinOf(NodeId(0, 884u)), -1);
        FAIL() << "a structure was written as bytes";
    } catch (const ComError& e) {
        EXPECT_EQ(e.number(), errors::TypeMismatch);
    }
}

// Server times across the whole range of automation dates.
struct DateCase {
    const char* name;
    OleDate::Civil utc;
};

// The cases run from 1601 to 9999. 2262-04-12 lies just past the end of a signed 64-bit nanosecond
// count from 1970.
const DateCase DateCases[] = {
    {"DayAfterTheFirstServerTime", {1601, 1, 2, 0, 0, 0, 0}},
    {"UnixEpoch", {1970, 1, 1, 0, 0, 0, 0}},
    {"YearOfThisCentury", {2024, 5, 6, 7, 8, 9, 125}},
    {"PastTheEndOfNanosecondClocks", {2262, 4, 12, 0, 0, 0, 0}},
    {"LastAutomationDate", {9999, 12, 31, 23, 59, 59, 999}},
};

class ServerTimeTest : public testing::TestWithParam<DateCase> {
protected:
    // Computes the server time without UaValues, so the tests compare against a separate path from
    // automation days to Unix milliseconds. For 1970-01-01 the day count is 25569.0, giving 25569
    // whole days, 0 ms of day and 0 Unix milliseconds.
    static DateTime serverTime(const OleDate::Civil& utc)
    {
        constexpr double UnixEpochDay = 25'569.0;
        constexpr double MillisecondsPerDay = 86'400'000.0;
        const double days = OleDate::fromCivil(utc);
        const int64_t wholeDays = int64_t(std::floor(days));
        // The time of day is the fraction's size, rounded to the nearest millisecond. Near year
        // 9999 a double day count keeps well under a tenth of a millisecond of precision, so
        // rounding, not truncation, brings back 23:59:59.999 as 86'399'999.
        const int64_t msOfDay = int64_t(std::llround(std::fabs(days - std::trunc(days)) * MillisecondsPerDay));
        return DateTime::fromUnixMilliseconds((wholeDays - int64_t(UnixEpochDay)) * int64_t(MillisecondsPerDay) +
                                              msOfDay);
    }
};

TEST_P(ServerTimeTest, IsTheSameMomentAsAnAutomationDateBothWays)
{
    const DateTime server = serverTime(GetParam().utc);
    {
        // The civil date is compared under the UTC rule, where local and UTC civil times coincide.
        // The rule holds while zone lives.
        test::InZone zone("UTC0");
        EXPECT_EQ(OleDate::toCivil(UaValues::oleDate(server)), GetParam().utc);
    }
    // East and west of UTC the local date differs, the moment does not.
    for (const char* rule : {"UTC0", "CET-1", "EST5"}) {
        test::InZone zone(rule);
        // The round trip oleDate then fromOleDate must give back the identical DateTime under each
        // rule, so the zone may shift neither direction.
        EXPECT_EQ(UaValues::fromOleDate(UaValues::oleDate(server)), server) << rule;
    }
}

INSTANTIATE_TEST_SUITE_P(Dates, ServerTimeTest, testing::ValuesIn(DateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerTime, AutomationDatesOutsideItsRangeGoAsNoTimeAndTheLatestTime)
{
    test::InZone zone("UTC0");
    // A date before 1601 and a NaN both give a DateTime that is not set, rather than one clamped
    // to the earliest time.
    EXPECT_FALSE(UaValues::fromOleDate(OleDate::fromCivil({1500, 6, 1, 0, 0, 0, 0})).isSet());
    EXPECT_FALSE(UaValues::fromOleDate(std::nan("")).isSet());
    // A date far past the range saturates at the largest ticks value instead of overflowing.
    EXPECT_EQ(UaValues::fromOleDate(1e300).ticks, std::numeric_limits<int64_t>::max());
}

}  // namespace
}  // namespace tagwell::opcua
