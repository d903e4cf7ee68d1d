/*
 * Turns OPC codes into the texts shown to users: quality codes, data-type codes in two wordings
 * with their array forms, and server-state codes, along with the fixed choice lists for data types
 * and access rights. Data-type texts come from one table indexed by the scalar type code, and
 * array codes have the array flag subtracted first. Codes outside both ranges get a warning about
 * a possibly unsigned type. ServerStateMessage builds its failure messages on ServerStateText.
 */
#include "core/OPCText.h"

#include <array>
#include <map>

#include "platform/ValueText.h"
#include "platform/Variant.h"

namespace tagwell {

namespace {

constexpr int32_t QualityTopBits = 0xC0;
constexpr int32_t HighestScalarType = 21;
constexpr int32_t ArrayFlag = vtArray;
constexpr const char* PossiblyUnsigned = "Possible Unsigned data type, Writes may not work";

struct TypeTexts {
    const char* properties;
    const char* write;
};

// Indexed by type code 0 to 21. The signed byte (16) and the unsigned and
// 64-bit integers (18 to 21) that OPC UA servers deliver have texts of their
// own, so that their values are not shown as of doubtful type.
constexpr std::array<TypeTexts, 22> TypeTable = {{
    {"Native - Specific Data Type is not set by OPC Server", "Native - Specific Data Type is not set by OPC Server"},
    {"Invalid Data Type", "Invalid Data Type"},
    {"Short Integer - 16 bit Signed", "Integer - 16 bit Signed"},
    {"Long Integer - 32 bit Signed", "Long - 32 bit Signed"},
    {"Float - 32 bit Float", "Float - 32 bit Float"},
    {"Double - 64 bit Real", "Double - 64 bit Real"},
    {"Currency - Not Allowed", "Currency Type Not Allowed"},
    {"Date - Not Allowed", "Date Type Not Allowed"},
    {"String - 8 bit Signed Characters", "String - 8 bit Signed Characters"},
    {"Object - Not Allowed", "Object Type Not Allowed"},
    {"Invalid Data Type", "Invalid Data Type"},
    {"Boolean - True or False", "Boolean - True or False"},
    {"Variant - Not Allowed", "Variant Type Not Allowed"},
    {"Data Access - Not Allowed", "Data Access Type Not Allowed"},
    {"Decimal  - Not Allowed", "Decimal Type Not Allowed"},
    {"Invalid Data Type - Unspecified", "Invalid Data Type - Unspecified"},
    {"Signed Char - 8 bit Signed Byte", "SByte - 8 bit Signed"},
    {"Char - 8 bit Unsigned Byte", "Byte - 8 bit Unsigned "},
    {"Unsigned Short Integer - 16 bit Unsigned", "Unsigned Integer - 16 bit Unsigned"},
    {"Unsigned Long Integer - 32 bit Unsigned", "Unsigned Long - 32 bit Unsigned"},
    {"Long Long Integer - 64 bit Signed", "Int64 - 64 bit Signed"},
    {"Unsigned Long Long Integer - 64 bit Unsigned", "UInt64 - 64 bit Unsigned"},
}};

static_assert(TypeTable.size() == HighestScalarType + 1);
static_assert(vtI1 == 16 && vtUI1 == 17 && vtUI2 == 18 && vtUI4 == 19 && vtI8 == 20 && vtUI8 == 21,
              "the type table is indexed by the automation type codes");

// The column is picked by member pointer, so both wordings share the same range checks. A code
// equal to the array flag itself falls outside the array range and gets the unsigned warning, as
// do negative codes and codes above 21 without the flag.
std::string typeText(int32_t type, const char* TypeTexts::*column, const char* arraySuffix)
{
    if (type >= 0 && type <= HighestScalarType)
        return TypeTable[size_t(type)].*column;
    if (type > ArrayFlag && type <= ArrayFlag + HighestScalarType)
        return std::string(TypeTable[size_t(type - ArrayFlag)].*column) + arraySuffix;
    return PossiblyUnsigned;
}

}  // namespace

std::string OPCText::QualityText(int32_t quality)
{
    static const std::map<int32_t, std::string> texts = {
        {0, "Bad, Non Specific"},
        {4, "Bad - Configuration error"},
        {8, "Bad - Not connected"},
        {12, "Bad - Device failure"},
        {16, "Bad - Sensor failure"},
        {20, "Bad - Last known value"},
        {24, "Bad - Communication failure"},
        {28, "Bad - Out of service"},
        {64, "Uncertain"},
        {68, "Uncertain - Last usable value"},
        {80, "Uncertain - Sensor not accurate"},
        {84, "Uncertain - EGU exceeded"},
        {88, "Uncertain - Sub-normal"},
        {192, "Good"},
        {216, "Good - Local override"},
    };
    auto it = texts.find(quality);
    return it == texts.end() ? "??" : it->second;
}

std::string OPCText::ShortQualityText(int32_t quality)
{
    // Any set bit among the top two makes the quality Good, so an uncertain 68 also reads "Good";
    // otherwise the signed-field form adds its own blank, so 24 reads "Bad  24" with two blanks.
    return (quality & QualityTopBits) ? "Good" : "Bad " + ValueText::signedField(quality);
}

std::string OPCText::PropertiesDataTypeText(int32_t type)
{
    return typeText(type, &TypeTexts::properties, " Array");
}

std::string OPCText::WriteDataTypeText(int32_t type)
{
    return typeText(type, &TypeTexts::write, "Array");
}

// Each pair is a label and its automation type code; an array code is the scalar code plus the
// array flag, for example Byte 17 and ByteArray 8209.
const std::vector<std::pair<std::string, int16_t>>& OPCText::DataTypeChoices()
{
    static const std::vector<std::pair<std::string, int16_t>> choices = {
        {"Native", 0},      {"Boolean", 11},    {"Byte", 17},         {"ByteArray", 8209},
        {"Short", 2},       {"ShortArray", 8194}, {"Long", 3},        {"LongArray", 8195},
        {"Float", 4},       {"FloatArray", 8196}, {"String", 8},
        // The signed byte, unsigned and 64-bit integers after the classic
        // choices, so that the positions of those stay as they were.
        {"SByte", 16},      {"SByteArray", 8208},
        {"UShort", 18},     {"UShortArray", 8210},
        {"ULong", 19},      {"ULongArray", 8211},
        {"LongLong", 20},   {"LongLongArray", 8212},
        {"ULongLong", 21},  {"ULongLongArray", 8213},
    };
    return choices;
}

const std::vector<std::string>& OPCText::AccessRightsChoices()
{
    static const std::vector<std::string> choices = {"Any", "Read Only", "Write Only", "Read/Write"};
    return choices;
}

std::optional<std::string> OPCText::ServerStateText(int32_t state)
{
    switch (state) {
    case OPCRunning: return "SERVER RUNNING - NORMAL";
    case OPCFailed: return "SERVER FAILED - CHECK WITH OPC SERVER VENDOR";
    case OPCNoconfig: return "SERVER RUNNING, NO CONFIG INFO";
    case OPCSuspended: return "SERVER SUSPENDED, OUT OF SERVICE";
    case OPCTest: return "SERVER IN TEST MODE, OUTPUTS DISABLED";
    case OPCDisconnected: return "SERVER DISCONNECTED";
    // An unreadable state maps to an empty text, which is distinct from the nullopt given for
    // codes with no text, such as NoServerObject.
    case ServerStateUnreadable: return "";
    default: return std::nullopt;
    }
}

std::string OPCText::ServerStateMessage(int32_t state)
{
    switch (state) {
    case OPCRunning:
    // Running and having no server object both give no message, so an empty text means there is
    // nothing to report.
    case NoServerObject: return "";
    case ServerStateUnreadable: return "Failed to obtain OPC Server State";
    case OPCFailed:
    case OPCNoconfig:
    case OPCSuspended:
    case OPCTest:
    // ServerStateText always has a text for these five states, so the dereference never meets
    // nullopt.
    case OPCDisconnected: return "OPC " + *ServerStateText(state);
    default: return "Unknown Error Occurred While Obtaining OPC Server State";
    }
}

}  // namespace tagwell
