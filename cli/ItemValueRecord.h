#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Record.h"
#include "cli/TablePrinter.h"
#include "cli/ValueFormat.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// The line of one item's value, as read and watch print it: item, value,
// type (the value's type code; arrays 8192 + the element's code), quality
// (the number), qualityText, timestamp (ISO 8601 UTC, null when the server
// gave none).
class ItemValueRecord {
public:
    static Record make(const std::string& itemId, const Variant& value, int32_t quality,
                       double timestamp, ValueFormat& format);
    // The columns a table shows of it.
    static std::vector<TablePrinter::Column> columns(size_t itemWidth = 0);
};

}  // namespace tagwell::cli
