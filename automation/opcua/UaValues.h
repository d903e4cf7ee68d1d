#pragma once

#include <cstdint>
#include <optional>

#include "automation/opcua/DataValue.h"
#include "automation/opcua/NodeId.h"
#include "automation/opcua/StatusCode.h"
#include "automation/opcua/UaVariant.h"
#include "platform/Variant.h"

namespace tagwell::opcua {

// Where OPC UA values meet the automation interface's values: the one place
// that decides how a value, a status, a time and a data type of one side
// read on the other.
//
//  OPC UA                          automation
//  Boolean, SByte ... UInt64,      Boolean (11), I1 (16), UI1 (17), I2 (2),
//  Float, Double                   UI2 (18), I4 (3), UI4 (19), I8 (20), UI8 (21),
//                                  R4 (4), R8 (5): every value exact
//  String, XmlElement, Guid,       String (8): the text (a null String is
//  NodeId, ExpandedNodeId,         empty text, node ids in their text form,
//  QualifiedName, LocalizedText    "ns:name" for qualified names)
//  DateTime                        Date (7), local time, to the millisecond
//  ByteString                      array of UI1 (8209)
//  StatusCode                      UI4 (19), the code
//  ExtensionObject (a structure)   its encoded body, nothing lost: a binary
//                                  body as an array of UI1 (8209) like a
//                                  ByteString, an XML body as its text, no
//                                  body empty
//  arrays and matrices             arrays from 1 of the element type, a
//                                  matrix row after row; arrays of byte
//                                  strings and structures hold variants
//  DiagnosticInfo                  empty (no automation counterpart)
//
// Quality from a StatusCode: Good 192, Uncertain 64, Bad 0, refined for the
// codes that have a classic counterpart (BadSensorFailure 16, ...; see
// quality()). Time stamps: the source time stamp, else the server's.
class UaValues {
public:
    // The automation value of an OPC UA value (table above).
    static Variant toVariant(const UaVariant& value);
    // The automation type of a node's values from its DataType and
    // ValueRank: the table above for the built-in types and their usual
    // subtypes (Duration is R8, UtcTime a date, enumerations I4), an array
    // of UI1 (8209) for Structure and the well-known structures of
    // namespace 0, the element type plus 8192 for arrays (ValueRank 0 or
    // more; 8204 for arrays of byte strings and structures), VT_VARIANT (12)
    // for abstract and unknown types, whose values keep their own type, and
    // for nodes that may hold a single value or an array (ValueRank -2, -3).
    static uint16_t canonicalType(const NodeId& dataType, int32_t valueRank);
    // The built-in type that carries values of a DataType (ExtensionObject
    // for the structures canonicalType knows); Null when the DataType is
    // abstract or unknown.
    static BuiltinType builtinOf(const NodeId& dataType);
    // The OPC UA value to write for an automation value into a node of the
    // built-in type (Null: the value's own type) and value rank. Throws
    // ComError (Type mismatch 13, Overflow 6) when the value does not fit.
    static UaVariant fromVariant(const Variant& value, BuiltinType type, int32_t valueRank);

    static int32_t quality(StatusCode status);
    // The automation date of a DataValue: its source time stamp, else its
    // server time stamp, else 0.
    static double timestamp(const DataValue& value);
    static double oleDate(DateTime time);
    static DateTime fromOleDate(double ole);

    // The automation error number of a per-operation status: unknown node ->
    // OPC_E_UNKNOWNITEMID, malformed node id -> OPC_E_INVALIDITEMID, no
    // rights -> OPC_E_BADRIGHTS, out of range -> OPC_E_RANGE, wrong type ->
    // OPC_E_BADTYPE; 0 for Good, E_FAIL for anything else bad.
    static int32_t itemError(StatusCode status);
    // The automation error number of a call that failed as a whole: the
    // server unreachable or lost (0x800706BA), not letting this client in
    // (E_ACCESSDENIED: security or a user required), or any other failure
    // (E_FAIL).
    static int32_t callError(StatusCode status);
};

}  // namespace tagwell::opcua
