#pragma once

#include <cstdint>
#include <string>

#include "cli/IsoTime.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// How values are written out.
//
//   JSON    numbers as JSON numbers in the shortest form that reads back to
//           the same value (a 32-bit float as a 32-bit float: 0.1f gives
//           0.1), Booleans true/false, dates as ISO 8601 UTC strings, texts
//           as strings, arrays as JSON arrays, empty and null as null; a
//           number that is not finite as the string "NaN", "Infinity" or
//           "-Infinity".
//   plain   the same forms for CSV cells, texts as they stand, empty
//           values as nothing; elements of arrays as in JSON. A formatter
//           for people writes plain numbers rounded to the digits the type
//           holds (15 for Double, 7 for Float: 5.05, not 5.050000000000001).
//
// A formatter keeps the date writer's cache between values.
class ValueFormat {
public:
    enum class Numbers { Exact, Readable };

    explicit ValueFormat(Numbers plainNumbers = Numbers::Exact) : m_plainNumbers(plainNumbers) {}

    void appendJson(const Variant& value, std::string& out);
    void appendPlain(const Variant& value, std::string& out);
    std::string json(const Variant& value);
    std::string plain(const Variant& value);

    IsoTime& dates() { return m_dates; }

    static void appendNumber(double value, std::string& out);
    static void appendNumber(float value, std::string& out);
    static void appendInteger(int64_t value, std::string& out);

    // The name of a type code for people: "Double", "Long", "LongArray",
    // "Empty", or the number for a code without a name.
    static std::string typeName(int32_t type);
    // The type code of a name (any letter case) or of a number given as text.
    static bool typeCode(const std::string& name, int32_t& type);

private:
    Numbers m_plainNumbers;
    IsoTime m_dates;
};

}  // namespace tagwell::cli
