/*
 * Converts between readable hex text and raw bytes, so tests can write expected wire data
 * compactly and print mismatches legibly.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tagwell::opcua::test {

// "0C 02 00 00 00 48 69" -> the bytes; spaces are ignored.
inline std::string hexBytes(std::string_view hex)
{
    std::string bytes;
    // The value -1 means no high nibble is pending. Any non-hex character is skipped, not only
    // spaces, and a trailing odd digit is dropped, so "0C 0" yields the single byte 0x0C.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            bytes += char(high * 16 + v);
            high = -1;
        }
    }
    return bytes;
}

// The bytes as "0C 02 00", for readable failure messages.
inline std::string toHex(std::string_view bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (char c : bytes) {
        if (!hex.empty())
            hex += ' ';
        // The high nibble is written first, so byte 0x0C becomes "0C".
        hex += Digits[uint8_t(c) >> 4];
        hex += Digits[uint8_t(c) & 15];
    }
    return hex;
}

}  // namespace tagwell::opcua::test
