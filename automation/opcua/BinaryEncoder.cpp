/*
 * Appends OPC UA binary bytes for the library's value types to one growing buffer. Each composite
 * writer first emits a leading byte, either an encoding byte or a presence mask, and then only the
 * parts that byte announces, in a fixed order. All of them end in the primitive writers and
 * writeLittleEndian. writeVariant and writeScalar call each other for nested variants, data values
 * and diagnostic infos, so a value is written depth first into the same buffer. patchUInt32 lets a
 * caller fill in a size field once the content it measures has been appended.
 */
#include "automation/opcua/BinaryEncoder.h"

#include <bit>

#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {
// NodeId encoding bytes and the flags an ExpandedNodeId adds.
constexpr uint8_t TwoByte = 0, FourByte = 1, Numeric = 2, StringId = 3, GuidId = 4, OpaqueId = 5;
// Both flags sit in the top bits of the NodeId encoding byte, above the encodings 0 to 5, so
// writeNodeIdWithFlags can OR them in.
constexpr uint8_t NamespaceUriFlag = 0x80, ServerIndexFlag = 0x40;
// In a Variant's encoding byte the low bits hold the BuiltinType; 0x80 marks an array and 0x40
// marks a dimensions array written after the elements.
constexpr uint8_t ArrayFlag = 0x80, DimensionsFlag = 0x40;
}  // namespace

// Writes the least significant byte first whatever the host byte order; the shifts drop higher
// bits, so 0x1234 with 2 bytes appends 0x34 then 0x12.
void BinaryEncoder::writeLittleEndian(uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        m_bytes.push_back(char((v >> (8 * i)) & 0xFF));
}

// The four bytes at `offset` must already be in the buffer; they are written in the same byte
// order as writeLittleEndian.
void BinaryEncoder::patchUInt32(size_t offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        m_bytes[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// bit_cast keeps the IEEE bit pattern as it is, including NaN payloads and negative zero.
void BinaryEncoder::writeFloat(float v) { writeUInt32(std::bit_cast<uint32_t>(v)); }
void BinaryEncoder::writeDouble(double v) { writeUInt64(std::bit_cast<uint64_t>(v)); }

void BinaryEncoder::writeString(const UaString& v)
{
    // A UaString without a value is a null string, written as length -1 with no bytes; an empty
    // one goes to the view overload and writes length 0.
    if (!v)
        return writeInt32(-1);
    writeString(std::string_view(*v));
}

void BinaryEncoder::writeString(std::string_view v)
{
    writeInt32(int32_t(v.size()));
    m_bytes.append(v);
}

void BinaryEncoder::writeGuid(const Guid& v)
{
    // The first three fields are little-endian numbers; the eight data4 bytes follow in their
    // stored order.
    writeUInt32(v.data1);
    writeUInt16(v.data2);
    writeUInt16(v.data3);
    for (uint8_t b : v.data4)
        writeByte(b);
}

void BinaryEncoder::writeNodeIdWithFlags(const NodeId& v, uint8_t flags)
{
    const uint16_t ns = v.namespaceIndex();
    switch (v.kind()) {
    case NodeId::Kind::Numeric: {
        const uint32_t id = v.numeric();
        // Picks the shortest form: ns 0, id 85 gives 0x00 0x55; ns 2, id 1000 gives 0x01 0x02 0xE8
        // 0x03; ns 300 or id 70000 needs the seven-byte numeric form.
        if (ns == 0 && id <= 0xFF) {
            writeByte(TwoByte | flags);
            writeByte(uint8_t(id));
        } else if (ns <= 0xFF && id <= 0xFFFF) {
            writeByte(FourByte | flags);
            writeByte(uint8_t(ns));
            writeUInt16(uint16_t(id));
        } else {
            writeByte(Numeric | flags);
            writeUInt16(ns);
            writeUInt32(id);
        }
        return;
    }
    // String, Guid and opaque identifiers always carry the full UInt16 namespace index after the
    // encoding byte.
    case NodeId::Kind::String:
        writeByte(StringId | flags);
        writeUInt16(ns);
        return writeString(std::string_view(std::get<std::string>(v.identifier())));
    case NodeId::Kind::Guid:
        writeByte(GuidId | flags);
        writeUInt16(ns);
        return writeGuid(std::get<Guid>(v.identifier()));
    case NodeId::Kind::Opaque:
        writeByte(OpaqueId | flags);
        writeUInt16(ns);
        // An opaque identifier is written as a ByteString, in the same length-prefixed form as a
        // string.
        return writeString(std::string_view(std::get<NodeId::Opaque>(v.identifier()).bytes));
    }
}

void BinaryEncoder::writeNodeId(const NodeId& v) { writeNodeIdWithFlags(v, 0); }

void BinaryEncoder::writeExpandedNodeId(const ExpandedNodeId& v)
{
    // A flag is set only for a present URI or a non-zero server index, so a server index of 0 is
    // never written. The optional parts follow the NodeId body with the URI first.
    const uint8_t flags = (v.namespaceUri ? NamespaceUriFlag : 0) | (v.serverIndex ? ServerIndexFlag : 0);
    writeNodeIdWithFlags(v.nodeId, flags);
    if (v.namespaceUri)
        writeString(std::string_view(*v.namespaceUri));
    if (v.serverIndex)
        writeUInt32(v.serverIndex);
}

void BinaryEncoder::writeQualifiedName(const QualifiedName& v)
{
    writeUInt16(v.namespaceIndex);
    writeString(v.name);
}

void BinaryEncoder::writeLocalizedText(const LocalizedText& v)
{
    // Bit 0x01 means locale and 0x02 means text; a missing part is left out entirely rather than
    // written as a null string.
    writeByte(uint8_t((v.locale ? 0x01 : 0) | (v.text ? 0x02 : 0)));
    if (v.locale)
        writeString(v.locale);
    if (v.text)
        writeString(v.text);
}

void BinaryEncoder::writeExtensionObject(const ExtensionObject& v)
{
    writeNodeId(v.typeId);
    // With encoding None only the type id and this byte go out; otherwise the body follows as
    // length-prefixed bytes.
    writeByte(uint8_t(v.encoding));
    if (v.encoding != ExtensionObject::Encoding::None)
        writeString(std::string_view(v.body));
}

void BinaryEncoder::writeDataValue(const DataValue& v)
{
    // The mask bits run value, status, source time, server time, source picoseconds, server
    // picoseconds. The fields below are written in another order, with each picoseconds right
    // after its own timestamp, and a reader must follow that write order.
    const uint8_t mask = (v.value ? 0x01 : 0) | (v.status ? 0x02 : 0) | (v.sourceTimestamp ? 0x04 : 0) |
                         (v.serverTimestamp ? 0x08 : 0) | (v.sourcePicoseconds ? 0x10 : 0) |
                         (v.serverPicoseconds ? 0x20 : 0);
    writeByte(mask);
    if (v.value)
        writeVariant(*v.value);
    if (v.status)
        writeStatusCode(*v.status);
    if (v.sourceTimestamp)
        writeDateTime(*v.sourceTimestamp);
    if (v.sourcePicoseconds)
        writeUInt16(*v.sourcePicoseconds);
    if (v.serverTimestamp)
        writeDateTime(*v.serverTimestamp);
    if (v.serverPicoseconds)
        writeUInt16(*v.serverPicoseconds);
}

void BinaryEncoder::writeScalar(const UaScalar& v)
{
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // monostate writes nothing, so a null scalar is carried by the encoding byte alone.
            // The pointer alternatives write a default-constructed value when they are null, so
            // the bytes stay well formed.
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool>) writeBoolean(x);
            else if constexpr (std::is_same_v<T, int8_t>) writeSByte(x);
            else if constexpr (std::is_same_v<T, uint8_t>) writeByte(x);
            else if constexpr (std::is_same_v<T, int16_t>) writeInt16(x);
            else if constexpr (std::is_same_v<T, uint16_t>) writeUInt16(x);
            else if constexpr (std::is_same_v<T, int32_t>) writeInt32(x);
            else if constexpr (std::is_same_v<T, uint32_t>) writeUInt32(x);
            else if constexpr (std::is_same_v<T, int64_t>) writeInt64(x);
            else if constexpr (std::is_same_v<T, uint64_t>) writeUInt64(x);
            else if constexpr (std::is_same_v<T, float>) writeFloat(x);
            else if constexpr (std::is_same_v<T, double>) writeDouble(x);
            else if constexpr (std::is_same_v<T, UaString>) writeString(x);
            else if constexpr (std::is_same_v<T, DateTime>) writeDateTime(x);
            else if constexpr (std::is_same_v<T, Guid>) writeGuid(x);
            else if constexpr (std::is_same_v<T, ByteString>) writeByteString(x);
            else if constexpr (std::is_same_v<T, XmlElement>) writeXmlElement(x);
            else if constexpr (std::is_same_v<T, NodeId>) writeNodeId(x);
            else if constexpr (std::is_same_v<T, ExpandedNodeId>) writeExpandedNodeId(x);
            else if constexpr (std::is_same_v<T, StatusCode>) writeStatusCode(x);
            else if constexpr (std::is_same_v<T, QualifiedName>) writeQualifiedName(x);
            else if constexpr (std::is_same_v<T, LocalizedText>) writeLocalizedText(x);
            else if constexpr (std::is_same_v<T, ExtensionObject>) writeExtensionObject(x);
            else if constexpr (std::is_same_v<T, std::shared_ptr<const DataValue>>) writeDataValue(x ? *x : DataValue{});
            else if constexpr (std::is_same_v<T, std::shared_ptr<const UaVariant>>) writeVariant(x ? *x : UaVariant{});
            else writeDiagnosticInfo(x ? *x : DiagnosticInfo{});
        },
        v);
}

void BinaryEncoder::writeVariant(const UaVariant& v)
{
    // The type id and the flags share one byte; a matrix of any type sets both 0x80 and 0x40.
    uint8_t encoding = uint8_t(v.type());
    if (v.isArray())
        encoding |= ArrayFlag;
    if (v.isMatrix())
        encoding |= DimensionsFlag;
    writeByte(encoding);
    // A null variant is its encoding byte and nothing more.
    if (v.isNull())
        return;
    if (!v.isArray())
        return writeScalar(v.scalar());
    // Elements are checked while they are written, so a mismatch throws after the count and
    // earlier elements are already in the buffer. The check assumes the UaScalar alternative index
    // equals the BuiltinType number.
    writeInt32(int32_t(v.elements().size()));
    for (const UaScalar& element : v.elements()) {
        if (BuiltinType(element.index()) != v.type())
            throw UaError(status::BadEncodingError, "An array element differs from the array's element type");
        writeScalar(element);
    }
    // Dimensions follow the flat element list as an Int32 array.
    if (v.isMatrix())
        writeArray(v.dimensions(), [](BinaryEncoder& e, int32_t d) { e.writeInt32(d); });
}

void BinaryEncoder::writeDiagnosticInfo(const DiagnosticInfo& v)
{
    // The mask bits and the write order differ: locale (0x08) is written before localizedText
    // (0x04). Inner infos recurse as deep as the value's own chain goes.
    const uint8_t mask = (v.symbolicId ? 0x01 : 0) | (v.namespaceUri ? 0x02 : 0) | (v.localizedText ? 0x04 : 0) |
                         (v.locale ? 0x08 : 0) | (v.additionalInfo ? 0x10 : 0) | (v.innerStatusCode ? 0x20 : 0) |
                         (v.innerDiagnosticInfo ? 0x40 : 0);
    writeByte(mask);
    if (v.symbolicId)
        writeInt32(*v.symbolicId);
    if (v.namespaceUri)
        writeInt32(*v.namespaceUri);
    if (v.locale)
        writeInt32(*v.locale);
    if (v.localizedText)
        writeInt32(*v.localizedText);
    if (v.additionalInfo)
        writeString(v.additionalInfo);
    if (v.innerStatusCode)
        writeStatusCode(*v.innerStatusCode);
    if (v.innerDiagnosticInfo)
        writeDiagnosticInfo(*v.innerDiagnosticInfo);
}

}  // namespace tagwell::opcua
