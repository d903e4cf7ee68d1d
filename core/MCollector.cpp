#include "core/MCollector.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

#include "automation/AutomationRegistry.h"
#include "core/CollectionStorage.h"

namespace tagwell {
namespace MCollector {

namespace {

constexpr const char* UnknownId = "Unknown";
// Class identifiers and ProgIDs are handed out at most this long.
constexpr size_t MaximumIdLength = 255;

// Makes array the empty start of a buffer (bounds 0 to 0, element 0 empty)
// in the storage of used, whose contents are dropped.
template <class T>
void recycleInto(OleArray<T>& array, OleArray<T>& used)
{
    std::vector<T> storage = CollectionStorage::emptied(used);
    storage.emplace_back();
    array = OleArray<T>(0, std::move(storage));
}

// Makes texts the empty start of a buffer in the storage of used, whose texts
// stay as they are beyond element 0: the next batch writes its texts over
// them (see put), so texts that were in use keep their storage.
void recycleTextsInto(OleArray<std::string>& texts, OleArray<std::string>& used)
{
    std::vector<std::string> storage = std::move(used.elements());
    used = OleArray<std::string>();
    if (storage.empty())
        storage.emplace_back();
    else
        storage.front().clear();
    texts = OleArray<std::string>(0, std::move(storage));
}

// Writes the text of entry at: over a text kept there from an earlier batch
// (whose storage it reuses when large enough), else as a new last element.
void put(OleArray<std::string>& texts, size_t at, const std::string& text)
{
    std::vector<std::string>& elements = texts.elements();
    if (at < elements.size())
        elements[at].assign(text);
    else
        elements.push_back(text);
}

// The five arrays of the all-items buffer, each holding the empty element 0.
// The count is the qualities': the text arrays may hold more elements, texts
// of an earlier batch waiting to be written over, dropped at the take.
struct AllUpdates {
    OleArray<std::string> aliases{0, std::vector<std::string>(1)};
    OleArray<std::string> itemIds{0, std::vector<std::string>(1)};
    OleArray<Variant> values{0, std::vector<Variant>(1)};
    OleArray<double> dateTimes{0, std::vector<double>(1)};
    OleArray<int32_t> qualities{0, std::vector<int32_t>(1)};

    int32_t count() const { return int32_t(qualities.size()) - 1; }

    // The text arrays cut to the entries, for the hand-over.
    void trimTexts()
    {
        aliases.elements().resize(qualities.size());
        itemIds.elements().resize(qualities.size());
    }

    // Room for as many entries as the last batch had, so that a steady
    // stream of updates fills the arrays without moving them as they grow.
    void reserve(size_t entries)
    {
        CollectionStorage::reserve(aliases, entries + 1);
        CollectionStorage::reserve(itemIds, entries + 1);
        CollectionStorage::reserve(values, entries + 1);
        CollectionStorage::reserve(dateTimes, entries + 1);
        CollectionStorage::reserve(qualities, entries + 1);
    }
};

struct State {
    CollectionMode mode = cmNone;
    bool active = false;
    AllUpdates buffer;
};

State& state()
{
    static State s;
    return s;
}

std::string limited(std::string text)
{
    if (text.size() > MaximumIdLength)
        text.resize(MaximumIdLength);
    return text;
}

}  // namespace

namespace detail {

void AdviseLargeStorage(void* data, size_t bytes)
{
    // Storage this large comes straight from the system and is touched page
    // by page as it fills; in huge pages it costs a fraction of the faults.
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    if (bytes < 4 * HugePage)
        return;
    const uintptr_t first = (uintptr_t(data) + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t last = (uintptr_t(data) + bytes) & ~(HugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace detail

CollectionMode GetCollectionMode() { return state().mode; }
void SetCollectionMode(CollectionMode mode) { state().mode = mode; }

bool CollectionActive() { return state().active; }
void SetCollectionActive(bool active) { state().active = active; }

void AppendAllUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                     double DateTime, int32_t Quality)
{
    AllUpdates& buffer = state().buffer;
    // The entry counts once its quality is in: whatever fails before leaves
    // texts that the next entry writes over.
    const size_t at = buffer.qualities.size();
    put(buffer.aliases, at, Alias);
    put(buffer.itemIds, at, ItemID);
    buffer.values.append(Value);
    buffer.dateTimes.append(DateTime);
    buffer.qualities.append(Quality);
}

int32_t AllUpdatesCount() { return state().buffer.count(); }

void TakeAllUpdates(OleArray<std::string>& Aliases, OleArray<std::string>& ItemIDs,
                    OleArray<Variant>& Values, OleArray<double>& DateTimes,
                    OleArray<int32_t>& Qualities)
{
    AllUpdates& buffer = state().buffer;
    const int32_t count = buffer.count();
    if (count <= 0)
        return;
    // The outputs' own storage, emptied, becomes the next batch's: a caller
    // that takes into the same arrays every time hands back the storage of
    // the batch before, so a steady stream of batches fills memory that is
    // already mapped instead of fresh pages each time.
    AllUpdates next;
    recycleTextsInto(next.aliases, Aliases);
    recycleTextsInto(next.itemIds, ItemIDs);
    recycleInto(next.values, Values);
    recycleInto(next.dateTimes, DateTimes);
    recycleInto(next.qualities, Qualities);
    AllUpdates taken = std::exchange(buffer, std::move(next));
    taken.trimTexts();
    buffer.reserve(size_t(count));
    Aliases = std::move(taken.aliases);
    ItemIDs = std::move(taken.itemIds);
    Values = std::move(taken.values);
    DateTimes = std::move(taken.dateTimes);
    Qualities = std::move(taken.qualities);
}

void ClearAllUpdates()
{
    if (AllUpdatesCount() > 0)
        state().buffer = AllUpdates();
}

void LookupClassIds(const std::string& ProgID, std::string& ClassID, std::string& FullProgID)
{
    AutomationRegistry& registry = AutomationRegistry::instance();
    const std::optional<std::string> classId = registry.classIdFromProgId(ProgID);
    if (!classId) {
        ClassID = UnknownId;
        FullProgID = UnknownId;
        return;
    }
    ClassID = limited(*classId);
    const std::optional<std::string> progId = registry.progIdFromClassId(*classId);
    FullProgID = progId ? limited(*progId) : std::string(UnknownId);
}

int32_t VisibleRowCount(const IRowCountSource& list) { return list.countPerPage(); }

}  // namespace MCollector
}  // namespace tagwell
