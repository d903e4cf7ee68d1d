#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "cli/RowSink.h"
#include "platform/OleArray.h"
#include "platform/Variant.h"

namespace tagwell::cli {

// Rows for a sink (a store with its spool, a file of CSV) from the
// collection events that a host of the data control receives: BatchItemUpdate
// with one item's updates, BatchAllUpdates with everyone's. A program that
// hosts the control hands each event on here and keeps its collection in the
// same stores, through the same code, as collect.
//
// The events of one collection update come one after the other; the first
// begins a tick of the sink, stamped with the dispatcher's current date, and
// a task posted to the dispatcher ends it once they are all handled, so that
// a collection update is one transaction or one batch of messages. endTick()
// ends it at once (before the host lets go of the sink, say).
//
// The rows name their server, group and item by what namer answers for an
// item's ItemID and alias (the alias is empty for BatchItemUpdate); without
// a namer the item is its ItemID, server and group empty. The arrays are
// read where all of them have entries, and no further than the count (the
// empty first entry of BatchAllUpdates is passed over). A failure of the sink
// (a store that refuses the rows; they wait in its spool) goes to onFailure
// and collection goes on.
class BatchEventRows {
public:
    struct Names {
        std::string server;
        std::string group;
        std::string item;
    };
    using Namer = std::function<Names(const std::string& itemId, const std::string& alias)>;

    explicit BatchEventRows(RowSink& sink, Namer namer = {});
    // Ends a tick still open.
    ~BatchEventRows();
    BatchEventRows(const BatchEventRows&) = delete;
    BatchEventRows& operator=(const BatchEventRows&) = delete;

    void itemBatch(const std::string& fullItemId, int32_t count, const OleArray<Variant>& values,
                   const OleArray<double>& dateTimes, const OleArray<int32_t>& qualities);
    void allBatch(int32_t count, const OleArray<std::string>& aliases, const OleArray<std::string>& itemIds,
                  const OleArray<Variant>& values, const OleArray<double>& dateTimes,
                  const OleArray<int32_t>& qualities);
    void endTick();

    // Rows handed to the sink so far.
    uint64_t rowsAdded() const { return m_rowsAdded; }
    std::function<void(const std::string&)> onFailure;

private:
    void beginTick();
    const std::string& fieldsOf(const std::string& itemId, const std::string& alias);

    RowSink& m_sink;
    Namer m_namer;
    bool m_inTick = false;
    uint64_t m_rowsAdded = 0;
    // The sink's fields of each ItemID and alias seen.
    std::unordered_map<std::string, std::string> m_fields;
    std::string m_key;
    // Tells a posted end of a tick whether this object is still there.
    std::shared_ptr<BatchEventRows*> m_self;
};

}  // namespace tagwell::cli
