#include "automation/opcua/UaValues.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/ComError.h"
#include "platform/OleDate.h"

namespace tagwell::opcua {

namespace {

constexpr const char* Source = "OPC UA";

// Classic 8-bit qualities.
constexpr int32_t QualityGood = 0xC0;
constexpr int32_t QualityUncertain = 0x40;
constexpr int32_t QualityBad = 0x00;

struct QualityOf {
    uint32_t status;
    int32_t quality;
};

// The status codes with a classic counterpart of their own.
constexpr std::array<QualityOf, 12> RefinedQualities = {{
    {0x00960000, 0xD8},  // GoodLocalOverride
    {0x40900000, 0x44},  // UncertainLastUsableValue
    {0x40930000, 0x50},  // UncertainSensorNotAccurate
    {0x40940000, 0x54},  // UncertainEngineeringUnitsExceeded
    {0x40950000, 0x58},  // UncertainSubNormal
    {0x80890000, 0x04},  // BadConfigurationError
    {0x808A0000, 0x08},  // BadNotConnected
    {0x808B0000, 0x0C},  // BadDeviceFailure
    {0x808C0000, 0x10},  // BadSensorFailure
    {0x80310000, 0x18},  // BadNoCommunication
    {0x808D0000, 0x1C},  // BadOutOfService
    {0x80320000, 0x20},  // BadWaitingForInitialData
}};
static_assert(status::BadNotConnected == 0x808A0000 && status::BadNoCommunication == 0x80310000 &&
              status::BadWaitingForInitialData == 0x80320000);

// The automation type code of each built-in type, by type id.
constexpr std::array<uint16_t, LastBuiltinType + 1> TypeCodes = {
    vtEmpty,   // Null
    vtBool,    // Boolean
    vtI1,      // SByte
    vtUI1,     // Byte
    vtI2,      // Int16
    vtUI2,     // UInt16
    vtI4,      // Int32
    vtUI4,     // UInt32
    vtI8,      // Int64
    vtUI8,     // UInt64
    vtR4,      // Float
    vtR8,      // Double
    vtString,  // String
    vtDate,    // DateTime
    vtString,  // Guid
    uint16_t(vtArray | vtUI1),  // ByteString
    vtString,  // XmlElement
    vtString,  // NodeId
    vtString,  // ExpandedNodeId
    vtUI4,     // StatusCode
    vtString,  // QualifiedName
    vtString,  // LocalizedText
    uint16_t(vtArray | vtUI1),  // ExtensionObject: its encoded body
    vtVariant, // DataValue
    vtVariant, // Variant
    vtVariant, // DiagnosticInfo
};
static_assert(TypeCodes[uint8_t(BuiltinType::UInt32)] == 19 && TypeCodes[uint8_t(BuiltinType::Int64)] == 20 &&
              TypeCodes[uint8_t(BuiltinType::UInt64)] == 21 && TypeCodes[uint8_t(BuiltinType::SByte)] == 16 &&
              TypeCodes[uint8_t(BuiltinType::UInt16)] == 18 && TypeCodes[uint8_t(BuiltinType::Double)] == 5);

// Namespace-0 data types that are not built-in types themselves but carry
// the values of one.
constexpr uint32_t Integer = 27;
constexpr uint32_t UInteger = 28;
constexpr uint32_t Enumeration = 29;
constexpr uint32_t Duration = 290;
constexpr uint32_t UtcTime = 294;
constexpr uint32_t LocaleId = 295;
constexpr uint32_t ServerStateType = 852;
constexpr uint32_t NodeClassType = 257;

// Structure (22) and the namespace-0 structures a server commonly exposes
// as values (Argument, BuildInfo, ServerStatusDataType, Range,
// EUInformation, ...): their values are ExtensionObjects. A structure of
// another namespace is not known as one without reading its type's
// ancestry; its values still arrive as their bodies.
constexpr std::array<uint32_t, 25> StructureTypes = {
    22, 296, 299, 308, 338, 853, 859, 862, 865, 868, 871, 874, 877, 884, 887,
    897, 7594, 8912, 12079, 12080, 12171, 12172, 12755, 12756, 18808,
};

constexpr double MillisecondsPerDay = 86'400'000.0;
// ValueRanks that allow a single value as well as an array.
constexpr int32_t AnyRank = -2;
constexpr int32_t ScalarOrOneDimension = -3;
// Automation dates around the range of a DateTime: a day before 1601-01-01
// and a day after 10000-01-01 (in any zone).
constexpr double EarliestUaDate = -109'206.0;
constexpr double AfterLatestOleDate = 2'958'467.0;

[[noreturn]] void typeMismatch(const std::string& why) { throw ComError(errors::TypeMismatch, Source, why); }

std::string text(const UaString& s) { return s.value_or(std::string()); }

Variant scalarToVariant(const UaScalar& scalar);

// Raw bytes as the automation's byte array.
Variant bytesOf(const std::string& raw)
{
    std::vector<Variant> bytes;
    bytes.reserve(raw.size());
    for (char c : raw)
        bytes.emplace_back(uint8_t(c));
    return Variant::array(vtUI1, std::move(bytes));
}

struct ToVariant {
    Variant operator()(std::monostate) const { return Variant(); }
    Variant operator()(bool v) const { return Variant(v); }
    Variant operator()(int8_t v) const { return Variant(v); }
    Variant operator()(uint8_t v) const { return Variant(v); }
    Variant operator()(int16_t v) const { return Variant(v); }
    Variant operator()(uint16_t v) const { return Variant(v); }
    Variant operator()(int32_t v) const { return Variant(v); }
    Variant operator()(uint32_t v) const { return Variant(v); }
    Variant operator()(int64_t v) const { return Variant(v); }
    Variant operator()(uint64_t v) const { return Variant(v); }
    Variant operator()(float v) const { return Variant(v); }
    Variant operator()(double v) const { return Variant(v); }
    Variant operator()(const UaString& v) const { return Variant(text(v)); }
    Variant operator()(DateTime v) const { return Variant::fromDate(UaValues::oleDate(v)); }
    Variant operator()(const Guid& v) const { return Variant(v.toText()); }
    // Read in place: a null ByteString is an empty array.
    Variant operator()(const ByteString& v) const { return v.bytes ? bytesOf(*v.bytes) : bytesOf({}); }
    Variant operator()(const XmlElement& v) const { return Variant(v.xml.value_or(std::string())); }
    Variant operator()(const NodeId& v) const { return Variant(v.toText()); }
    Variant operator()(const ExpandedNodeId& v) const { return Variant(v.toText()); }
    Variant operator()(StatusCode v) const { return Variant(v.code); }
    Variant operator()(const QualifiedName& v) const
    {
        return Variant(v.namespaceIndex == 0 ? text(v.name) : std::to_string(v.namespaceIndex) + ":" + text(v.name));
    }
    Variant operator()(const LocalizedText& v) const { return Variant(text(v.text)); }
    // A structure reaches the user as its encoded body, which nothing is
    // lost from: a binary body as bytes (as a ByteString), an XML body as its
    // text. One without a body is empty.
    Variant operator()(const ExtensionObject& v) const
    {
        switch (v.encoding) {
        case ExtensionObject::Encoding::Binary: return bytesOf(v.body);
        case ExtensionObject::Encoding::Xml: return Variant(v.body);
        case ExtensionObject::Encoding::None: break;
        }
        return Variant();
    }
    Variant operator()(const std::shared_ptr<const DataValue>& v) const
    {
        return v && v->value ? UaValues::toVariant(*v->value) : Variant();
    }
    Variant operator()(const std::shared_ptr<const UaVariant>& v) const
    {
        return v ? UaValues::toVariant(*v) : Variant();
    }
    Variant operator()(const std::shared_ptr<const DiagnosticInfo>&) const { return Variant(); }
};

Variant scalarToVariant(const UaScalar& scalar) { return std::visit(ToVariant{}, scalar); }

template <class T>
UaScalar numberOf(const Variant& value)
{
    const Variant converted = value.convertTo(Variant(T{}).type());
    return *converted.get<T>();
}

UaScalar scalarFromVariant(const Variant& value, BuiltinType type)
{
    switch (type) {
    case BuiltinType::Boolean: return value.toBool();
    case BuiltinType::SByte: return numberOf<int8_t>(value);
    case BuiltinType::Byte: return numberOf<uint8_t>(value);
    case BuiltinType::Int16: return numberOf<int16_t>(value);
    case BuiltinType::UInt16: return numberOf<uint16_t>(value);
    case BuiltinType::Int32: return numberOf<int32_t>(value);
    case BuiltinType::UInt32: return numberOf<uint32_t>(value);
    case BuiltinType::Int64: return numberOf<int64_t>(value);
    case BuiltinType::UInt64: return numberOf<uint64_t>(value);
    case BuiltinType::Float: return value.toR4();
    case BuiltinType::Double: return value.toR8();
    case BuiltinType::String: return UaString(value.toString());
    case BuiltinType::DateTime: return UaValues::fromOleDate(value.toDate());
    case BuiltinType::XmlElement: return XmlElement{value.toString()};
    case BuiltinType::LocalizedText: return LocalizedText{std::nullopt, value.toString()};
    case BuiltinType::StatusCode: return StatusCode(value.toUI4());
    case BuiltinType::Guid:
        if (auto guid = Guid::fromText(value.toString()))
            return *guid;
        typeMismatch("'" + value.toString() + "' is no GUID");
    case BuiltinType::NodeId: {
        if (auto id = NodeId::tryParse(value.toString()))
            return *id;
        typeMismatch("'" + value.toString() + "' is no node id");
    }
    case BuiltinType::ByteString: {
        if (!value.isArray())
            return ByteString{value.toString()};
        std::string bytes;
        for (const Variant& element : value.toArray().elements)
            bytes.push_back(char(element.toByte()));
        return ByteString{bytes};
    }
    default: typeMismatch("values of this type cannot be written");
    }
}

// The built-in type an automation value carries on its own.
BuiltinType builtinOfVariant(uint16_t type)
{
    switch (type & ~vtArray) {
    case vtBool: return BuiltinType::Boolean;
    case vtI1: return BuiltinType::SByte;
    case vtUI1: return BuiltinType::Byte;
    case vtI2: return BuiltinType::Int16;
    case vtUI2: return BuiltinType::UInt16;
    case vtI4: return BuiltinType::Int32;
    case vtUI4: return BuiltinType::UInt32;
    case vtI8: return BuiltinType::Int64;
    case vtUI8: return BuiltinType::UInt64;
    case vtR4: return BuiltinType::Float;
    case vtR8: return BuiltinType::Double;
    case vtDate: return BuiltinType::DateTime;
    case vtString: return BuiltinType::String;
    default: typeMismatch("values of this type cannot be written");
    }
}

}  // namespace

Variant UaValues::toVariant(const UaVariant& value)
{
    if (!value.isArray())
        return scalarToVariant(value.scalar());
    const uint16_t elementType = TypeCodes[uint8_t(value.type())];
    std::vector<Variant> elements;
    elements.reserve(value.elements().size());
    for (const UaScalar& element : value.elements())
        elements.push_back(scalarToVariant(element));
    // A byte string's elements are arrays themselves: such arrays hold variants.
    const bool nested = (elementType & vtArray) != 0;
    return Variant::array(nested ? uint16_t(vtVariant) : elementType, std::move(elements));
}

BuiltinType UaValues::builtinOf(const NodeId& dataType)
{
    if (dataType.namespaceIndex() != 0 || dataType.kind() != NodeId::Kind::Numeric)
        return BuiltinType::Null;
    const uint32_t id = dataType.numeric();
    if (id >= 1 && id <= 21)
        return BuiltinType(id);
    switch (id) {
    case Duration: return BuiltinType::Double;
    case UtcTime: return BuiltinType::DateTime;
    case LocaleId: return BuiltinType::String;
    case Enumeration:
    case ServerStateType:
    case NodeClassType: return BuiltinType::Int32;
    default: break;
    }
    return std::find(StructureTypes.begin(), StructureTypes.end(), id) != StructureTypes.end()
               ? BuiltinType::ExtensionObject
               : BuiltinType::Null;
}

uint16_t UaValues::canonicalType(const NodeId& dataType, int32_t valueRank)
{
    const BuiltinType builtin = builtinOf(dataType);
    uint16_t code = builtin == BuiltinType::Null ? uint16_t(vtVariant) : TypeCodes[uint8_t(builtin)];
    if (builtin == BuiltinType::Null && dataType.namespaceIndex() == 0 &&
        (dataType.numeric() == Integer || dataType.numeric() == UInteger))
        code = dataType.numeric() == Integer ? vtI8 : vtUI8;
    // A node that may hold a single value or an array (ValueRank Any or
    // ScalarOrOneDimension) has no fixed shape: its values keep their own,
    // and what is written takes the element type from the DataType.
    if (valueRank == AnyRank || valueRank == ScalarOrOneDimension)
        return vtVariant;
    const bool array = valueRank >= 0;
    if (!array)
        return code;
    // Arrays of byte strings have no automation type of their own.
    return (code & vtArray) ? uint16_t(vtArray | vtVariant) : uint16_t(vtArray | code);
}

UaVariant UaValues::fromVariant(const Variant& value, BuiltinType type, int32_t valueRank)
{
    const bool array = value.isArray() && !(type == BuiltinType::ByteString && valueRank < 0);
    if (!array) {
        if (valueRank >= 1)
            typeMismatch("the node holds an array");
        const BuiltinType t = type == BuiltinType::Null ? builtinOfVariant(value.type()) : type;
        return UaVariant(scalarFromVariant(value, t));
    }
    if (valueRank == -1)
        typeMismatch("the node holds a single value, not an array");
    const BuiltinType t = type == BuiltinType::Null ? builtinOfVariant(value.type()) : type;
    std::vector<UaScalar> elements;
    elements.reserve(value.toArray().elements.size());
    for (const Variant& element : value.toArray().elements)
        elements.push_back(scalarFromVariant(element, t));
    return UaVariant::array(t, std::move(elements));
}

int32_t UaValues::quality(StatusCode status)
{
    for (const QualityOf& q : RefinedQualities)
        if (status.withoutFlags() == q.status)
            return q.quality;
    if (status.isGood())
        return QualityGood;
    return status.isUncertain() ? QualityUncertain : QualityBad;
}

double UaValues::oleDate(DateTime time)
{
    if (!time.isSet())
        return 0;
    return OleDate::fromUnixMilliseconds(time.unixMilliseconds());
}

DateTime UaValues::fromOleDate(double ole)
{
    // Times before the first a DateTime can carry (1601-01-01 UTC) go as
    // that first time, which the protocol reads as "no time"; times after the
    // last automation date as the latest DateTime.
    if (!(ole > EarliestUaDate))
        return DateTime{};
    if (ole >= AfterLatestOleDate)
        return DateTime{std::numeric_limits<int64_t>::max()};
    const DateTime time = DateTime::fromUnixMilliseconds(OleDate::toUnixMilliseconds(ole));
    return time.ticks < 0 ? DateTime{} : time;
}

double UaValues::timestamp(const DataValue& value)
{
    if (value.sourceTimestamp && value.sourceTimestamp->isSet())
        return oleDate(*value.sourceTimestamp);
    if (value.serverTimestamp && value.serverTimestamp->isSet())
        return oleDate(*value.serverTimestamp);
    return 0;
}

int32_t UaValues::itemError(StatusCode status)
{
    if (!status.isBad())
        return 0;
    switch (status.withoutFlags()) {
    case status::BadNodeIdUnknown:
    case status::BadAttributeIdInvalid: return errors::OPC_E_UNKNOWNITEMID;
    case status::BadNodeIdInvalid: return errors::OPC_E_INVALIDITEMID;
    case status::BadNotWritable:
    case status::BadNotReadable:
    case status::BadUserAccessDenied:
    case status::BadWriteNotSupported: return errors::OPC_E_BADRIGHTS;
    case status::BadOutOfRange: return errors::OPC_E_RANGE;
    case status::BadTypeMismatch: return errors::OPC_E_BADTYPE;
    default: return errors::E_FAIL_;
    }
}

int32_t UaValues::callError(StatusCode status)
{
    switch (status.withoutFlags()) {
    case status::BadTimeout:
    case status::BadNotConnected:
    case status::BadServerNotConnected:
    case status::BadConnectionClosed:
    case status::BadConnectionRejected:
    case status::BadDisconnect:
    case status::BadShutdown:
    case status::BadSessionClosed:
    case status::BadSessionIdInvalid:
    case status::BadSecureChannelClosed:
    case status::BadSecureChannelIdInvalid:
    case status::BadCommunicationError:
    case status::BadNoCommunication: return errors::RPC_S_SERVER_UNAVAILABLE_;
    // The server answers, but not a client without security or without a
    // user: no endpoint without security, no anonymous access.
    case status::BadSecurityChecksFailed:
    case status::BadIdentityTokenInvalid:
    case status::BadUserAccessDenied: return errors::E_ACCESSDENIED_;
    default: return errors::E_FAIL_;
    }
}

}  // namespace tagwell::opcua
