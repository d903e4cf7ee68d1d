/*
 * Turns the control's batch events into sink rows, grouping each run of events into one sink tick.
 * itemBatch and allBatch clip their arrays to the indices all of them share, open a tick through
 * beginTick if none is open, and add one row per index with fields cached by fieldsOf. beginTick
 * posts a task that calls endTick once the dispatcher reaches it. m_self lets that task find out
 * whether the object was destroyed in the meantime.
 */
#include "cli/BatchEventRows.h"

#include <algorithm>
#include <exception>

#include "platform/Dispatcher.h"

namespace tagwell::cli {

namespace {

// The last index at which every array has an entry, counting no further
// than count entries from first.
template <typename... Arrays>
int64_t lastCommonIndex(int64_t first, int32_t count, const Arrays&... arrays)
{
    // A negative count is treated as zero, giving last = first - 1 and so no rows. First 1, count
    // 3 and ubounds 5, 2 and 9 give last 2.
    int64_t last = first + int64_t(std::max(count, 0)) - 1;
    ((last = std::min<int64_t>(last, arrays.ubound())), ...);
    return last;
}

template <typename... Arrays>
bool allFrom(int64_t first, const Arrays&... arrays)
{
    // Rows are read from first onward, so an array starting above first would be indexed below its
    // bounds; callers skip such a batch.
    return ((arrays.lbound() <= first) && ...);
}

}  // namespace

BatchEventRows::BatchEventRows(RowSink& sink, Namer namer)
    : m_sink(sink), m_namer(std::move(namer)), m_self(std::make_shared<BatchEventRows*>(this))
{
}

BatchEventRows::~BatchEventRows()
{
    *m_self = nullptr;
    // The pointer was cleared first, so a task already posted finds null and does nothing; the
    // open tick is ended here instead.
    endTick();
}

const std::string& BatchEventRows::fieldsOf(const std::string& itemId, const std::string& alias)
{
    // NUL cannot occur in an ItemID, so the joined key is unambiguous.
    m_key.assign(itemId).append(1, '\0').append(alias);
    // m_key is a reused member buffer. The cache means the namer and itemFields run once per
    // ItemID and alias pair.
    auto found = m_fields.find(m_key);
    if (found == m_fields.end()) {
        const Names names = m_namer ? m_namer(itemId, alias) : Names{{}, {}, itemId};
        found = m_fields.emplace(m_key, m_sink.itemFields(names.server, names.group, names.item)).first;
    }
    return found->second;
}

void BatchEventRows::beginTick()
{
    // Only the first event of an update opens a tick; later events join it until the posted task
    // runs.
    if (m_inTick)
        return;
    Dispatcher& dispatcher = Dispatcher::current();
    m_sink.beginTick(dispatcher.currentDate());
    m_inTick = true;
    dispatcher.post([self = std::weak_ptr<BatchEventRows*>(m_self)] {
        if (const auto alive = self.lock(); alive && *alive)
            (*alive)->endTick();
    });
}

void BatchEventRows::endTick()
{
    if (!m_inTick)
        return;
    // The flag is cleared before the sink is called, so a throwing endTick still leaves no tick
    // open and the next event begins a new one. Only std::exception is caught.
    m_inTick = false;
    try {
        m_sink.endTick();
    } catch (const std::exception& e) {
        if (onFailure)
            onFailure(e.what());
    }
}

void BatchEventRows::itemBatch(const std::string& fullItemId, int32_t count, const OleArray<Variant>& values,
                               const OleArray<double>& dateTimes, const OleArray<int32_t>& qualities)
{
    // The values array decides where reading starts: arrays from 0 with count 4 read indices 0 to
    // 3 when all of them reach that far.
    const int64_t first = values.lbound();
    const int64_t last = lastCommonIndex(first, count, values, dateTimes, qualities);
    if (last < first || !allFrom(first, dateTimes, qualities))
        return;
    beginTick();
    const std::string& fields = fieldsOf(fullItemId, {});
    for (int64_t i = first; i <= last; ++i)
        m_sink.add(fields, values[int32_t(i)], qualities[int32_t(i)], dateTimes[int32_t(i)]);
    // Counts rows handed to the sink, whether or not its later endTick succeeds.
    m_rowsAdded += uint64_t(last - first + 1);
}

void BatchEventRows::allBatch(int32_t count, const OleArray<std::string>& aliases,
                              const OleArray<std::string>& itemIds, const OleArray<Variant>& values,
                              const OleArray<double>& dateTimes, const OleArray<int32_t>& qualities)
{
    // The entries start at 1; an array from 0 has an empty entry first.
    const int64_t first = std::max<int64_t>(itemIds.lbound(), 1);
    // allFrom below leaves out itemIds, because first was taken no lower than its lbound.
    const int64_t last = lastCommonIndex(first, count, aliases, itemIds, values, dateTimes, qualities);
    if (last < first || !allFrom(first, aliases, values, dateTimes, qualities))
        return;
    beginTick();
    for (int64_t i = first; i <= last; ++i) {
        const auto at = int32_t(i);
        m_sink.add(fieldsOf(itemIds[at], aliases[at]), values[at], qualities[at], dateTimes[at]);
    }
    m_rowsAdded += uint64_t(last - first + 1);
}

}  // namespace tagwell::cli
