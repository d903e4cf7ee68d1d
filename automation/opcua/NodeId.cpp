/*
 * Implements the text forms of node ids and GUIDs. NodeId and ExpandedNodeId both parse through
 * parseExpanded: takePrefix peels off optional "svr=" and "ns="/"nsu=" prefixes, then
 * parseIdentifier reads the i=, s=, g= or b= part, using base64 for opaque bytes. NodeId::parse
 * then rejects what a plain NodeId cannot hold. Each failure throws UaError with BadNodeIdInvalid
 * and a sentence that the tryParse variants turn into nullopt.
 */
#include "automation/opcua/NodeId.h"

#include <charconv>
#include <cstdio>

#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every message quotes the whole input text, followed by the reason.
[[noreturn]] void invalid(std::string_view text, const std::string& why)
{
    throw UaError(status::BadNodeIdInvalid, "'" + std::string(text) + "' is not a node id: " + why);
}

template <class T>
std::optional<T> parseUnsigned(std::string_view digits)
{
    T value{};
    // Signs are refused up front and every remaining character must be a digit; a value beyond the
    // type's range, such as "70000" for uint16_t, also gives nullopt.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string toBase64(const std::string& bytes)
{
    std::string out;
    // Four characters per started group of three bytes: 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Full three-byte groups become four characters; the 0, 1 or 2 bytes left over are handled
    // after the loop.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += Base64Alphabet[(n >> shift) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        if (rest == 2)
            n |= uint8_t(bytes[i + 1]) << 8;
        out += Base64Alphabet[(n >> 18) & 63];
        out += Base64Alphabet[(n >> 12) & 63];
        // One leftover byte gives two characters and "==", two give three characters and "=", so
        // the length is always a multiple of four.
        out += rest == 2 ? Base64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> fromBase64(std::string_view text)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0)
            return std::nullopt;  // data after padding
        const size_t value = Base64Alphabet.find(c);
        if (value == std::string_view::npos)
            return std::nullopt;
        // Bits arrive six at a time and a byte is emitted whenever eight or more are held; the &
        // 0xFF masks off the older bits still in the buffer.
        buffer = (buffer << 6) | uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    // Unpadded text of any length is accepted; once '=' appears there may be at most two and the
    // text length must be a multiple of four.
    if (padding > 2 || (text.size() % 4 != 0 && padding > 0))
        return std::nullopt;
    return out;
}

NodeId parseIdentifier(uint16_t ns, std::string_view id, std::string_view whole)
{
    // "ns=2" with no ';' arrives here whole and fails this check.
    if (id.size() < 2 || id[1] != '=')
        invalid(whole, "expected i=, s=, g= or b= before the identifier");
    const std::string_view value = id.substr(2);
    switch (id[0]) {
    case 'i': {
        auto numeric = parseUnsigned<uint32_t>(value);
        if (!numeric)
            invalid(whole, "i= needs a number from 0 to 4294967295");
        return NodeId(ns, *numeric);
    }
    case 's':
        // The rest is taken verbatim, so "s=a;b=c" names the identifier "a;b=c".
        return NodeId(ns, std::string(value));
    case 'g': {
        auto guid = Guid::fromText(value);
        if (!guid)
            invalid(whole, "g= needs a GUID such as 72962B91-FA75-4AE6-8D28-B404DC7DAF63");
        return NodeId(ns, *guid);
    }
    case 'b': {
        auto bytes = fromBase64(value);
        if (!bytes)
            invalid(whole, "b= needs base64 text");
        return NodeId(ns, NodeId::Opaque{std::move(*bytes)});
    }
    default:
        invalid(whole, "expected i=, s=, g= or b= before the identifier");
    }
}

// Splits "key=value;rest" when the text starts with key=.
bool takePrefix(std::string_view& text, std::string_view key, std::string_view& value)
{
    // The key needs a later ';'; the value runs up to the first one and the text is advanced past
    // it.
    if (text.substr(0, key.size()) != key)
        return false;
    const size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos)
        return false;
    value = text.substr(key.size(), semicolon - key.size());
    text.remove_prefix(semicolon + 1);
    return true;
}

ExpandedNodeId parseExpanded(std::string_view text)
{
    ExpandedNodeId result;
    std::string_view rest = text;
    std::string_view value;
    // svr= is recognised only at the very start, before the namespace part.
    if (takePrefix(rest, "svr=", value)) {
        auto index = parseUnsigned<uint32_t>(value);
        if (!index)
            invalid(text, "svr= needs a server index");
        result.serverIndex = *index;
    }
    uint16_t ns = 0;
    // nsu= and ns= exclude each other; with neither, the namespace index stays 0.
    if (takePrefix(rest, "nsu=", value)) {
        if (value.empty())
            invalid(text, "nsu= needs a namespace URI");
        result.namespaceUri = std::string(value);
    } else if (takePrefix(rest, "ns=", value)) {
        auto index = parseUnsigned<uint16_t>(value);
        if (!index)
            invalid(text, "ns= needs a namespace index from 0 to 65535");
        ns = *index;
    }
    result.nodeId = parseIdentifier(ns, rest, text);
    return result;
}

}  // namespace

std::string Guid::toText() const
{
    // 36 characters of 8-4-4-4-12 uppercase hex plus the terminating NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

std::optional<Guid> Guid::fromText(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    if (text.size() != 36)
        return std::nullopt;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        // The dashes must sit at offsets 8, 13, 18 and 23; the other 32 hex digits fill the 16
        // bytes in pairs.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]), low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[n++] = uint8_t(high * 16 + low);
        i += 2;
    }
    Guid guid;
    // Text writes each field most significant digit first, so data1 to data3 are assembled
    // big-endian from the bytes in text order.
    guid.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.data4[i] = bytes[8 + i];
    return guid;
}

uint32_t NodeId::numeric() const
{
    const uint32_t* value = std::get_if<uint32_t>(&m_id);
    // Non-numeric kinds give 0 instead of throwing.
    return value ? *value : 0;
}

bool NodeId::isNull() const
{
    // A node id outside namespace 0 is never null; in namespace 0 the empty value of each kind
    // counts as null.
    if (m_ns != 0)
        return false;
    switch (kind()) {
    case Kind::Numeric:
        return numeric() == 0;
    case Kind::String:
        return std::get<std::string>(m_id).empty();
    case Kind::Guid:
        return std::get<Guid>(m_id) == Guid{};
    case Kind::Opaque:
        return std::get<Opaque>(m_id).bytes.empty();
    }
    return false;
}

std::string NodeId::toText() const
{
    // Namespace 0 gets no prefix: NodeId(0, 2258) becomes "i=2258", NodeId(2, "Temp") becomes
    // "ns=2;s=Temp".
    std::string text = m_ns == 0 ? std::string() : "ns=" + std::to_string(m_ns) + ";";
    switch (kind()) {
    case Kind::Numeric:
        return text + "i=" + std::to_string(numeric());
    case Kind::String:
        return text + "s=" + std::get<std::string>(m_id);
    case Kind::Guid:
        return text + "g=" + std::get<Guid>(m_id).toText();
    case Kind::Opaque:
        return text + "b=" + toBase64(std::get<Opaque>(m_id).bytes);
    }
    return text;
}

NodeId NodeId::parse(std::string_view text)
{
    ExpandedNodeId expanded = parseExpanded(text);
    if (expanded.namespaceUri)
        invalid(text, "nsu= needs the server's namespace table; use the expanded form");
    // "svr=0;" is still accepted, since index 0 means this server.
    if (expanded.serverIndex != 0)
        invalid(text, "svr= names another server");
    return expanded.nodeId;
}

std::optional<NodeId> NodeId::tryParse(std::string_view text)
{
    try {
        return parse(text);
    } catch (const UaError&) {
        return std::nullopt;
    }
}

std::string ExpandedNodeId::toText() const
{
    std::string text = serverIndex ? "svr=" + std::to_string(serverIndex) + ";" : std::string();
    if (!namespaceUri)
        return text + nodeId.toText();
    // The index of the inner node id is meaningless next to a URI.
    const NodeId local = std::visit([](const auto& id) { return NodeId(0, id); }, nodeId.identifier());
    return text + "nsu=" + *namespaceUri + ";" + local.toText();
}

ExpandedNodeId ExpandedNodeId::parse(std::string_view text) { return parseExpanded(text); }

std::optional<ExpandedNodeId> ExpandedNodeId::tryParse(std::string_view text)
{
    try {
        return parse(text);
    } catch (const UaError&) {
        return std::nullopt;
    }
}

}  // namespace tagwell::opcua
