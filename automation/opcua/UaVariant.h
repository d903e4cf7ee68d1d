#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "automation/opcua/NodeId.h"
#include "automation/opcua/StatusCode.h"
#include "automation/opcua/UaBuiltins.h"

namespace tagwell::opcua {

struct DataValue;
struct DiagnosticInfo;
class UaVariant;

// The built-in types by their id on the wire (the variant's encoding byte).
enum class BuiltinType : uint8_t {
    Null = 0,
    Boolean = 1,
    SByte = 2,
    Byte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    String = 12,
    DateTime = 13,
    Guid = 14,
    ByteString = 15,
    XmlElement = 16,
    NodeId = 17,
    ExpandedNodeId = 18,
    StatusCode = 19,
    QualifiedName = 20,
    LocalizedText = 21,
    ExtensionObject = 22,
    DataValue = 23,
    Variant = 24,
    DiagnosticInfo = 25,
};
constexpr uint8_t LastBuiltinType = 25;

// One value of any built-in type. The alternative's index is the type's id,
// so that `BuiltinType(scalar.index())` names it. The three types that can
// contain a variant are held through shared, immutable pointers.
using UaScalar = std::variant<std::monostate, bool, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
                              int64_t, uint64_t, float, double, UaString, DateTime, Guid, ByteString,
                              XmlElement, NodeId, ExpandedNodeId, StatusCode, QualifiedName, LocalizedText,
                              ExtensionObject, std::shared_ptr<const DataValue>,
                              std::shared_ptr<const UaVariant>, std::shared_ptr<const DiagnosticInfo>>;

// An OPC UA Variant: null, one scalar, a one-dimensional array or a matrix
// (an array with dimensions, elements in row-major order, the last index
// moving fastest). An array keeps its element type even when it is empty.
// A scalar of type Variant is not allowed (only arrays of variants are).
class UaVariant {
public:
    UaVariant();
    UaVariant(UaScalar scalar);
    ~UaVariant();
    UaVariant(const UaVariant&);
    UaVariant(UaVariant&&) noexcept;
    UaVariant& operator=(const UaVariant&);
    UaVariant& operator=(UaVariant&&) noexcept;

    // An array of elements that all hold `elementType`; with dimensions, a
    // matrix whose dimensions multiply to the element count. Throws UaError
    // (BadTypeMismatch, BadInvalidArgument) when that does not hold.
    static UaVariant array(BuiltinType elementType, std::vector<UaScalar> elements,
                           std::vector<int32_t> dimensions = {});

    BuiltinType type() const { return m_type; }
    bool isNull() const { return m_type == BuiltinType::Null; }
    bool isArray() const { return m_isArray; }
    bool isMatrix() const { return !m_dimensions.empty(); }
    // The scalar (monostate for null and for arrays).
    const UaScalar& scalar() const { return m_scalar; }
    const std::vector<UaScalar>& elements() const { return m_elements; }
    const std::vector<int32_t>& dimensions() const { return m_dimensions; }

    bool operator==(const UaVariant&) const;

private:
    BuiltinType m_type = BuiltinType::Null;
    bool m_isArray = false;
    UaScalar m_scalar;
    std::vector<UaScalar> m_elements;
    std::vector<int32_t> m_dimensions;
};

}  // namespace tagwell::opcua
