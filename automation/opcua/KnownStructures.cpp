/*
 * Converts a few standard structures between plain structs and their binary extension-object
 * bodies. decodeBody checks that the value is a single binary extension object of the wanted
 * namespace-0 type, then runs a field reader over its bytes; each encode writes the same fields in
 * the same order and wraps them through binary(). The reader and the writer of a structure must
 * therefore list the fields identically, or values do not survive a round trip.
 */
#include "automation/opcua/KnownStructures.h"

#include "automation/opcua/BinaryDecoder.h"
#include "automation/opcua/BinaryEncoder.h"
#include "automation/opcua/ServiceCodec.h"
#include "automation/opcua/UaError.h"

namespace tagwell::opcua {

namespace {

// Runs `read` on the body of a binary extension object of the given type.
template <class Read>
auto decodeBody(const UaVariant& value, uint32_t typeId, Read read) -> std::optional<decltype(read(
    std::declval<BinaryDecoder&>()))>
{
    const auto* object = std::get_if<ExtensionObject>(&value.scalar());
    // Arrays, values that are not extension objects, any encoding but Binary and any other type id
    // all give nullopt without reading.
    if (value.isArray() || !object || object->encoding != ExtensionObject::Encoding::Binary ||
        object->typeId != NodeId(0, typeId))
        return std::nullopt;
    try {
        BinaryDecoder d(object->body);
        return read(d);
    } catch (const UaError&) {
        return std::nullopt;
    }
}

// Shared by buildInfo and serverStatus, where a BuildInfo sits nested between the state and
// secondsTillShutdown.
BuildInfo readBuildInfo(BinaryDecoder& d)
{
    BuildInfo b;
    b.productUri = d.readString();
    b.manufacturerName = d.readString();
    b.productName = d.readString();
    b.softwareVersion = d.readString();
    b.buildNumber = d.readString();
    b.buildDate = d.readDateTime();
    return b;
}

void writeBuildInfo(BinaryEncoder& e, const BuildInfo& b)
{
    e.writeString(b.productUri);
    e.writeString(b.manufacturerName);
    e.writeString(b.productName);
    e.writeString(b.softwareVersion);
    e.writeString(b.buildNumber);
    e.writeDateTime(b.buildDate);
}

ExtensionObject binary(uint32_t typeId, BinaryEncoder& e)
{
    // The encoder's collected bytes become the body; the type id is always in namespace 0, which
    // is what decodeBody checks for.
    return ExtensionObject{NodeId(0, typeId), ExtensionObject::Encoding::Binary, e.take()};
}

}  // namespace

std::optional<Range> KnownStructures::range(const UaVariant& value)
{
    return decodeBody(value, typeids::Range, [](BinaryDecoder& d) {
        Range r;
        r.low = d.readDouble();
        r.high = d.readDouble();
        return r;
    });
}

std::optional<EUInformation> KnownStructures::euInformation(const UaVariant& value)
{
    return decodeBody(value, typeids::EUInformation, [](BinaryDecoder& d) {
        EUInformation u;
        u.namespaceUri = d.readString();
        u.unitId = d.readInt32();
        u.displayName = d.readLocalizedText();
        u.description = d.readLocalizedText();
        return u;
    });
}

std::optional<ServerStatus> KnownStructures::serverStatus(const UaVariant& value)
{
    return decodeBody(value, typeids::ServerStatusDataType, [](BinaryDecoder& d) {
        ServerStatus s;
        s.startTime = d.readDateTime();
        s.currentTime = d.readDateTime();
        s.state = ServerState(d.readInt32());
        s.buildInfo = readBuildInfo(d);
        s.secondsTillShutdown = d.readUInt32();
        s.shutdownReason = d.readLocalizedText();
        return s;
    });
}

std::optional<BuildInfo> KnownStructures::buildInfo(const UaVariant& value)
{
    // readBuildInfo already has the shape decodeBody wants, so it serves directly as the reader.
    return decodeBody(value, typeids::BuildInfo, readBuildInfo);
}

ExtensionObject KnownStructures::encode(const Range& range)
{
    BinaryEncoder e;
    e.writeDouble(range.low);
    e.writeDouble(range.high);
    return binary(typeids::Range, e);
}

ExtensionObject KnownStructures::encode(const EUInformation& units)
{
    BinaryEncoder e;
    e.writeString(units.namespaceUri);
    e.writeInt32(units.unitId);
    e.writeLocalizedText(units.displayName);
    e.writeLocalizedText(units.description);
    return binary(typeids::EUInformation, e);
}

ExtensionObject KnownStructures::encode(const ServerStatus& status)
{
    BinaryEncoder e;
    e.writeDateTime(status.startTime);
    e.writeDateTime(status.currentTime);
    e.writeInt32(int32_t(status.state));
    // The nested BuildInfo is written in place with no wrapper of its own, mirroring how the
    // serverStatus reader calls readBuildInfo.
    writeBuildInfo(e, status.buildInfo);
    e.writeUInt32(status.secondsTillShutdown);
    e.writeLocalizedText(status.shutdownReason);
    return binary(typeids::ServerStatusDataType, e);
}

}  // namespace tagwell::opcua
