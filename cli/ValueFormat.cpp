/*
 * Writes Variant values as JSON or as plain text for CSV cells, and maps type codes to names and
 * back. appendJson picks the output form by the type the value holds, recursing into arrays.
 * appendPlain writes doubles, floats, texts, dates and empty values itself and hands every other
 * type (integers, Booleans, arrays) to appendJson, so array elements always appear in their JSON
 * form. Both write dates through the formatter's own m_dates, so values written by one formatter
 * share its date writer. typeName and typeCode both read the same name table.
 */
#include "cli/ValueFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "cli/JsonText.h"
#include "platform/TextCase.h"
#include "platform/ValueText.h"

namespace tagwell::cli {

namespace {

// Room for the longest shortest-form double, 24 characters as in -2.2250738585072014e-308, and for
// any 64-bit integer, at most 20.
constexpr size_t NumberBuffer = 32;

// Shared by typeName and typeCode; each name here is also accepted with an "Array" suffix when its
// code is above vtNull.
const std::array<std::pair<const char*, int32_t>, 16>& scalarNames()
{
    static const std::array<std::pair<const char*, int32_t>, 16> names{{
        {"Empty", vtEmpty},
        {"Null", vtNull},
        {"Short", vtI2},
        {"Long", vtI4},
        {"Float", vtR4},
        {"Double", vtR8},
        {"Date", vtDate},
        {"String", vtString},
        {"Boolean", vtBool},
        {"Byte", vtUI1},
        {"SByte", vtI1},
        {"UShort", vtUI2},
        {"ULong", vtUI4},
        {"LongLong", vtI8},
        {"ULongLong", vtUI8},
        // An item that may hold a value of any type, or an array of such
        // values (an OPC UA array of variants, structures among them).
        {"Variant", vtVariant},
    }};
    return names;
}

// Returns false and leaves out untouched for a finite value, so callers write the number
// themselves; JSON has no literal for NaN or infinity, so the JSON path asks for the word in
// quotes.
bool appendNonFinite(double value, std::string& out, bool quoted)
{
    if (std::isfinite(value))
        return false;
    const char* text = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    if (quoted)
        out += '"';
    out += text;
    if (quoted)
        out += '"';
    return true;
}

}  // namespace

// Without a precision, std::to_chars writes the shortest text that reads back to the same double,
// such as 5.050000000000001 where that is the exact value.
void ValueFormat::appendNumber(double value, std::string& out)
{
    char buffer[NumberBuffer];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The float overload finds the shortest text for a 32-bit float, so 0.1f gives "0.1" rather than
// the digits of its widened double.
void ValueFormat::appendNumber(float value, std::string& out)
{
    char buffer[NumberBuffer];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void ValueFormat::appendInteger(int64_t value, std::string& out)
{
    char buffer[NumberBuffer];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Checks run from the most common types down; a type matched by no branch, and not empty or null,
// is written as the quoted text of its toString().
void ValueFormat::appendJson(const Variant& value, std::string& out)
{
    if (const auto* d = value.get<double>()) {
        if (!appendNonFinite(*d, out, true))
            appendNumber(*d, out);
    } else if (const auto* i = value.get<int32_t>()) {
        appendInteger(*i, out);
    } else if (const auto* f = value.get<float>()) {
        if (!appendNonFinite(*f, out, true))
            appendNumber(*f, out);
    } else if (const auto* b = value.get<bool>()) {
        out += *b ? "true" : "false";
    } else if (const auto* s = value.get<int16_t>()) {
        appendInteger(*s, out);
    } else if (const auto* u = value.get<uint8_t>()) {
        appendInteger(*u, out);
    } else if (const auto* c = value.get<int8_t>()) {
        appendInteger(*c, out);
    } else if (const auto* w = value.get<uint16_t>()) {
        appendInteger(*w, out);
    } else if (const auto* dw = value.get<uint32_t>()) {
        appendInteger(*dw, out);
    } else if (const auto* ll = value.get<int64_t>()) {
        appendInteger(*ll, out);
    } else if (const auto* ull = value.get<uint64_t>()) {
        // Written here rather than through appendInteger, whose int64_t parameter would turn
        // values above 9223372036854775807 negative.
        char buffer[NumberBuffer];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *ull);
        out.append(buffer, result.ptr);
    } else if (const auto* text = value.get<std::string>()) {
        JsonText::appendQuoted(*text, out);
    } else if (const auto* date = value.get<Variant::Date>()) {
        out += '"';
        // Dates become quoted strings because JSON has no date type.
        m_dates.append(date->ole, out);
        out += '"';
    } else if (value.isArray()) {
        out += '[';
        bool first = true;
        for (const Variant& element : value.toArray().elements) {
            if (!first)
                out += ',';
            first = false;
            appendJson(element, out);
        }
        out += ']';
    } else if (value.isEmpty() || value.isNull()) {
        // Empty and null both map to JSON null, so the two cannot be told apart in the output.
        out += "null";
    } else {
        JsonText::appendQuoted(value.toString(), out);
    }
}

// Unlike JSON, texts and dates are unquoted, non-finite numbers are the bare words, and empty or
// null write nothing.
void ValueFormat::appendPlain(const Variant& value, std::string& out)
{
    // A Readable formatter rounds through ValueText to the digits the type holds; Exact uses the
    // same shortest round-trip text as JSON.
    const bool readable = m_plainNumbers == Numbers::Readable;
    if (const auto* d = value.get<double>()) {
        if (appendNonFinite(*d, out, false))
            return;
        if (readable)
            out += ValueText::ofDouble(*d);
        else
            appendNumber(*d, out);
    } else if (const auto* f = value.get<float>()) {
        if (appendNonFinite(*f, out, false))
            return;
        if (readable)
            out += ValueText::ofFloat(*f);
        else
            appendNumber(*f, out);
    } else if (const auto* text = value.get<std::string>()) {
        out += *text;
    } else if (const auto* date = value.get<Variant::Date>()) {
        m_dates.append(date->ole, out);
    } else if (value.isEmpty() || value.isNull()) {
        // nothing
    } else {
        // Integers, Booleans and arrays read the same in both forms; inside an array, texts keep
        // their JSON quotes.
        appendJson(value, out);
    }
}

std::string ValueFormat::json(const Variant& value)
{
    std::string out;
    appendJson(value, out);
    return out;
}

std::string ValueFormat::plain(const Variant& value)
{
    std::string out;
    appendPlain(value, out);
    return out;
}

std::string ValueFormat::typeName(int32_t type)
{
    // vtArray alone has no element type, so it is looked up as it stands and, with no entry, comes
    // back as its digits.
    const bool array = (type & vtArray) != 0 && type != vtArray;
    const int32_t element = array ? type - vtArray : type;
    for (const auto& [name, code] : scalarNames())
        if (code == element)
            return std::string(name) + (array ? "Array" : "");
    return std::to_string(type);
}

// Returns false for an unknown name and for a negative number, though the number is still stored
// in type; "native" gives vtEmpty, the same code as "Empty".
bool ValueFormat::typeCode(const std::string& name, int32_t& type)
{
    const char* first = name.data();
    const char* last = name.data() + name.size();
    int32_t number = 0;
    // The whole text must be digits: "12" gives 12, while "12x", or a number too large for
    // int32_t, falls through to the name lookup.
    if (const auto [end, error] = std::from_chars(first, last, number);
        error == std::errc() && end == last && first != last) {
        type = number;
        return number >= 0;
    }
    // Comparing lowered texts makes "longarray" and "LongArray" both give the Long code with the
    // vtArray bit set.
    const std::string lower = TextCase::lower(name);
    const std::string arraySuffix = "array";
    for (const auto& [typeNameText, code] : scalarNames()) {
        const std::string scalar = TextCase::lower(typeNameText);
        if (lower == scalar) {
            type = code;
            return true;
        }
        if (code > vtNull && lower == scalar + arraySuffix) {
            type = code | vtArray;
            return true;
        }
    }
    if (lower == "native") {
        type = vtEmpty;
        return true;
    }
    return false;
}

}  // namespace tagwell::cli
