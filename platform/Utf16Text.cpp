/*
 * Converts between UTF-8 and UTF-16 held as raw bytes in either byte order, and recognizes a
 * byte-order mark at the start of such bytes. toUtf8 joins surrogate pairs and writes any unpaired
 * surrogate as its own three-byte sequence. fromUtf8 accepts those sequences back, and turns each
 * byte that starts no well-formed sequence into one unit of that byte's value, so unpaired
 * surrogates survive a round trip unchanged.
 */
#include "platform/Utf16Text.h"

#include <cstdint>

namespace tagwell {

namespace {

constexpr std::string_view LittleEndianMark = "\xFF\xFE";
constexpr std::string_view BigEndianMark = "\xFE\xFF";
constexpr size_t UnitSize = 2;

constexpr uint32_t HighSurrogateFirst = 0xD800;
constexpr uint32_t LowSurrogateFirst = 0xDC00;
constexpr uint32_t SurrogateEnd = 0xE000;
constexpr uint32_t SupplementaryFirst = 0x10000;
constexpr uint32_t SurrogateBits = 10;
constexpr uint32_t SurrogateMask = 0x3FF;
constexpr uint32_t ContinuationMark = 0x80;
constexpr uint32_t ContinuationBits = 6;
constexpr uint32_t ContinuationMask = 0x3F;

// The byte index is the unit index times two; nothing checks bounds, so callers keep index below
// the byte count divided by two.
uint32_t unitAt(std::string_view units, size_t index, Utf16Text::ByteOrder order)
{
    const auto first = uint8_t(units[index * UnitSize]);
    const auto second = uint8_t(units[index * UnitSize + 1]);
    return order == Utf16Text::ByteOrder::LittleEndian ? uint32_t(first | second << 8)
                                                       : uint32_t(first << 8 | second);
}

// Only the low 16 bits of unit are written; every caller passes a value below 0x10000.
void putUnit(std::string& out, uint32_t unit, Utf16Text::ByteOrder order)
{
    const char low = char(unit & 0xFF);
    const char high = char(unit >> 8);
    if (order == Utf16Text::ByteOrder::LittleEndian) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

// UTF-8 of a code point below 0x110000, surrogate numbers included.
void putUtf8(std::string& out, uint32_t point)
{
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xC0 | point >> ContinuationBits);
        out += char(ContinuationMark | (point & ContinuationMask));
    } else if (point < SupplementaryFirst) {
        out += char(0xE0 | point >> (2 * ContinuationBits));
        out += char(ContinuationMark | (point >> ContinuationBits & ContinuationMask));
        out += char(ContinuationMark | (point & ContinuationMask));
    } else {
        out += char(0xF0 | point >> (3 * ContinuationBits));
        out += char(ContinuationMark | (point >> (2 * ContinuationBits) & ContinuationMask));
        out += char(ContinuationMark | (point >> ContinuationBits & ContinuationMask));
        out += char(ContinuationMark | (point & ContinuationMask));
    }
}

bool isHighSurrogate(uint32_t unit) { return unit >= HighSurrogateFirst && unit < LowSurrogateFirst; }
bool isLowSurrogate(uint32_t unit) { return unit >= LowSurrogateFirst && unit < SurrogateEnd; }

// The range the byte after a lead byte must fall in, and the sequence's
// length: the shortest forms of UTF-8 only, surrogate numbers (0xED 0xA0 to
// 0xBF) allowed.
struct Lead {
    size_t length = 0;
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
};

// 0xE0 and 0xF0 narrow the second byte to keep out longer-than-needed forms, and 0xF4 caps code
// points at 0x10FFFF; 0xC0, 0xC1, continuation bytes and 0xF5 and above start nothing.
Lead leadOf(uint8_t byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {};
}

// The code point of the UTF-8 sequence at text[at], and its length; nothing
// when no whole sequence starts there.
std::optional<uint32_t> sequenceAt(std::string_view text, size_t at, size_t& length)
{
    const auto lead = uint8_t(text[at]);
    const Lead form = leadOf(lead);
    // This also rejects a sequence cut short by the end of text.
    if (form.length == 0 || text.size() - at < form.length)
        return std::nullopt;
    const auto second = uint8_t(text[at + 1]);
    if (second < form.secondLow || second > form.secondHigh)
        return std::nullopt;
    // The lead keeps 7 minus length payload bits (0x1F, 0x0F or 0x07); for example, C3 A9 gives 3
    // << 6 | 0x29 = 0xE9.
    uint32_t point = lead & (0x7F >> form.length);
    for (size_t i = 1; i < form.length; ++i) {
        const auto byte = uint8_t(text[at + i]);
        if ((byte & 0xC0) != ContinuationMark)
            return std::nullopt;
        point = point << ContinuationBits | (byte & ContinuationMask);
    }
    length = form.length;
    return point;
}

}  // namespace

std::optional<Utf16Text::ByteOrder> Utf16Text::markedOrder(std::string_view bytes)
{
    // Only the first two bytes are compared, and the mark is not removed from bytes.
    if (bytes.substr(0, LittleEndianMark.size()) == LittleEndianMark)
        return ByteOrder::LittleEndian;
    if (bytes.substr(0, BigEndianMark.size()) == BigEndianMark)
        return ByteOrder::BigEndian;
    return std::nullopt;
}

std::string_view Utf16Text::byteOrderMark(ByteOrder order)
{
    return order == ByteOrder::LittleEndian ? LittleEndianMark : BigEndianMark;
}

std::string Utf16Text::toUtf8(std::string_view units, ByteOrder order)
{
    // A trailing odd byte is dropped: five bytes give two units.
    const size_t count = units.size() / UnitSize;
    std::string text;
    text.reserve(count + count / 2);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t unit = unitAt(units, i, order);
        // A high surrogate is paired only when a low one follows it; for example, D801 then DC37
        // gives 0x10000 + (0x001 << 10 | 0x037) = 0x10437. Any other unit, a lone surrogate
        // included, is written as it is.
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(unitAt(units, i + 1, order))) {
            const uint32_t low = unitAt(units, ++i, order);
            putUtf8(text, SupplementaryFirst + ((unit & SurrogateMask) << SurrogateBits | (low & SurrogateMask)));
        } else {
            putUtf8(text, unit);
        }
    }
    return text;
}

std::string Utf16Text::fromUtf8(std::string_view text, ByteOrder order)
{
    std::string units;
    // Each input byte yields at most two output bytes, so this one reservation is enough.
    units.reserve(text.size() * UnitSize);
    for (size_t at = 0; at < text.size();) {
        size_t length = 1;
        // length stays 1 when no sequence is found, so a stray byte such as a lone 0xE9 becomes
        // unit 0x00E9 and the scan moves on by one byte.
        const uint32_t point = sequenceAt(text, at, length).value_or(uint8_t(text[at]));
        // For 0x10437, the offset 0x0437 gives high D800 | 0x001 = D801 and low DC00 | 0x037 =
        // DC37.
        if (point >= SupplementaryFirst) {
            const uint32_t offset = point - SupplementaryFirst;
            putUnit(units, HighSurrogateFirst | offset >> SurrogateBits, order);
            putUnit(units, LowSurrogateFirst | (offset & SurrogateMask), order);
        } else {
            putUnit(units, point, order);
        }
        at += length;
    }
    return units;
}

}  // namespace tagwell
