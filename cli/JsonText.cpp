#include "cli/JsonText.h"

namespace tagwell::cli {

namespace {

constexpr char Hex[] = "0123456789abcdef";

void appendEscapedByte(unsigned char byte, std::string& out)
{
    out += "\\u00";
    out += Hex[byte >> 4];
    out += Hex[byte & 0xF];
}

}  // namespace

size_t JsonText::utf8Length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above lie beyond
    // U+10FFFF. These leads, like any stray continuation byte, reach the zero return.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // Only the second byte has a narrowed range, so E0 80 80 fails here because E0 needs at least
    // A0.
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

void JsonText::appendQuoted(std::string_view text, std::string& out)
{
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = utf8Length(text, i);
            if (length == 0) {
                appendEscapedByte(c, out);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                appendEscapedByte(c, out);
            else
                out += char(c);
        }
        ++i;
    }
    out += '"';
}

std::string JsonText::quoted(std::string_view text)
{
    std::string out;
    appendQuoted(text, out);
    return out;
}

}  // namespace tagwell::cli
