#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagwell::cli {

// The rows of one collection tick as a store keeps them: per row the item
// (an index into ItemNames), its position in the tick (seq: with the
// collection time and the item, the key that tells a row sent twice from a
// new one), the value as text (ValueFormat's plain form: numbers exact,
// true/false, ISO dates, arrays as [..], texts as they stand) with its type
// code, the quality and the timestamp. The value texts of all rows share one
// buffer.
struct StoredRow {
    uint32_t item = 0;
    uint32_t seq = 0;
    int32_t type = 0;
    int32_t quality = 0;
    double timestamp = 0;  // automation date (local time), 0 when there is none
    uint32_t valueStart = 0;
    uint32_t valueLength = 0;
};

struct RowBatch {
    double collectedAt = 0;  // automation date (local time)
    std::vector<StoredRow> rows;
    std::string values;

    std::string_view value(const StoredRow& row) const { return {values.data() + row.valueStart, row.valueLength}; }
    void clear()
    {
        rows.clear();
        values.clear();
    }
};

}  // namespace tagwell::cli
