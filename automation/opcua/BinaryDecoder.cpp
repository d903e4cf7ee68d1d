/*
 * Decodes the OPC UA binary encoding from one buffer, moving m_pos forward as each field is read.
 * The composite readers are built from the primitive readers, and every refusal goes through fail,
 * which throws UaError with BadDecodingError and the byte offset. Two limits bound oversized
 * input: Nesting counts how deep DataValue, Variant and DiagnosticInfo recurse, and
 * readArrayLength adds up the elements of every array this decoder reads. Variant and DataValue
 * are decoded in place through optional and reference overloads, with value-returning wrappers on
 * top.
 */
#include "automation/opcua/BinaryDecoder.h"

#include <bit>

#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {
// Values of the low six bits of a node id's encoding byte.
constexpr uint8_t TwoByte = 0, FourByte = 1, Numeric = 2, StringId = 3, GuidId = 4, OpaqueId = 5;
// The top two bits are used only by an expanded node id, where they announce a namespace URI and a
// server index after the body.
constexpr uint8_t NamespaceUriFlag = 0x80, ServerIndexFlag = 0x40, NodeIdKindBits = 0x3F;
// A variant's encoding byte holds the array flag, the dimensions flag and the element type id in
// its low six bits.
constexpr uint8_t ArrayFlag = 0x80, DimensionsFlag = 0x40, TypeIdBits = 0x3F;
// Type ids 26 to 31 are reserved; a decoder reads them as byte strings.
constexpr uint8_t LastReservedType = 31;
constexpr size_t GuidSize = 16;
}  // namespace

BinaryDecoder::Nesting::Nesting(BinaryDecoder& decoder) : m_decoder(decoder)
{
    // Each DataValue, Variant or DiagnosticInfo being read counts one more level, and going past
    // MaxNesting throws BadEncodingLimitsExceeded instead of recursing further.
    if (++m_decoder.m_depth > MaxNesting) {
        throw UaError(status::BadEncodingLimitsExceeded,
                      "Values nest more than " + std::to_string(MaxNesting) + " levels deep at byte " +
                          std::to_string(m_decoder.m_pos));
    }
}

void BinaryDecoder::fail(const std::string& why) const
{
    throw UaError(status::BadDecodingError, why + " (at byte " + std::to_string(m_pos) + ")");
}

void BinaryDecoder::notEnough(size_t count, const char* what) const
{
    fail(std::string(what) + " of " + std::to_string(count) + " bytes does not fit in the " +
         std::to_string(remaining()) + " bytes left");
}

std::string_view BinaryDecoder::readRaw(size_t count)
{
    // Bytes are checked before the view is taken, so m_pos never moves past the end of the data.
    need(count, "A field");
    std::string_view bytes = m_data.substr(m_pos, count);
    m_pos += count;
    return bytes;
}

void BinaryDecoder::expectEnd(const char* what) const
{
    if (!atEnd())
        fail(std::string(what) + " is followed by " + std::to_string(remaining()) + " unexpected bytes");
}

UaString BinaryDecoder::readString()
{
    const int32_t length = readInt32();
    // The length -1 encodes a null string, which is distinct from the empty string of length 0.
    if (length == -1)
        return std::nullopt;
    if (length < 0)
        fail("A string has the negative length " + std::to_string(length));
    // This check gives the "A string" message. For example, a length of 5 with 3 bytes left fails
    // here rather than inside readRaw.
    need(size_t(length), "A string");
    return std::string(readRaw(size_t(length)));
}

int32_t BinaryDecoder::readArrayLength(size_t minElementSize)
{
    const int32_t count = readInt32();
    // The count -1 encodes a null array, which callers receive as -1 rather than 0.
    if (count == -1)
        return -1;
    if (count < 0)
        fail("An array has the negative length " + std::to_string(count));
    // The count is refused before any element is read or allocated, because each element takes at
    // least minElementSize bytes (at least 1). For example, 1000 four-byte elements with 100 bytes
    // left needs 4000 bytes and fails.
    if (uint64_t(count) * std::max<size_t>(minElementSize, 1) > remaining())
        fail("An array of " + std::to_string(count) + " elements does not fit in the " +
             std::to_string(remaining()) + " bytes left");
    // m_elements is never reset here, so the limit covers all arrays of the message together,
    // nested ones included.
    m_elements += uint64_t(count);
    if (m_elements > MaxElements)
        throw UaError(status::BadEncodingLimitsExceeded, "The arrays of one message hold more than " +
                                                             std::to_string(MaxElements) + " elements");
    return count;
}

Guid BinaryDecoder::readGuid()
{
    // The whole GUID is checked up front, so a truncated one fails with a GUID message instead of
    // partway through its fields.
    need(GuidSize, "A GUID");
    Guid guid;
    guid.data1 = readUInt32();
    guid.data2 = readUInt16();
    guid.data3 = readUInt16();
    for (uint8_t& b : guid.data4)
        b = readByte();
    return guid;
}

NodeId BinaryDecoder::readNodeIdBody(uint8_t encoding)
{
    switch (encoding) {
    case TwoByte:
        // The two-byte form has namespace 0 and a one-byte identifier, and the four-byte form a
        // one-byte namespace and a 16-bit identifier. The remaining forms have a 16-bit namespace.
        return NodeId(0, uint32_t(readByte()));
    case FourByte: {
        const uint8_t ns = readByte();
        return NodeId(ns, uint32_t(readUInt16()));
    }
    case Numeric: {
        const uint16_t ns = readUInt16();
        return NodeId(ns, readUInt32());
    }
    case StringId: {
        const uint16_t ns = readUInt16();
        // A null string identifier becomes an empty one.
        return NodeId(ns, readString().value_or(std::string()));
    }
    case GuidId: {
        const uint16_t ns = readUInt16();
        return NodeId(ns, readGuid());
    }
    case OpaqueId: {
        const uint16_t ns = readUInt16();
        return NodeId(ns, NodeId::Opaque{readString().value_or(std::string())});
    }
    default:
        fail("Unknown node id encoding " + std::to_string(encoding));
    }
}

NodeId BinaryDecoder::readNodeId()
{
    const uint8_t encoding = readByte();
    // A plain node id must not set the expanded-id flag bits.
    if (encoding & ~NodeIdKindBits)
        fail("A node id carries the flags of an expanded node id");
    return readNodeIdBody(encoding);
}

ExpandedNodeId BinaryDecoder::readExpandedNodeId()
{
    const uint8_t encoding = readByte();
    ExpandedNodeId id;
    // The flags are masked off for the body, and the URI and server index are then read in that
    // order only when their flags are set.
    id.nodeId = readNodeIdBody(encoding & NodeIdKindBits);
    if (encoding & NamespaceUriFlag)
        id.namespaceUri = readString().value_or(std::string());
    if (encoding & ServerIndexFlag)
        id.serverIndex = readUInt32();
    return id;
}

QualifiedName BinaryDecoder::readQualifiedName()
{
    QualifiedName name;
    name.namespaceIndex = readUInt16();
    name.name = readString();
    return name;
}

LocalizedText BinaryDecoder::readLocalizedText()
{
    const uint8_t mask = readByte();
    // Bit 0x01 announces a locale and 0x02 a text, and any other bit is refused. A part that is
    // absent stays unset.
    if (mask & ~0x03)
        fail("A localized text has unknown mask bits");
    LocalizedText text;
    if (mask & 0x01)
        text.locale = readString();
    if (mask & 0x02)
        text.text = readString();
    return text;
}

ExtensionObject BinaryDecoder::readExtensionObject()
{
    ExtensionObject object;
    object.typeId = readNodeId();
    const uint8_t encoding = readByte();
    // Only the encodings up to Xml are known. None carries no body, and the others carry a
    // length-prefixed body, where a null body becomes empty.
    if (encoding > uint8_t(ExtensionObject::Encoding::Xml))
        fail("An extension object has the unknown encoding " + std::to_string(encoding));
    object.encoding = ExtensionObject::Encoding(encoding);
    if (object.encoding != ExtensionObject::Encoding::None)
        object.body = readString().value_or(std::string());
    return object;
}

DataValue BinaryDecoder::readDataValue()
{
    DataValue value;
    readDataValue(value);
    return value;
}

void BinaryDecoder::readDataValue(DataValue& value)
{
    Nesting nesting(*this);
    const uint8_t mask = readByte();
    if (mask & ~0x3F)
        fail("A data value has unknown mask bits");
    // The value is reset first so that fields absent from the mask do not keep what the caller's
    // object held.
    value = DataValue();
    if (mask & 0x01)
        readVariant(value.value);
    if (mask & 0x02)
        value.status = readStatusCode();
    // Fields follow in wire order rather than bit order: the source picoseconds (0x10) come before
    // the server timestamp (0x08).
    if (mask & 0x04)
        value.sourceTimestamp = readDateTime();
    if (mask & 0x10)
        value.sourcePicoseconds = readUInt16();
    if (mask & 0x08)
        value.serverTimestamp = readDateTime();
    if (mask & 0x20)
        value.serverPicoseconds = readUInt16();
}

UaScalar BinaryDecoder::readScalar(uint8_t typeId)
{
    switch (BuiltinType(typeId)) {
    case BuiltinType::Null: return std::monostate{};
    case BuiltinType::Boolean: return readBoolean();
    case BuiltinType::SByte: return readSByte();
    case BuiltinType::Byte: return readByte();
    case BuiltinType::Int16: return readInt16();
    case BuiltinType::UInt16: return readUInt16();
    case BuiltinType::Int32: return readInt32();
    case BuiltinType::UInt32: return readUInt32();
    case BuiltinType::Int64: return readInt64();
    case BuiltinType::UInt64: return readUInt64();
    case BuiltinType::Float: return readFloat();
    case BuiltinType::Double: return readDouble();
    case BuiltinType::String: return readString();
    case BuiltinType::DateTime: return readDateTime();
    case BuiltinType::Guid: return readGuid();
    case BuiltinType::ByteString: return readByteString();
    case BuiltinType::XmlElement: return readXmlElement();
    case BuiltinType::NodeId: return readNodeId();
    case BuiltinType::ExpandedNodeId: return readExpandedNodeId();
    case BuiltinType::StatusCode: return readStatusCode();
    case BuiltinType::QualifiedName: return readQualifiedName();
    case BuiltinType::LocalizedText: return readLocalizedText();
    case BuiltinType::ExtensionObject: return readExtensionObject();
    // The recursive types are held through shared pointers to const, since a scalar cannot contain
    // them by value.
    case BuiltinType::DataValue: return std::make_shared<const DataValue>(readDataValue());
    case BuiltinType::Variant: return std::make_shared<const UaVariant>(readVariant());
    case BuiltinType::DiagnosticInfo: return std::make_shared<const DiagnosticInfo>(readDiagnosticInfo());
    }
    // This is reached for type ids the switch does not name, which are decoded as byte strings.
    return readByteString();  // reserved ids 26-31
}

UaVariant BinaryDecoder::readVariant()
{
    std::optional<UaVariant> value;
    readVariant(value);
    // The inner overload either emplaces a value or throws, so the optional is always set here.
    return std::move(*value);
}

void BinaryDecoder::readVariant(std::optional<UaVariant>& value)
{
    Nesting nesting(*this);
    const uint8_t encoding = readByte();
    uint8_t typeId = encoding & TypeIdBits;
    // Ids above 31 are unknown and refused. Ids between LastBuiltinType and 31 are reserved and
    // decoded as byte strings.
    if (typeId > LastReservedType)
        fail("A variant has the unknown type id " + std::to_string(typeId));
    if (typeId > LastBuiltinType)
        typeId = uint8_t(BuiltinType::ByteString);
    const bool isArray = encoding & ArrayFlag;
    if (!isArray) {
        // A scalar can have neither dimensions nor a nested Variant; only arrays of Variant are
        // allowed.
        if (encoding & DimensionsFlag)
            fail("A scalar variant has array dimensions");
        if (BuiltinType(typeId) == BuiltinType::Variant)
            fail("A variant holds a single variant");
        value.emplace(readScalar(typeId));
        return;
    }
    // Type id 0 is allowed as a scalar (Null) but not as an array element type.
    if (typeId == 0)
        fail("A variant array has no element type");
    std::vector<UaScalar> elements = readArray([typeId](BinaryDecoder& d) { return d.readScalar(typeId); });
    std::vector<int32_t> dimensions;
    if (encoding & DimensionsFlag) {
        dimensions = readArray([](BinaryDecoder& d) { return d.readInt32(); }, sizeof(int32_t));
        uint64_t product = 1;
        for (int32_t dimension : dimensions) {
            if (dimension < 0)
                fail("A matrix has the negative dimension " + std::to_string(dimension));
            // The product is capped at 2^40 and must equal the element count. For example,
            // dimensions {2,3} pass with 6 elements and fail with 5, and a zero dimension passes
            // only with no elements.
            product = std::min<uint64_t>(product * uint64_t(dimension), uint64_t(1) << 40);
        }
        // Dimensions that are announced but empty are refused, even when the element array is
        // empty too.
        if (dimensions.empty() || product != elements.size())
            fail("A matrix's dimensions do not multiply to its " + std::to_string(elements.size()) + " elements");
    }
    value.emplace(UaVariant::array(BuiltinType(typeId), std::move(elements), std::move(dimensions)));
}

DiagnosticInfo BinaryDecoder::readDiagnosticInfo()
{
    Nesting nesting(*this);
    const uint8_t mask = readByte();
    if (mask & 0x80)
        fail("A diagnostic info has unknown mask bits");
    DiagnosticInfo info;
    if (mask & 0x01)
        info.symbolicId = readInt32();
    if (mask & 0x02)
        info.namespaceUri = readInt32();
    // The locale (0x08) is read before the localized text (0x04), following wire order rather than
    // bit order.
    if (mask & 0x08)
        info.locale = readInt32();
    if (mask & 0x04)
        info.localizedText = readInt32();
    if (mask & 0x10)
        info.additionalInfo = readString().value_or(std::string());
    if (mask & 0x20)
        info.innerStatusCode = readStatusCode();
    // Inner diagnostics recurse through this function, so Nesting bounds how deep the chain can
    // go.
    if (mask & 0x40)
        info.innerDiagnosticInfo = std::make_shared<const DiagnosticInfo>(readDiagnosticInfo());
    return info;
}

}  // namespace tagwell::opcua
