#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tagwell {

// UTF-16 text as the 8-bit text the rest of the system works with (UTF-8),
// and back, for files that other programs wrote in UTF-16.
//
// Nothing a UTF-16 text holds is lost on the way there and back: a
// surrogate without its partner becomes the three bytes UTF-8 would give
// its number, and comes back as that surrogate. On the way back a byte that
// starts no UTF-8 sequence (a letter of a Western 8-bit code page, such as
// 0xE9) becomes the character of that number (U+00E9), so that such text
// still reads as what it says.
class Utf16Text {
public:
    enum class ByteOrder { LittleEndian, BigEndian };

    // The byte order that a byte-order mark at the start of the bytes gives
    // ("\xFF\xFE" little endian, "\xFE\xFF" big endian), or nothing.
    static std::optional<ByteOrder> markedOrder(std::string_view bytes);
    static std::string_view byteOrderMark(ByteOrder order);

    // The UTF-8 form of the code units (two bytes each); a last odd byte is
    // left out.
    static std::string toUtf8(std::string_view units, ByteOrder order);
    // The code units of the text, two bytes each.
    static std::string fromUtf8(std::string_view text, ByteOrder order);
};

}  // namespace tagwell
