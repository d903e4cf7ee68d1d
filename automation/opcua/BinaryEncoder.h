#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/opcua/DataValue.h"
#include "automation/opcua/DiagnosticInfo.h"
#include "automation/opcua/UaVariant.h"

namespace tagwell::opcua {

// Appends the OPC UA binary encoding of values to a byte buffer: integers
// and floats little-endian, strings as Int32 length and UTF-8 bytes (length
// -1 for null), node ids in the shortest encoding that holds them.
//
// Encoding cannot fail for values built through the types' own constructors;
// a variant whose element types disagree (only possible by hand) throws
// UaError (BadEncodingError).
class BinaryEncoder {
public:
    BinaryEncoder() = default;
    explicit BinaryEncoder(size_t reserve) { m_bytes.reserve(reserve); }

    const std::string& bytes() const { return m_bytes; }
    std::string take() { return std::move(m_bytes); }
    size_t size() const { return m_bytes.size(); }

    void writeBoolean(bool v) { writeByte(v ? 1 : 0); }
    void writeSByte(int8_t v) { writeByte(uint8_t(v)); }
    void writeByte(uint8_t v) { m_bytes.push_back(char(v)); }
    void writeInt16(int16_t v) { writeLittleEndian(uint16_t(v), 2); }
    void writeUInt16(uint16_t v) { writeLittleEndian(v, 2); }
    void writeInt32(int32_t v) { writeLittleEndian(uint32_t(v), 4); }
    void writeUInt32(uint32_t v) { writeLittleEndian(v, 4); }
    void writeInt64(int64_t v) { writeLittleEndian(uint64_t(v), 8); }
    void writeUInt64(uint64_t v) { writeLittleEndian(v, 8); }
    void writeFloat(float v);
    void writeDouble(double v);
    void writeString(const UaString& v);
    void writeString(std::string_view v);
    void writeString(const std::string& v) { writeString(std::string_view(v)); }
    void writeString(const char* v) { writeString(std::string_view(v)); }
    void writeDateTime(DateTime v) { writeInt64(v.ticks); }
    void writeGuid(const Guid& v);
    void writeByteString(const ByteString& v) { writeString(v.bytes); }
    void writeXmlElement(const XmlElement& v) { writeString(v.xml); }
    void writeNodeId(const NodeId& v);
    void writeExpandedNodeId(const ExpandedNodeId& v);
    void writeStatusCode(StatusCode v) { writeUInt32(v.code); }
    void writeQualifiedName(const QualifiedName& v);
    void writeLocalizedText(const LocalizedText& v);
    void writeExtensionObject(const ExtensionObject& v);
    void writeDataValue(const DataValue& v);
    void writeVariant(const UaVariant& v);
    void writeDiagnosticInfo(const DiagnosticInfo& v);

    // An array: Int32 count, then each element written by `writeOne`.
    template <class T, class Write>
    void writeArray(const std::vector<T>& values, Write writeOne)
    {
        writeInt32(int32_t(values.size()));
        for (const T& value : values)
            writeOne(*this, value);
    }
    void writeRaw(std::string_view bytes) { m_bytes.append(bytes); }
    // Overwrites 4 bytes at `offset` (a size field written before its content).
    void patchUInt32(size_t offset, uint32_t v);

private:
    void writeLittleEndian(uint64_t v, int bytes);
    void writeNodeIdWithFlags(const NodeId& v, uint8_t flags);
    void writeScalar(const UaScalar& v);

    std::string m_bytes;
};

}  // namespace tagwell::opcua
