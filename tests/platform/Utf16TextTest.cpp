/*
 * Checks Utf16Text. toUtf8 turns UTF-16 bytes of a given order into UTF-8, and fromUtf8 turns them
 * back. markedOrder takes the order from a leading mark. Both conversions are expected to give
 * back exactly what went in, even for unpaired surrogates and for bytes that are not valid UTF-8.
 * The helpers build little-endian unit bytes and swap each pair for big-endian.
 */
#include <gtest/gtest.h>

#include "platform/Utf16Text.h"

using namespace tagwell;

namespace {

using Order = Utf16Text::ByteOrder;

// Code units written little endian, two bytes each.
std::string units(std::initializer_list<uint16_t> codes)
{
    std::string bytes;
    for (const uint16_t code : codes) {
        // Low byte first: 0x20AC gives 0xAC, then 0x20.
        bytes += char(code & 0xFF);
        bytes += char(code >> 8);
    }
    return bytes;
}

std::string swapped(std::string bytes)
{
    // Exchanges the two bytes of each pair; an odd last byte stays where it is.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

}  // namespace

TEST(Utf16Text, EveryCodeUnitSequenceComesBackAsItWas)
{
    struct Case { const char* name; std::string units; std::string utf8; };
    // A surrogate without its partner becomes the three-byte form of its own number rather than a
    // replacement character, so fromUtf8 can restore that unit. In the two-high-surrogates row,
    // the first stands alone and the second pairs with the low one.
    const Case cases[] = {
        {"ASCII", units({'[', 'H', ']', '\r', '\n'}), "[H]\r\n"},
        {"Western letters", units({0xE9, 0xB0, 0xFF}), "\xC3\xA9\xC2\xB0\xC3\xBF"},
        {"three-byte characters", units({0x20AC, 0xFFFD, 0x0800}), "\xE2\x82\xAC\xEF\xBF\xBD\xE0\xA0\x80"},
        {"a surrogate pair", units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
        {"the last code point", units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
        {"a high surrogate alone", units({'a', 0xD800, 'b'}), "a\xED\xA0\x80" "b"},
        {"a low surrogate alone", units({0xDC00}), "\xED\xB0\x80"},
        {"two high surrogates", units({0xD800, 0xD800, 0xDC00}), "\xED\xA0\x80\xF0\x90\x80\x80"},
        {"a zero unit", units({'a', 0, 'b'}), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16Text::toUtf8(c.units, Order::LittleEndian), c.utf8) << c.name;
        EXPECT_EQ(Utf16Text::fromUtf8(c.utf8, Order::LittleEndian), c.units) << c.name;
        EXPECT_EQ(Utf16Text::toUtf8(swapped(c.units), Order::BigEndian), c.utf8) << c.name;
        EXPECT_EQ(Utf16Text::fromUtf8(c.utf8, Order::BigEndian), swapped(c.units)) << c.name;
    }
    // The odd trailing byte forms no unit and is dropped.
    EXPECT_EQ(Utf16Text::toUtf8(units({'a'}) + "\x62", Order::LittleEndian), "a") << "an odd last byte";
}

TEST(Utf16Text, BytesThatAreNotUtf8BecomeTheCharactersOfTheirNumbers)
{
    struct Case { const char* name; std::string text; std::string units; };
    // Each byte that does not begin a complete, valid sequence becomes one unit of the same
    // number. In the cut-short row, both bytes become units.
    const Case cases[] = {
        {"a Western letter", "Caf\xE9", units({'C', 'a', 'f', 0xE9})},
        {"a lead byte without its continuation", "\xC3" "a", units({0xC3, 'a'})},
        {"an overlong form", "\xC0\xAF", units({0xC0, 0xAF})},
        {"a sequence cut short at the end", "\xE2\x82", units({0xE2, 0x82})},
        {"beyond the last code point", "\xF4\x90\x80\x80", units({0xF4, 0x90, 0x80, 0x80})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16Text::fromUtf8(c.text, Order::LittleEndian), c.units) << c.name;
}

TEST(Utf16Text, OnlyAUtf16MarkGivesAByteOrder)
{
    // Only the two UTF-16 marks give an order; a UTF-8 mark, a lone byte and empty text give none.
    EXPECT_EQ(Utf16Text::markedOrder("\xFF\xFE[\0"), Order::LittleEndian);
    EXPECT_EQ(Utf16Text::markedOrder("\xFE\xFF\0["), Order::BigEndian);
    EXPECT_EQ(Utf16Text::markedOrder("\xEF\xBB\xBF["), std::nullopt);
    EXPECT_EQ(Utf16Text::markedOrder("\xFF"), std::nullopt);
    EXPECT_EQ(Utf16Text::markedOrder(""), std::nullopt);
}
