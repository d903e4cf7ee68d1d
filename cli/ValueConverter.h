#pragma once

#include <cstdint>
#include <string>

#include "cli/ValueLiteral.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// Turns a typed VALUE into a value of an item's canonical type:
//
//   Boolean             true, false (any letter case), 1, 0
//   Byte, Short, Long,  whole numbers within the type's range
//   SByte, UShort, ULong, LongLong, ULongLong
//   Float, Double       decimal numbers ("1.5", "-2e3"), NaN, Infinity, -Infinity
//   Date                ISO 8601 (see IsoTime)
//   String              the text as it stands, or the text inside the quotes
//   arrays (8192 + t)   [a, b, ...], each element converted to t
//   native (0), other   the value's own shape: true/false, a whole number
//                       (Long), a decimal number (Double), an ISO date, an
//                       array of those, else a text; then converted to the
//                       type by the automation rules
//
// A quoted VALUE for a non-text item is read by its text. Anything that does
// not fit throws a usage CommandError saying why.
class ValueConverter {
public:
    static Variant convert(const ValueLiteral& literal, int32_t type);

private:
    static Variant scalar(const ValueLiteral& literal, int32_t type);
    static Variant inferred(const ValueLiteral& literal);
};

}  // namespace tagwell::cli
