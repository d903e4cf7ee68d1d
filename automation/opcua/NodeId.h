#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tagwell::opcua {

// A GUID as OPC UA encodes it: Data1-3 little-endian, Data4 as it stands.
// Its text is the usual "72962B91-FA75-4AE6-8D28-B404DC7DAF63".
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;
    auto operator<=>(const Guid&) const = default;

    std::string toText() const;
    // Accepts the text with or without braces, in either letter case.
    static std::optional<Guid> fromText(std::string_view text);
};

// A node's identifier: a namespace index and a numeric, string, GUID or
// opaque (byte string) identifier.
//
// Its text form, as users type it and as item IDs carry it:
//   "i=2258"                       numeric, namespace 0 (the "ns=0;" is left out)
//   "ns=2;s=Line1.Temp"            string
//   "ns=1;g=72962B91-FA75-4AE6-8D28-B404DC7DAF63"
//   "ns=1;b=M/RbKBsRVkePCePcx24oRA=="   opaque, base64
// Everything after "s=" belongs to the identifier, ";" and "=" included.
class NodeId {
public:
    enum class Kind : uint8_t { Numeric, String, Guid, Opaque };
    // The opaque identifier's bytes are kept in a std::string of their own
    // type, so that it cannot be mistaken for a string identifier.
    struct Opaque {
        std::string bytes;
        bool operator==(const Opaque&) const = default;
        auto operator<=>(const Opaque&) const = default;
    };
    using Identifier = std::variant<uint32_t, std::string, Guid, Opaque>;

    NodeId() = default;  // i=0, the null node id
    NodeId(uint16_t namespaceIndex, uint32_t numeric) : m_ns(namespaceIndex), m_id(numeric) {}
    NodeId(uint16_t namespaceIndex, std::string text) : m_ns(namespaceIndex), m_id(std::move(text)) {}
    NodeId(uint16_t namespaceIndex, Guid guid) : m_ns(namespaceIndex), m_id(guid) {}
    NodeId(uint16_t namespaceIndex, Opaque bytes) : m_ns(namespaceIndex), m_id(std::move(bytes)) {}

    uint16_t namespaceIndex() const { return m_ns; }
    Kind kind() const { return Kind(m_id.index()); }
    const Identifier& identifier() const { return m_id; }
    // The numeric identifier; 0 for the other kinds.
    uint32_t numeric() const;
    bool isNull() const;

    bool operator==(const NodeId&) const = default;
    auto operator<=>(const NodeId&) const = default;

    // The text form described above.
    std::string toText() const;
    // Parses "ns=<index>;<id>" or "<id>". A text with "nsu=" is not a NodeId
    // (it needs the server's namespace table): parse it as ExpandedNodeId.
    // Throws UaError (BadNodeIdInvalid) with a sentence saying what is wrong.
    static NodeId parse(std::string_view text);
    static std::optional<NodeId> tryParse(std::string_view text);

private:
    uint16_t m_ns = 0;
    Identifier m_id = uint32_t(0);
};

// A NodeId that may name its namespace by URI instead of index, and its
// server by index in the server table (0 = this server). Text forms: those
// of NodeId, plus "nsu=<uri>;<id>" and a leading "svr=<index>;".
struct ExpandedNodeId {
    NodeId nodeId;
    std::optional<std::string> namespaceUri;  // when set, it names the namespace
    uint32_t serverIndex = 0;

    bool operator==(const ExpandedNodeId&) const = default;

    std::string toText() const;
    // Throws UaError (BadNodeIdInvalid) for a malformed text.
    static ExpandedNodeId parse(std::string_view text);
    static std::optional<ExpandedNodeId> tryParse(std::string_view text);
};

}  // namespace tagwell::opcua
