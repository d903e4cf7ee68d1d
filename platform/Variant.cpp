/*
 * Implements the conversions of Variant, whose value sits in a std::variant of scalars, text, Null
 * and shared arrays. Each to-method visits the stored alternative: numbers, Booleans and dates go
 * through toR8, texts are parsed by numberFromText or integerFromText, and integer targets first
 * try an exact 128-bit path before falling back to a rounded double. convertTo dispatches on a
 * type code to these methods and recurses element by element for arrays. Failures are thrown as
 * ComError through the Overflow, Type mismatch and Null helpers below.
 */
#include "platform/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <strings.h>
#include <type_traits>

#include "platform/ComError.h"
#include "platform/OleDate.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

// The source name carried by every ComError thrown from this file.
constexpr const char* Source = "Variant";

[[noreturn]] void typeMismatch()
{
    throw ComError(errors::TypeMismatch, Source, "Type mismatch");
}
[[noreturn]] void overflow() { throw ComError(errors::Overflow, Source, "Overflow"); }
[[noreturn]] void invalidUseOfNull() { throw ComError(94, Source, "Invalid use of Null"); }

// Only blanks and tabs are stripped, at both ends; other whitespace such as a newline is kept. An
// all-blank text gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// "True" and "False" in any case give -1 and 0 before any number parsing, so " true " reads as -1.
double numberFromText(const std::string& text)
{
    const std::string t = trimmed(text);
    if (equalsIgnoringCase(t, "True"))
        return -1;
    if (equalsIgnoringCase(t, "False"))
        return 0;
    if (t.empty())
        typeMismatch();
    // strtod sets errno only on a range error, so it is cleared first for the check below to
    // reflect this call alone.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(t.c_str(), &end);
    // The whole trimmed text must be consumed: "12abc" stops at 'a' and is a Type mismatch. A NaN
    // result is refused as well.
    if (end != t.c_str() + t.size() || std::isnan(value))
        typeMismatch();
    // Only an overflow to infinity is an error: " 1e400 " throws Overflow. An underflow, which
    // also sets ERANGE, keeps the small value strtod returned.
    if (errno == ERANGE && std::isinf(value))
        overflow();
    return value;
}

// Wide enough for every value of every integer type, signed and unsigned
// 64-bit included, so that conversions among integers never round.
using WideInteger = __int128;

// Texts longer than this are no exact integer of any type; they go the
// floating-point way (and overflow).
constexpr size_t MaxIntegerDigits = 30;

// The exact value of a text of decimal digits with an optional sign; none
// for any other text.
std::optional<WideInteger> integerFromText(const std::string& text)
{
    const std::string t = trimmed(text);
    size_t at = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        at = 1;
    // A lone sign leaves no digits and is no integer. Texts over 30 digits go to the
    // floating-point path, so the loop below cannot overflow: 10^30 is far below the 128-bit limit
    // of about 1.7 x 10^38.
    const size_t digits = t.size() - at;
    if (digits == 0 || digits > MaxIntegerDigits)
        return std::nullopt;
    WideInteger value = 0;
    // Any other character, a decimal point or an exponent included, makes the text no exact
    // integer: "2.5" returns nothing and is rounded through toR8 instead.
    for (size_t i = at; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        value = value * 10 + (t[i] - '0');
    }
    // The magnitude is built positive and negated at the end, so "-9223372036854775808" gives
    // exactly the int64_t minimum, which narrowed then accepts.
    return negative ? -value : value;
}

// Both limits are widened to 128 bits, so signed and unsigned bounds compare correctly: 300 as
// uint8_t, or True (-1) as any unsigned type, throws Overflow.
template <class Int>
Int narrowed(WideInteger value)
{
    if (value < WideInteger(std::numeric_limits<Int>::min()) ||
        value > WideInteger(std::numeric_limits<Int>::max()))
        overflow();
    return static_cast<Int>(value);
}

// Rounds first and checks the range after: 2147483647.4 becomes the int32_t 2147483647, while
// 2147483647.6 rounds to 2147483648 and overflows.
template <class Int>
Int roundedInteger(double value)
{
    const double r = std::nearbyint(value);  // half to even under the default rounding mode
    // The bounds as powers of two, which doubles hold exactly: the largest
    // 64-bit value itself is not a double, and rounds up to the bound.
    const double upper = std::ldexp(1.0, std::numeric_limits<Int>::digits);  // exclusive
    // For unsigned types -0.4 rounds to -0.0, which compares equal to the lower bound 0 and
    // converts to 0.
    const double lower = std::is_signed_v<Int> ? -upper : 0.0;               // inclusive
    // Written as a negated conjunction so that NaN, which fails every comparison, throws Overflow
    // too. For int32_t digits is 31, giving the range [-2147483648, 2147483648).
    if (!(r >= lower && r < upper))
        overflow();
    return static_cast<Int>(r);
}

// The number a value stands for (Variant::toR8).
struct ToDouble {
    // Empty counts as 0, True as -1 and a date as its day number; Null and arrays throw instead of
    // returning.
    double operator()(std::monostate) const { return 0; }
    double operator()(Variant::Null) const { invalidUseOfNull(); }
    double operator()(bool v) const { return v ? -1 : 0; }
    double operator()(float v) const { return v; }
    double operator()(double v) const { return v; }
    double operator()(Variant::Date v) const { return v.ole; }
    double operator()(const std::string& v) const { return numberFromText(v); }
    double operator()(const std::shared_ptr<const VariantArray>&) const { typeMismatch(); }
    // Takes the integer widths that have no overload of their own; the static_assert stops
    // anything else from reaching this template.
    template <class Int> double operator()(Int v) const
    {
        static_assert(std::is_integral_v<Int>);
        return double(v);
    }
};

}  // namespace

// The array is moved into shared immutable storage, so every copy of this Variant refers to the
// same VariantArray.
Variant::Variant(VariantArray array)
    : m_value(std::make_shared<const VariantArray>(std::move(array)))
{
}

Variant Variant::array(uint16_t elementType, std::vector<Variant> elements, int32_t lowerBound)
{
    return Variant(VariantArray{elementType, OleArray<Variant>(lowerBound, std::move(elements))});
}

uint16_t Variant::type() const
{
    struct Code {
        uint16_t operator()(std::monostate) const { return vtEmpty; }
        uint16_t operator()(Null) const { return vtNull; }
        uint16_t operator()(bool) const { return vtBool; }
        uint16_t operator()(int8_t) const { return vtI1; }
        uint16_t operator()(uint8_t) const { return vtUI1; }
        uint16_t operator()(int16_t) const { return vtI2; }
        uint16_t operator()(uint16_t) const { return vtUI2; }
        uint16_t operator()(int32_t) const { return vtI4; }
        uint16_t operator()(uint32_t) const { return vtUI4; }
        uint16_t operator()(int64_t) const { return vtI8; }
        uint16_t operator()(uint64_t) const { return vtUI8; }
        uint16_t operator()(float) const { return vtR4; }
        uint16_t operator()(double) const { return vtR8; }
        uint16_t operator()(Date) const { return vtDate; }
        uint16_t operator()(const std::string&) const { return vtString; }
        uint16_t operator()(const std::shared_ptr<const VariantArray>& a) const
        {
            // An array's code is vtArray combined with its element code: an array of vtI4 gives
            // 8192 | 3 = 8195.
            return uint16_t(vtArray | a->elementType);
        }
    };
    return std::visit(Code{}, m_value);
}

bool Variant::isArray() const
{
    return std::holds_alternative<std::shared_ptr<const VariantArray>>(m_value);
}

bool Variant::isNumeric() const
{
    switch (type()) {
    // Booleans count as numeric but not as integers; dates and texts are neither, even a text of
    // digits.
    case vtBool: case vtR4: case vtR8: return true;
    default: return isInteger();
    }
}

bool Variant::isInteger() const
{
    switch (type()) {
    case vtI1: case vtUI1: case vtI2: case vtUI2: case vtI4: case vtUI4: case vtI8: case vtUI8:
        return true;
    default: return false;
    }
}

double Variant::toR8() const
{
    return std::visit(ToDouble{}, m_value);
}

template <class Int>
Int Variant::toInteger() const
{
    // Integers, Booleans and integer texts convert exactly; everything else
    // through a double, rounded half to even.
    const std::optional<WideInteger> exact = std::visit(
        [](const auto& v) -> std::optional<WideInteger> {
            using T = std::decay_t<decltype(v)>;
            // True gives -1 exactly and integers of any width widen without loss. A text gives a
            // value only when it is an exact integer, and all other alternatives give nothing.
            if constexpr (std::is_same_v<T, bool>)
                return v ? -1 : 0;
            else if constexpr (std::is_integral_v<T>)
                return WideInteger(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return integerFromText(v);
            else
                return std::nullopt;
        },
        m_value);
    // An exact value is only range-checked; anything else takes the rounded double path, so "2.5"
    // gives 2, 3.5 gives 4 and Empty gives 0, while "abc", Null and arrays throw from toR8.
    if (exact)
        return narrowed<Int>(*exact);
    return roundedInteger<Int>(toR8());
}

bool Variant::toBool() const
{
    // A stored Boolean is returned as is; anything else is true when its number is nonzero, so
    // "0", "False" and Empty are false, and Null and arrays throw.
    if (const bool* b = get<bool>())
        return *b;
    return toR8() != 0;
}

int8_t Variant::toI1() const { return toInteger<int8_t>(); }
uint8_t Variant::toByte() const { return toInteger<uint8_t>(); }
int16_t Variant::toI2() const { return toInteger<int16_t>(); }
uint16_t Variant::toUI2() const { return toInteger<uint16_t>(); }
int32_t Variant::toI4() const { return toInteger<int32_t>(); }
uint32_t Variant::toUI4() const { return toInteger<uint32_t>(); }
int64_t Variant::toI8() const { return toInteger<int64_t>(); }
uint64_t Variant::toUI8() const { return toInteger<uint64_t>(); }

float Variant::toR4() const
{
    const double d = toR8();
    // Infinities and NaN pass through unchanged; only a finite double beyond the float range, such
    // as 1e39, is an Overflow.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        overflow();
    return static_cast<float>(d);
}

double Variant::toDate() const
{
    // A text is tried as a date first; one that OleDate::parse does not accept falls back to toR8
    // and is read as a day number.
    if (const std::string* s = get<std::string>()) {
        if (auto parsed = OleDate::parse(trimmed(*s)))
            return *parsed;
    }
    return toR8();
}

std::string Variant::toString() const
{
    struct ToText {
        // Empty gives an empty text.
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(Null) const { invalidUseOfNull(); }
        std::string operator()(bool v) const { return ValueText::ofBoolean(v); }
        std::string operator()(int8_t v) const { return ValueText::plain(v); }
        std::string operator()(uint8_t v) const { return ValueText::plain(v); }
        std::string operator()(int16_t v) const { return ValueText::plain(v); }
        std::string operator()(uint16_t v) const { return ValueText::plain(v); }
        std::string operator()(int32_t v) const { return ValueText::plain(v); }
        std::string operator()(uint32_t v) const { return ValueText::plain(v); }
        std::string operator()(int64_t v) const { return ValueText::plain(v); }
        // uint64_t needs its own writer because plain takes int64_t, which cannot hold values
        // above 9223372036854775807.
        std::string operator()(uint64_t v) const { return ValueText::plainUnsigned(v); }
        std::string operator()(float v) const { return ValueText::ofFloat(v); }
        std::string operator()(double v) const { return ValueText::ofDouble(v); }
        std::string operator()(Date v) const { return OleDate::toText(v.ole); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const std::shared_ptr<const VariantArray>&) const { typeMismatch(); }
    };
    return std::visit(ToText{}, m_value);
}

const VariantArray& Variant::toArray() const
{
    // The reference points into the shared storage and stays valid while this Variant, or any copy
    // of it, still holds the array.
    if (auto a = get<std::shared_ptr<const VariantArray>>())
        return **a;
    typeMismatch();
}

Variant Variant::convertTo(uint16_t target) const
{
    // Checked before the array branch, so an array asked for its own type code, or for vtVariant,
    // comes back unchanged without visiting its elements.
    if (target == vtEmpty || target == vtVariant || target == type())
        return *this;
    // Each element is converted to the element code and the source's lower bound is kept. A scalar
    // source throws Type mismatch from toArray, and one failing element ends the whole conversion
    // with its error.
    if (target & vtArray) {
        const uint16_t elementType = target & ~vtArray;
        const VariantArray& source = toArray();
        std::vector<Variant> converted;
        converted.reserve(source.elements.size());
        for (const Variant& element : source.elements)
            converted.push_back(element.convertTo(elementType));
        return Variant::array(elementType, std::move(converted), source.elements.lbound());
    }
    if (isArray())
        typeMismatch();
    switch (target) {
    case vtBool: return Variant(toBool());
    case vtI1: return Variant(toI1());
    case vtUI1: return Variant(toByte());
    case vtI2: return Variant(toI2());
    case vtUI2: return Variant(toUI2());
    case vtI4: return Variant(toI4());
    case vtUI4: return Variant(toUI4());
    case vtI8: return Variant(toI8());
    case vtUI8: return Variant(toUI8());
    case vtR4: return Variant(toR4());
    case vtR8: return Variant(toR8());
    // The result keeps the day number in a Date alternative, so a date text becomes its parsed
    // day.
    case vtDate: return Variant::fromDate(toDate());
    case vtString: return Variant(toString());
    // Any non-array value becomes Null here without being read.
    case vtNull: return Variant::null();
    default: typeMismatch();
    }
}

bool Variant::operator==(const Variant& other) const
{
    // Values stored as different alternatives are never equal, so int32_t 5 and int64_t 5, or 1
    // and "1", compare unequal.
    if (m_value.index() != other.m_value.index())
        return false;
    // Arrays compare by element code and contents, because comparing the storage directly would
    // compare the shared_ptr addresses.
    if (isArray()) {
        const VariantArray& a = toArray();
        const VariantArray& b = other.toArray();
        return a.elementType == b.elementType && a.elements == b.elements;
    }
    return m_value == other.m_value;
}

}  // namespace tagwell
