#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Variant.h"

namespace tagwell::cli {

// Where collected rows go: a file of CSV or JSON lines, a database, a broker.
//
// The collector names each item once (itemFields: an opaque text in the
// sink's own form, kept by the collector and handed back with every row of
// the item), then at every collection tick calls beginTick, add for each
// update, and endTick, which hands the tick's rows on (a flush, a
// transaction, a batch of messages). endTick throws std::runtime_error when
// the rows cannot be kept at all (a full disk, a store that refuses them);
// a sink that can hold rows back until its peer returns does so instead.
class RowSink {
public:
    virtual ~RowSink() = default;

    virtual std::string itemFields(std::string_view server, std::string_view group, std::string_view item) = 0;
    // collectedAt is an automation date (local time).
    virtual void beginTick(double collectedAt) = 0;
    // timestamp is an automation date, 0 when the update has none.
    virtual void add(const std::string& itemFields, const Variant& value, int32_t quality, double timestamp) = 0;
    virtual void endTick() = 0;

    // Rows handed on for good so far.
    virtual uint64_t rowsWritten() const = 0;
};

}  // namespace tagwell::cli
