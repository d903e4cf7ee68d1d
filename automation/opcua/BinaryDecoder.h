#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "automation/opcua/DataValue.h"
#include "automation/opcua/DiagnosticInfo.h"
#include "automation/opcua/UaVariant.h"

namespace tagwell::opcua {

// Reads the OPC UA binary encoding from a byte range it does not own (the
// range must outlive the decoder).
//
// Nothing read from the input is trusted: every length and count is checked
// against the bytes that are left before anything is allocated (an element
// takes at least one byte, so a count can never exceed what is left), and
// values that nest (variants in variants, diagnostic infos) are limited to
// MaxNesting levels. The elements of all arrays of one input together are
// limited to MaxElements, which bounds the memory a decoded message takes
// whatever the input (an element in memory is larger than its one byte on
// the wire). Malformed input throws UaError with BadDecodingError
// (or BadEncodingLimitsExceeded for nesting) and a sentence naming what was
// wrong and where; the decoder is then unusable.
class BinaryDecoder {
public:
    static constexpr int MaxNesting = 32;
    static constexpr int32_t ReserveLimit = 1024;
    static constexpr uint64_t MaxElements = 2'000'000;

    explicit BinaryDecoder(std::string_view bytes) : m_data(bytes) {}

    size_t position() const { return m_pos; }
    size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos == m_data.size(); }

    bool readBoolean() { return readByte() != 0; }
    int8_t readSByte() { return int8_t(readByte()); }
    uint8_t readByte()
    {
        need(1, "A byte");
        return uint8_t(m_data[m_pos++]);
    }
    int16_t readInt16() { return int16_t(readLittleEndian<uint16_t>()); }
    uint16_t readUInt16() { return readLittleEndian<uint16_t>(); }
    int32_t readInt32() { return int32_t(readLittleEndian<uint32_t>()); }
    uint32_t readUInt32() { return readLittleEndian<uint32_t>(); }
    int64_t readInt64() { return int64_t(readLittleEndian<uint64_t>()); }
    uint64_t readUInt64() { return readLittleEndian<uint64_t>(); }
    float readFloat() { return std::bit_cast<float>(readUInt32()); }
    double readDouble() { return std::bit_cast<double>(readUInt64()); }
    UaString readString();
    DateTime readDateTime() { return DateTime{readInt64()}; }
    Guid readGuid();
    ByteString readByteString() { return ByteString{readString()}; }
    XmlElement readXmlElement() { return XmlElement{readString()}; }
    NodeId readNodeId();
    ExpandedNodeId readExpandedNodeId();
    StatusCode readStatusCode() { return StatusCode(readUInt32()); }
    QualifiedName readQualifiedName();
    LocalizedText readLocalizedText();
    ExtensionObject readExtensionObject();
    DataValue readDataValue();
    // The same into a data value that is already there (a notification's,
    // say), without moving the value around afterwards.
    void readDataValue(DataValue& value);
    UaVariant readVariant();
    DiagnosticInfo readDiagnosticInfo();

    // The count of an array whose elements take at least `minElementSize`
    // bytes each: -1 (null) or a count that fits in the bytes left.
    int32_t readArrayLength(size_t minElementSize = 1);
    // An array read element by element; a null array reads as empty.
    template <class Read>
    auto readArray(Read readOne, size_t minElementSize = 1)
    {
        using T = decltype(readOne(*this));
        const int32_t count = readArrayLength(minElementSize);
        std::vector<T> values;
        // Grows with what was actually decoded, never with the claimed count
        // alone: each element has consumed input of its own.
        if (count > 0)
            values.reserve(size_t(std::min(count, ReserveLimit)));
        for (int32_t i = 0; i < count; ++i)
            values.push_back(readOne(*this));
        return values;
    }
    std::string_view readRaw(size_t count);
    // Fails unless every byte was read: a structure followed by junk is as
    // malformed as a truncated one.
    void expectEnd(const char* what) const;

    [[noreturn]] void fail(const std::string& why) const;

private:
    // Counts one level of nesting for as long as it lives.
    class Nesting {
    public:
        explicit Nesting(BinaryDecoder& decoder);
        ~Nesting() { --m_decoder.m_depth; }

    private:
        BinaryDecoder& m_decoder;
    };

    // An unsigned integer of sizeof(T) bytes, least significant first.
    template <class T>
    T readLittleEndian()
    {
        need(sizeof(T), "A number");
        T v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, m_data.data() + m_pos, sizeof(T));
        } else {
            for (size_t i = 0; i < sizeof(T); ++i)
                v |= T(T(uint8_t(m_data[m_pos + i])) << (8 * i));
        }
        m_pos += sizeof(T);
        return v;
    }
    void need(size_t count, const char* what) const
    {
        if (count > remaining()) [[unlikely]]
            notEnough(count, what);
    }
    [[noreturn]] void notEnough(size_t count, const char* what) const;
    void readVariant(std::optional<UaVariant>& value);
    NodeId readNodeIdBody(uint8_t encoding);
    UaScalar readScalar(uint8_t typeId);

    std::string_view m_data;
    size_t m_pos = 0;
    int m_depth = 0;
    uint64_t m_elements = 0;
};

}  // namespace tagwell::opcua
