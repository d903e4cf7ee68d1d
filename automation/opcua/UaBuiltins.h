#pragma once

// The small built-in value types of the OPC UA binary encoding. They are
// plain aggregates without behaviour of their own; NodeId, UaVariant,
// DataValue and DiagnosticInfo, which have rules, live in files of their own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "automation/opcua/NodeId.h"

namespace tagwell::opcua {

// A String of the protocol: std::nullopt is the null string (length -1 on
// the wire), which is not the same as the empty string (length 0).
using UaString = std::optional<std::string>;

// 100-nanosecond ticks since 1601-01-01 UTC; 0 means "no time".
struct DateTime {
    // Seconds from 1601-01-01 to the Unix epoch.
    static constexpr int64_t UnixEpochSeconds = 11'644'473'600;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMillisecond = 10'000;

    int64_t ticks = 0;

    static constexpr DateTime fromUnixMilliseconds(int64_t ms)
    {
        return DateTime{(ms + UnixEpochSeconds * 1000) * TicksPerMillisecond};
    }
    constexpr int64_t unixMilliseconds() const
    {
        return ticks / TicksPerMillisecond - UnixEpochSeconds * 1000;
    }
    constexpr bool isSet() const { return ticks != 0; }
    constexpr bool operator==(const DateTime&) const = default;
};

// A ByteString: raw bytes, kept in a std::string; null differs from empty.
struct ByteString {
    std::optional<std::string> bytes;
    bool operator==(const ByteString&) const = default;
};

// An XmlElement: XML text carried as UTF-8 bytes; null differs from empty.
struct XmlElement {
    std::optional<std::string> xml;
    bool operator==(const XmlElement&) const = default;
};

// A name qualified by the index of its namespace ("2:Temperature").
struct QualifiedName {
    uint16_t namespaceIndex = 0;
    UaString name;
    bool operator==(const QualifiedName&) const = default;
};

// A text with its locale; either part may be absent.
struct LocalizedText {
    UaString locale;
    UaString text;
    bool operator==(const LocalizedText&) const = default;
};

// A structure the variant cannot hold directly: its binary (or XML)
// encoding id and the encoded body. Bodies of types this client does not
// know stay bytes; the service layer decodes the ones it needs (ranges,
// units, server status, notifications) from `body`.
struct ExtensionObject {
    enum class Encoding : uint8_t { None = 0, Binary = 1, Xml = 2 };

    NodeId typeId;
    Encoding encoding = Encoding::None;
    std::string body;

    bool isEmpty() const { return encoding == Encoding::None; }
    bool operator==(const ExtensionObject&) const = default;
};

}  // namespace tagwell::opcua
