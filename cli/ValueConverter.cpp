/*
 * Turns a parsed VALUE literal into a Variant for an item of a given type. convert splits arrays
 * from scalars and checks that the literal's shape matches the type. scalar parses text by the
 * item's type with strict helpers that allow surrounding blanks and tabs and a leading '+', but no
 * other extra characters. inferred chooses a type when the item takes any. Every mismatch throws a
 * usage CommandError naming the value and the reason.
 */
#include "cli/ValueConverter.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include "cli/CommandError.h"
#include "cli/IsoTime.h"
#include "cli/ValueFormat.h"
#include "platform/ComError.h"
#include "platform/TextCase.h"

namespace tagwell::cli {

namespace {

// Only blanks and tabs are trimmed; a text of them alone gives an empty string, which the number
// and boolean parsers reject.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

[[noreturn]] void unsuitable(const ValueLiteral& literal, const std::string& why)
{
    throw CommandError::usage("VALUE '" + literal.shown() + "' " + why);
}

bool parseInteger(const std::string& text, int64_t& out)
{
    const std::string t = trimmed(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars takes no '+', so one is skipped here; " +42 " gives 42, while "+", "4x" and
    // values past int64 fail.
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last && first != last;
}

bool parseUnsigned(const std::string& text, uint64_t& out)
{
    const std::string t = trimmed(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first != last && *first == '+')
        ++first;
    // For an unsigned target from_chars rejects a '-', so "-1" fails here.
    const auto [end, error] = std::from_chars(first, last, out);
    return error == std::errc() && end == last && first != last;
}

bool parseDecimal(const std::string& text, double& out)
{
    const std::string t = trimmed(text);
    const std::string lower = TextCase::lower(t);
    // The word forms are taken in any case; any other NaN or infinity text that from_chars still
    // reads is refused by the isfinite check, and "1e400" fails as out of range.
    if (lower == "nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (lower == "infinity" || lower == "+infinity" || lower == "inf") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (lower == "-infinity" || lower == "-inf") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, out, std::chars_format::general);
    return error == std::errc() && end == last && first != last && std::isfinite(out);
}

bool parseBoolean(const std::string& text, bool& out)
{
    const std::string lower = TextCase::lower(trimmed(text));
    // Here "1" and "0" count as Boolean, though inferred takes only the words.
    if (lower == "true" || lower == "1") {
        out = true;
        return true;
    }
    if (lower == "false" || lower == "0") {
        out = false;
        return true;
    }
    return false;
}

Variant wholeNumber(const ValueLiteral& literal, int32_t type, int64_t min, int64_t max)
{
    int64_t number = 0;
    if (!parseInteger(literal.text, number)) {
        uint64_t big = 0;
        // Text that fails as int64 but reads as uint64 is a whole number above the signed range,
        // e.g. "9223372036854775808", so the range message is given.
        if (parseUnsigned(literal.text, big))  // beyond the signed range
            unsuitable(literal, "is out of the range of a " + ValueFormat::typeName(type) + " item (" +
                                    std::to_string(min) + " to " + std::to_string(max) + ")");
        unsuitable(literal, "is not a whole number, as a " + ValueFormat::typeName(type) + " item needs");
    }
    if (number < min || number > max)
        unsuitable(literal, "is out of the range of a " + ValueFormat::typeName(type) + " item (" +
                                std::to_string(min) + " to " + std::to_string(max) + ")");
    // The number is already in range, so each cast is exact; vtI4 and any other type take the
    // int32 default.
    switch (type) {
    case vtUI1: return Variant(uint8_t(number));
    case vtI1: return Variant(int8_t(number));
    case vtI2: return Variant(int16_t(number));
    case vtUI2: return Variant(uint16_t(number));
    case vtUI4: return Variant(uint32_t(number));
    case vtI8: return Variant(number);
    default: return Variant(int32_t(number));
    }
}

Variant unsignedLong(const ValueLiteral& literal)
{
    uint64_t number = 0;
    if (!parseUnsigned(literal.text, number)) {
        int64_t negative = 0;
        // A text that reads as a signed number but not as an unsigned one is negative, e.g. "-1",
        // and gets the range message.
        if (parseInteger(literal.text, negative))
            unsuitable(literal, "is out of the range of a ULongLong item (0 to 18446744073709551615)");
        unsuitable(literal, "is not a whole number, as a ULongLong item needs");
    }
    return Variant(number);
}

Variant decimalNumber(const ValueLiteral& literal, int32_t type)
{
    double number = 0;
    if (!parseDecimal(literal.text, number))
        unsuitable(literal, "is not a number, as a " + ValueFormat::typeName(type) + " item needs");
    if (type == vtR4) {
        // A finite double beyond FLT_MAX, e.g. 1e39, is refused for Float; NaN and infinities
        // pass, and smaller values are rounded to float precision.
        if (std::isfinite(number) && std::fabs(number) > FLT_MAX)
            unsuitable(literal, "is out of the range of a Float item");
        return Variant(float(number));
    }
    return Variant(number);
}

}  // namespace

Variant ValueConverter::convert(const ValueLiteral& literal, int32_t type)
{
    // An array type is an element type with the vtArray bit set; vtArray alone does not count as
    // one.
    const bool wantsArray = (type & vtArray) != 0 && type != vtArray;
    if (literal.kind == ValueLiteral::Kind::Array) {
        // An array literal fits a scalar item only when the item is vtEmpty or vtVariant, and then
        // its type is inferred.
        if (!wantsArray && type != vtEmpty && type != vtVariant)
            unsuitable(literal, "is an array, but the item holds one " + ValueFormat::typeName(type));
        if (!wantsArray)
            return inferred(literal);
        // E.g. vtArray + vtI2 gives the element type vtI2, and each element is then checked like a
        // scalar of that type.
        const auto elementType = uint16_t(type - vtArray);
        std::vector<Variant> elements;
        elements.reserve(literal.elements.size());
        for (const ValueLiteral& element : literal.elements) {
            // The message shows the whole literal, not the inner array.
            if (element.kind == ValueLiteral::Kind::Array)
                unsuitable(literal, "nests arrays, which a " + ValueFormat::typeName(type) +
                                        " item cannot hold");
            elements.push_back(elementType == vtVariant ? inferred(element) : scalar(element, elementType));
        }
        return Variant::array(elementType, std::move(elements));
    }
    if (wantsArray)
        unsuitable(literal, "is not an array such as [1,2,3], as a " + ValueFormat::typeName(type) +
                                " item needs");
    return scalar(literal, type);
}

Variant ValueConverter::scalar(const ValueLiteral& literal, int32_t type)
{
    switch (type) {
    case vtBool: {
        bool flag = false;
        if (!parseBoolean(literal.text, flag))
            unsuitable(literal, "is not true or false, as a Boolean item needs");
        return Variant(flag);
    }
    case vtUI1: return wholeNumber(literal, type, 0, 255);
    case vtI2: return wholeNumber(literal, type, std::numeric_limits<int16_t>::min(),
                                  std::numeric_limits<int16_t>::max());
    case vtI4: return wholeNumber(literal, type, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max());
    case vtI1: return wholeNumber(literal, type, -128, 127);
    case vtUI2: return wholeNumber(literal, type, 0, std::numeric_limits<uint16_t>::max());
    case vtUI4: return wholeNumber(literal, type, 0, std::numeric_limits<uint32_t>::max());
    case vtI8: return wholeNumber(literal, type, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max());
    case vtUI8: return unsignedLong(literal);
    case vtR4:
    case vtR8: return decimalNumber(literal, type);
    case vtDate: {
        // Dates are parsed from the trimmed text.
        const auto date = IsoTime::parse(trimmed(literal.text));
        if (!date)
            unsuitable(literal, "is not an ISO 8601 date such as 2026-01-05T08:00:00Z");
        return Variant::fromDate(*date);
    }
    // The string keeps the literal's text untrimmed.
    case vtString: return Variant(literal.text);
    case vtEmpty:
    case vtVariant: return inferred(literal);
    default:
        // Other types go through an inferred Variant and convertTo; a ComError from the conversion
        // becomes a usage error.
        try {
            return inferred(literal).convertTo(uint16_t(type));
        } catch (const ComError&) {
            unsuitable(literal, "cannot be converted to the item's type " + ValueFormat::typeName(type));
        }
    }
}

Variant ValueConverter::inferred(const ValueLiteral& literal)
{
    if (literal.kind == ValueLiteral::Kind::Quoted)
        return Variant(literal.text);
    if (literal.kind == ValueLiteral::Kind::Array) {
        std::vector<Variant> elements;
        uint16_t common = vtEmpty;
        for (const ValueLiteral& element : literal.elements) {
            elements.push_back(inferred(element));
            const uint16_t t = elements.back().type();
            // The common type is the first element's type, kept while each next one matches, and
            // vtVariant after the first mismatch: [1,2] gives an I4 array, [1,"a"] a Variant one.
            common = elements.size() == 1 || common == t ? t : uint16_t(vtVariant);
        }
        // An empty array leaves common at vtEmpty and becomes a Variant array.
        return Variant::array(common == vtEmpty ? uint16_t(vtVariant) : common, std::move(elements));
    }
    bool flag = false;
    const std::string lower = TextCase::lower(trimmed(literal.text));
    // Only the words true and false make a Boolean; "1" and "0" fall through to integers.
    if ((lower == "true" || lower == "false") && parseBoolean(literal.text, flag))
        return Variant(flag);
    int64_t whole = 0;
    // Whole numbers outside int32 fall through to parseDecimal, so 3000000000 becomes a double.
    if (parseInteger(literal.text, whole) && whole >= std::numeric_limits<int32_t>::min() &&
        whole <= std::numeric_limits<int32_t>::max())
        return Variant(int32_t(whole));
    double number = 0;
    if (parseDecimal(literal.text, number))
        return Variant(number);
    // Text that is none of these is tried as an ISO date and otherwise kept as a string.
    if (const auto date = IsoTime::parse(trimmed(literal.text)))
        return Variant::fromDate(*date);
    return Variant(literal.text);
}

}  // namespace tagwell::cli
