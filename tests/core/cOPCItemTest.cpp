/*
 * Checks how cOPCItem treats each update sent to UpdateOPCItemData, using an item added to a group
 * against the simulated server. The update is stored, handed to the item's owner callback, and
 * collected either into the item's own buffer or into the collector-wide buffer. Which of these
 * happen depends on the item's logged and display flags and on MCollector's mode and running
 * state, which each test sets before sending updates. Buffer tests run scripts of updates and
 * takes to check that GetAllItemUpdates returns exactly what was collected since the previous
 * take. Live-read tests check each ReadLive getter against a healthy and a fault-injected server.
 */
#include "GroupFixture.h"

#include <functional>

#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "platform/ValueText.h"

namespace tagwell::test {
namespace {

// Builds the one report text a failing live call is expected to queue for the given function
// label. The same number appears twice, in decimal and in hex, and matches the errors::E_FAIL_
// failure that the live-read tests inject.
std::string itemReport(const std::string& label)
{
    return "OPC function '" + label + "' returned an error of -2147467259 or Hex 0x80004005";
}

// Keeps only the value of each recorded owner update, in the order the owner received them, so
// that a case can compare the sequence with its ownerSaw list.
std::vector<Variant> valuesOf(const std::vector<ItemUpdate>& updates)
{
    std::vector<Variant> values;
    for (const ItemUpdate& u : updates)
        values.push_back(u.value);
    return values;
}

// Every test starts with one fresh group. It is named "Items", which is the parent name the
// ParentName live case expects to read back.
class ItemFixture : public GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        group = addGroup("Items", 600'000);  // no subscription tick: the tests send the updates
    }

    std::shared_ptr<cOPCGroup> group;
};

// ---------------------------------------------------------------- the update's four steps

struct UpdateStepsCase {
    // One row of the flag table: what addItem and the collector are given, and what two updates
    // (value 1, then value 2) must leave behind.
    const char* name;
    // Passed to addItem after logged, so the two flags appear in the opposite order from this
    // struct.
    bool displayUpdates;
    bool logged;
    bool collecting;
    CollectionMode mode;
    std::vector<Variant> ownerSaw;  // the values the owner received, update by update
    // The value ReadStored gives once both updates are done.
    Variant storedAfter;
    // The values the item's own buffer must hold, in arrival order, when it is taken once at the
    // end.
    std::vector<Variant> itemBuffer;
    // The number of entries MCollector's all-items buffer holds at the end.
    int32_t allBufferCount;
};

// gtest prints a parameter through PrintTo, so failure output names the case instead of dumping
// its bytes.
void PrintTo(const UpdateStepsCase& c, std::ostream* os) { *os << c.name; }

class UpdateStepsTest : public ItemFixture, public ::testing::WithParamInterface<UpdateStepsCase> {};

// The count is read before GetAllItemUpdates because a take empties the item's buffer. The
// collector-wide count is read last, after every item-side check.
TEST_P(UpdateStepsTest, StoresCallsBackAndCollectsInOrder)
{
    const UpdateStepsCase& c = GetParam();
    auto item = addItem(*group, "Static.Long", c.logged, c.displayUpdates);
    RecordingItemOwner owner;
    item->SetItemOwner(&owner);
    MCollector::SetCollectionMode(c.mode);
    MCollector::SetCollectionActive(c.collecting);

    // The two updates differ in value, quality (192, then 216) and timestamp, so a mix-up between
    // them would show.
    item->UpdateOPCItemData(Variant(int32_t(1)), 192, 46000.5);
    item->UpdateOPCItemData(Variant(int32_t(2)), 216, 46000.75);

    EXPECT_EQ(valuesOf(owner.updates), c.ownerSaw);
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), c.storedAfter);
    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;
    EXPECT_EQ(item->GetItemUpdatesCount(), int32_t(c.itemBuffer.size()));
    item->GetAllItemUpdates(values, dates, qualities);
    EXPECT_EQ(values.elements(), c.itemBuffer);
    EXPECT_EQ(MCollector::AllUpdatesCount(), c.allBufferCount);
}

// A default Variant: what the owner receives when the update's own value is not passed on, and
// what ReadStored gives before anything has been stored.
const Variant Empty;
const Variant One(int32_t(1));
const Variant Two(int32_t(2));

// How to read the table. With display on, the owner sees each update's own value. With display off
// but logging on, the owner sees the value stored before the call (Empty, then One), yet the
// stored value still ends as Two. With neither flag set, nothing is stored at all. The item buffer
// fills only when the item is logged, collection is running and the mode is cmItem. In cmAll mode
// the two updates go to the collector-wide buffer instead (count 2).
INSTANTIATE_TEST_SUITE_P(
    Flags, UpdateStepsTest,
    ::testing::Values(
        UpdateStepsCase{"DisplayedOnly", true, false, true, cmItem, {One, Two}, Two, {}, 0},
        UpdateStepsCase{"NeitherDisplayedNorLogged", false, false, true, cmItem, {Empty, Empty}, Empty, {}, 0},
        UpdateStepsCase{"LoggedNotDisplayedSeesThePreviousUpdate", false, true, true, cmItem, {Empty, One}, Two,
                        {One, Two}, 0},
        UpdateStepsCase{"CollectionNotRunning", true, true, false, cmItem, {One, Two}, Two, {}, 0},
        UpdateStepsCase{"LoggedWithoutAModeStillStores", false, true, true, cmNone, {Empty, One}, Two, {}, 0},
        UpdateStepsCase{"AllItemsMode", true, true, true, cmAll, {One, Two}, Two, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The item is added with the alias "Level". The owner must receive the alias, the ItemID and the
// update's value, timestamp and quality unchanged.
TEST_F(ItemFixture, TheOwnerReceivesAliasItemIDAndTheStoredFields)
{
    std::string key;
    // AddOPCItem fills key, and itemOf then finds the new item by that key.
    ASSERT_TRUE(group->AddOPCItem("Static.Long", vtEmpty, true, true, false, key, "Level"));
    auto item = itemOf(*group, key);
    RecordingItemOwner owner;
    item->SetItemOwner(&owner);
    item->UpdateOPCItemData(Variant(3.5), 216, 46001.25);

    ASSERT_EQ(owner.updates.size(), 1u);
    EXPECT_EQ(owner.updates[0].alias, "Level");
    EXPECT_EQ(owner.updates[0].itemId, "Static.Long");
    EXPECT_EQ(owner.updates[0].value, Variant(3.5));
    EXPECT_EQ(owner.updates[0].timeDate, 46001.25);
    EXPECT_EQ(owner.updates[0].quality, 216);
}

// Renaming and re-updating the item from inside the callback must not change the references and
// value the owner was handed for the outer call.
TEST_F(ItemFixture, WhatTheOwnerDoesToTheItemDuringTheCallLeavesItsArgumentsAsTheyCame)
{
    // The owner renames the item and sends it a further update while it
    // still holds the texts and the value of the first.
    struct ChangingOwner : IItemCallback {
        void OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                           double, int32_t) override
        {
            // The nested UpdateOPCItemData below re-enters this callback. This flag makes that
            // second entry return at once, so only the outer call records what it saw.
            if (nested)
                return;
            nested = true;
            item->SetItemAlias("A new alias, long enough to need storage of its own");
            item->UpdateOPCItemData(Variant("a value long enough to need storage of its own"), 0, 0);
            // Alias and ItemID are read only after the rename and the nested update, so they show
            // what those references point to at this moment.
            seen = Alias + "|" + ItemID;
            seenValue = Value;
        }
        std::shared_ptr<cOPCItem> item;
        bool nested = false;
        std::string seen;
        Variant seenValue;
    };
    std::string key;
    ASSERT_TRUE(group->AddOPCItem("Static.Long", vtEmpty, true, true, false, key,
                                  "The first alias, long enough to need storage of its own"));
    ChangingOwner owner;
    owner.item = itemOf(*group, key);
    ASSERT_TRUE(owner.item);
    owner.item->SetItemOwner(&owner);

    owner.item->UpdateOPCItemData(Variant(3.5), 192, 46001.25);

    EXPECT_EQ(owner.seen, "The first alias, long enough to need storage of its own|Static.Long");
    EXPECT_EQ(owner.seenValue, Variant(3.5));
    // The rename itself still takes effect once the call returns.
    EXPECT_EQ(owner.item->GetItemAlias(), "A new alias, long enough to need storage of its own");
}

// An item outside any group owns its ItemID text alone: an owner that gives
// the item a new ItemID during the call still reads the one it was called with.
TEST_F(ItemFixture, AnItemIdReplacedDuringTheOwnerCallStaysReadableUntilTheCallReturns)
{
    // Replaces the item's ItemID through SetOPCItem while the outer callback is still running. It
    // reads ItemID once before that replacement and a nested update, and once after.
    struct ReplacingOwner : IItemCallback {
        void OPCItemUpdate(const std::string&, const std::string& ItemID, const Variant&, double,
                           int32_t) override
        {
            if (nested)
                return;
            nested = true;
            before = ItemID;
            item->SetOPCItem(nullptr, "Replaced.ItemID, long enough to need storage of its own", 2, vtEmpty,
                             false, true, "", "", "");
            item->UpdateOPCItemData(Variant(1), 192, 0);  // a nested call, ended before this one
            after = ItemID;
        }
        std::shared_ptr<cOPCItem> item;
        bool nested = false;
        std::string before, after;
    };
    ReplacingOwner owner;
    // Made on its own rather than through the group, so the item alone holds the ItemID text it
    // passes to the owner.
    owner.item = std::make_shared<cOPCItem>();
    owner.item->SetOPCItem(nullptr, "Original.ItemID, long enough to need storage of its own", 1, vtEmpty,
                           false, true, "", "", "");
    owner.item->SetItemOwner(&owner);

    owner.item->UpdateOPCItemData(Variant(3.5), 192, 46001.25);

    EXPECT_EQ(owner.before, "Original.ItemID, long enough to need storage of its own");
    EXPECT_EQ(owner.after, owner.before);
    EXPECT_EQ(owner.item->GetItemID(), "Replaced.ItemID, long enough to need storage of its own");
}

// The owner throws. The ComError still reaches the caller, but the update has by then been stored
// and counted once in the all-items buffer.
TEST_F(ItemFixture, AFailingOwnerCostsTheCollectionNothingAndTheFailureGoesBackToTheCaller)
{
    auto item = addItem(*group, "Static.Long", true);
    RecordingItemOwner owner;
    owner.failWith = ComError(errors::TypeMismatch, "Host", "Type mismatch");
    item->SetItemOwner(&owner);
    MCollector::SetCollectionMode(cmAll);
    MCollector::SetCollectionActive(true);

    EXPECT_THROW(item->UpdateOPCItemData(Variant(int32_t(4)), 192, 46000.0), ComError);
    EXPECT_EQ(MCollector::AllUpdatesCount(), 1);
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), Variant(int32_t(4)));
}

// Three updates, including qualities 0 and 64, come back from one take as arrays indexed from 1,
// in the order sent. The take leaves the count at zero.
TEST_F(ItemFixture, BufferedUpdatesAreTakenOnceInArrivalOrderFromIndexOne)
{
    auto item = addItem(*group, "Static.Long", true);
    MCollector::SetCollectionMode(cmItem);
    MCollector::SetCollectionActive(true);
    item->UpdateOPCItemData(Variant(int32_t(1)), 192, 46000.25);
    item->UpdateOPCItemData(Variant(int32_t(2)), 0, 46000.5);
    item->UpdateOPCItemData(Variant(int32_t(3)), 64, 46000.75);

    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;
    item->GetAllItemUpdates(values, dates, qualities);
    EXPECT_EQ(values, OleArray<Variant>::oneBased({One, Two, Variant(int32_t(3))}));
    EXPECT_EQ(dates, OleArray<double>::oneBased({46000.25, 46000.5, 46000.75}));
    EXPECT_EQ(qualities, OleArray<int32_t>::oneBased({192, 0, 64}));
    EXPECT_EQ(item->GetItemUpdatesCount(), 0);

    // A copy of the first take's values, so the second take, with nothing waiting, can be shown to
    // leave its outputs as they were.
    const auto keptValues = values;
    item->GetAllItemUpdates(values, dates, qualities);
    EXPECT_EQ(values, keptValues) << "a second take leaves its outputs untouched";
}

// ---------------------------------------------------------------- the item's buffer across takes

// A script run against one logged item collecting for itself: updates,
// takes, and what changes the stored update without collecting it.
struct BufferStep {
    // Update sends update number n. Take calls GetAllItemUpdates and checks the result against the
    // case's next batch. The other kinds change the stored quality, or the collector's running
    // state or mode, between updates.
    enum Kind { Update, Take, SetQuality, StopCollecting, StartCollecting, AllItemsMode, ItemMode };
    Kind kind;
    int32_t number = 0;  // the update (Update) or the quality (SetQuality)
};

// A script step that sends update n, built through valueOf, qualityOf and timeOf.
BufferStep update(int32_t n) { return {BufferStep::Update, n}; }
const BufferStep Take{BufferStep::Take};

struct BufferCase {
    const char* name;
    std::vector<BufferStep> steps;
    // One entry per Take, in order, so the count of Take steps must equal the count of entries.
    std::vector<std::vector<int32_t>> batches;  // per take, the updates it gives; none: nothing waited
    int32_t allItemsCount = 0;                  // entries the all-items buffer holds at the end
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

// What update n carries: texts long enough to live on the heap and numbers
// in turn, distinct qualities and timestamps.
Variant valueOf(int32_t n)
{
    // Even n carries a long text and odd n an integer, so the buffer mixes heap-held strings with
    // numbers. For example, update 2 carries "update 2, a text …" and update 3 carries 3.
    if (n % 2 == 0)
        return Variant("update " + std::to_string(n) + ", a text long enough to need storage of its own");
    return Variant(n);
}
// Distinct per update: qualityOf(3) is 103 and timeOf(3) is 46000.375. Any update that lands in
// the wrong slot therefore shows.
int32_t qualityOf(int32_t n) { return 100 + n; }
double timeOf(int32_t n) { return 46000.0 + n * 0.125; }

// Each script runs twice, once with the item displayed and once not, through the bool half of the
// tuple.
class BufferScriptTest : public ItemFixture,
                         public ::testing::WithParamInterface<std::tuple<BufferCase, bool>> {};

TEST_P(BufferScriptTest, EachTakeGivesExactlyTheUpdatesCollectedSinceTheOneBefore)
{
    const auto& [c, displayUpdates] = GetParam();
    auto item = addItem(*group, "Static.Long", true, displayUpdates);
    MCollector::SetCollectionMode(cmItem);
    MCollector::SetCollectionActive(true);
    // Kept from take to take, as a steady consumer keeps them.
    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;
    // The batches are copied so the loop can step through them with its own take counter.
    std::vector<std::vector<int32_t>> expected = c.batches;
    size_t takes = 0;
    for (const BufferStep& step : c.steps) {
        switch (step.kind) {
        case BufferStep::Update:
            item->UpdateOPCItemData(valueOf(step.number), qualityOf(step.number), timeOf(step.number));
            break;
        case BufferStep::SetQuality: item->SetItemQuality(step.number); break;
        case BufferStep::StopCollecting: MCollector::SetCollectionActive(false); break;
        case BufferStep::StartCollecting: MCollector::SetCollectionActive(true); break;
        case BufferStep::AllItemsMode: MCollector::SetCollectionMode(cmAll); break;
        case BufferStep::ItemMode: MCollector::SetCollectionMode(cmItem); break;
        case BufferStep::Take: {
            // Stops the test if the script holds more Take steps than the case has batches.
            ASSERT_LT(takes, expected.size()) << "more takes than batches in the case";
            const std::vector<int32_t>& batch = expected[takes++];
            SCOPED_TRACE("take " + std::to_string(takes));
            EXPECT_EQ(item->GetItemUpdatesCount(), int32_t(batch.size()));
            // A snapshot of all three outputs, used when the batch is empty to prove the take
            // wrote nothing.
            const auto before = std::make_tuple(values, dates, qualities);
            item->GetAllItemUpdates(values, dates, qualities);
            if (batch.empty()) {
                EXPECT_EQ(std::make_tuple(values, dates, qualities), before) << "outputs left untouched";
                break;
            }
            // The expected arrays are rebuilt from the batch numbers through the same valueOf,
            // timeOf and qualityOf the updates used. Each entry n must therefore come back exactly
            // as update n sent it.
            OleArray<Variant> wantValues(1, {});
            OleArray<double> wantDates(1, {});
            OleArray<int32_t> wantQualities(1, {});
            for (int32_t n : batch) {
                wantValues.append(valueOf(n));
                wantDates.append(timeOf(n));
                wantQualities.append(qualityOf(n));
            }
            EXPECT_EQ(values, wantValues);
            EXPECT_EQ(dates, wantDates);
            EXPECT_EQ(qualities, wantQualities);
            EXPECT_EQ(item->GetItemUpdatesCount(), 0);
            break;
        }
        }
    }
    // Every batch must have been used by a take.
    EXPECT_EQ(takes, expected.size());
    EXPECT_EQ(MCollector::AllUpdatesCount(), c.allItemsCount);
}

const BufferStep StopCollecting{BufferStep::StopCollecting};
const BufferStep StartCollecting{BufferStep::StartCollecting};
const BufferStep AllItemsMode{BufferStep::AllItemsMode};
const BufferStep ItemMode{BufferStep::ItemMode};
BufferStep setQuality(int32_t quality) { return {BufferStep::SetQuality, quality}; }

// Worked cases. In AFailedWriteLeavesTheWaitingQualities, setQuality(0) changes only the stored
// update, so take 1 still gives quality 101. Collection stopped drops updates 2 and 3, so the take
// gives {1, 4}. In the all-items script, updates 2, 3 and 5 go to the collector-wide buffer (3
// entries). Update 4, collected in cmItem, is still taken while the mode is cmAll, and the last
// take finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BufferScriptTest,
    ::testing::Combine(
        ::testing::Values(
            BufferCase{"NothingWaitingLeavesTheOutputs", {Take, update(1), Take, Take}, {{}, {1}, {}}},
            BufferCase{"OneUpdatePerTake", {update(1), Take, update(2), Take, update(3), Take}, {{1}, {2}, {3}}},
            BufferCase{"AFewThenOneThenAFew",
                       {update(1), update(2), update(3), Take, update(4), Take, update(5), update(6), update(7),
                        update(8), Take},
                       {{1, 2, 3}, {4}, {5, 6, 7, 8}}},
            BufferCase{"ManyThenAFewThenOne",
                       {update(1), update(2), update(3), update(4), update(5), update(6), Take, update(7),
                        update(8), Take, update(9), Take, update(10), update(11), update(12), update(13), update(14),
                        update(15), update(16), Take},
                       {{1, 2, 3, 4, 5, 6}, {7, 8}, {9}, {10, 11, 12, 13, 14, 15, 16}}},
            BufferCase{"AFailedWriteLeavesTheWaitingQualities",
                       {update(1), setQuality(0), Take, update(2), setQuality(0), update(3), setQuality(0), Take},
                       {{1}, {2, 3}}},
            BufferCase{"UpdatesWhileCollectionIsStoppedAreNotCollected",
                       {update(1), StopCollecting, update(2), update(3), StartCollecting, update(4), Take},
                       {{1, 4}}},
            BufferCase{"UpdatesInTheAllItemsModeLeaveTheWaitingOnes",
                       {update(1), AllItemsMode, update(2), update(3), ItemMode, Take, update(4), AllItemsMode, Take,
                        update(5), ItemMode, Take},
                       {{1}, {4}, {}},
                       3}),
        ::testing::Bool()),
    [](const auto& info) {
        // Adds a suffix for the display flag so the two runs of a script get different test names.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Displayed" : "_NotDisplayed");
    });

// Update 2 is collected and then given quality 0, collection is stopped, and update 3 is only
// stored. The take must give update 2 with its own quality of 102, neither 0 nor 103. The stored
// fields must stay those of update 3 afterwards.
TEST_F(ItemFixture, TheStoredUpdateAndAWaitingOneChangeApart)
{
    auto item = addItem(*group, "Static.Long", true);
    MCollector::SetCollectionMode(cmItem);
    MCollector::SetCollectionActive(true);
    item->UpdateOPCItemData(valueOf(2), qualityOf(2), timeOf(2));
    item->SetItemQuality(0);
    MCollector::SetCollectionActive(false);
    item->UpdateOPCItemData(valueOf(3), qualityOf(3), timeOf(3));

    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), valueOf(3));
    EXPECT_EQ(item->GetItemQuality(cOPCItem::ReadStored), qualityOf(3));
    EXPECT_EQ(item->GetItemTimeStamp(cOPCItem::ReadStored), timeOf(3));
    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;
    item->GetAllItemUpdates(values, dates, qualities);
    EXPECT_EQ(values, OleArray<Variant>::oneBased({valueOf(2)}));
    EXPECT_EQ(qualities, OleArray<int32_t>::oneBased({qualityOf(2)}));
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), valueOf(3)) << "a take leaves the stored update";
    EXPECT_EQ(item->GetItemQuality(cOPCItem::ReadStored), qualityOf(3));
}

// The owner sends update 2 from inside the callback for update 1. The take gives update 2 first,
// and the stored value ends as update 1. Both show that the outer update's storing and collecting
// happen after the owner call returns.
TEST_F(ItemFixture, AnUpdateSentFromTheOwnerCallIsCollectedBeforeTheOneThatCalled)
{
    struct NestingOwner : IItemCallback {
        void OPCItemUpdate(const std::string&, const std::string&, const Variant&, double, int32_t) override
        {
            if (nested)
                return;
            nested = true;
            item->UpdateOPCItemData(valueOf(2), qualityOf(2), timeOf(2));
        }
        // A plain pointer is enough: the test's shared_ptr keeps the item alive for the whole
        // call.
        cOPCItem* item = nullptr;
        bool nested = false;
    };
    auto item = addItem(*group, "Static.Long", true);
    NestingOwner owner;
    owner.item = item.get();
    item->SetItemOwner(&owner);
    MCollector::SetCollectionMode(cmItem);
    MCollector::SetCollectionActive(true);

    item->UpdateOPCItemData(valueOf(1), qualityOf(1), timeOf(1));

    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;
    item->GetAllItemUpdates(values, dates, qualities);
    EXPECT_EQ(values, OleArray<Variant>::oneBased({valueOf(2), valueOf(1)}));
    EXPECT_EQ(dates, OleArray<double>::oneBased({timeOf(2), timeOf(1)}));
    EXPECT_EQ(qualities, OleArray<int32_t>::oneBased({qualityOf(2), qualityOf(1)}));
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), valueOf(1));
}

// Whether one, three or six updates are waiting, a new SetOPCItem leaves none. The next update
// then arrives alone at index 1.
TEST_F(ItemFixture, NewItemDataEmptiesTheBufferWhateverItHeld)
{
    for (int32_t waiting : {1, 3, 6}) {
        SCOPED_TRACE(std::to_string(waiting) + " waiting");
        // A fresh item each round, so waiting entries from one round cannot carry into the next.
        auto item = std::make_shared<cOPCItem>();
        item->SetOPCItem(nullptr, "Some.Item", 1, vtEmpty, true, true, "", "", "");
        MCollector::SetCollectionMode(cmItem);
        MCollector::SetCollectionActive(true);
        for (int32_t n = 1; n <= waiting; ++n)
            item->UpdateOPCItemData(valueOf(n), qualityOf(n), timeOf(n));
        ASSERT_EQ(item->GetItemUpdatesCount(), waiting);
        item->SetOPCItem(nullptr, "Other.Item", 1, vtEmpty, true, true, "", "", "");
        EXPECT_EQ(item->GetItemUpdatesCount(), 0);
        item->UpdateOPCItemData(valueOf(7), qualityOf(7), timeOf(7));
        OleArray<Variant> values;
        OleArray<double> dates;
        OleArray<int32_t> qualities;
        item->GetAllItemUpdates(values, dates, qualities);
        EXPECT_EQ(values, OleArray<Variant>::oneBased({valueOf(7)}));
        EXPECT_EQ(dates, OleArray<double>::oneBased({timeOf(7)}));
        EXPECT_EQ(qualities, OleArray<int32_t>::oneBased({qualityOf(7)}));
    }
}

// ---------------------------------------------------------------- live reads

struct LiveCase {
    const char* name;
    // The fault name passed to faults().fail to make the underlying automation call fail.
    const char* fault;
    // The function name the report must carry; it can differ from the getter's name (for example,
    // "Set Item Value").
    const char* label;
    std::function<std::string(cOPCItem&)> call;  // the result, as text
    const char* healthy;                         // Static.Long in group "Items"
    // The text the call gives once its fault is injected.
    const char* failed;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class LiveReadTest : public ItemFixture, public ::testing::WithParamInterface<LiveCase> {};

// A healthy read returns the expected text and queues no message.
TEST_P(LiveReadTest, ReadsTheAutomationItem)
{
    auto item = addItem(*group, "Static.Long");
    EXPECT_EQ(GetParam().call(*item), GetParam().healthy);
    EXPECT_TRUE(PendingMessages::All().empty());
}

// With the fault armed, the call returns its failure value. The report is queued exactly once and
// is also passed to the owner.
TEST_P(LiveReadTest, AFailureIsReportedOnceAndGivesTheFailureValue)
{
    auto item = addItem(*group, "Static.Long");
    RecordingItemOwner owner;
    item->SetItemOwner(&owner);
    demo().faults().fail(GetParam().fault, errors::E_FAIL_);

    EXPECT_EQ(GetParam().call(*item), GetParam().failed);
    const std::vector<std::string> expected{itemReport(GetParam().label)};
    EXPECT_EQ(PendingMessages::All(), expected);
    EXPECT_EQ(owner.errors, expected);
}

// Renders an empty Variant as "<empty>" so it stays distinct from a value whose text is empty.
std::string text(const Variant& v) { return v.isEmpty() ? "<empty>" : v.toString(); }
// The integer getters all come through here and are shown as plain numbers.
std::string text(int64_t v) { return ValueText::plain(v); }

// TimeStamp is compared only as "set" or "0", because a healthy timestamp depends on when the test
// runs. GetItemActiveState and SetItemActiveState share the IsActive fault but carry different
// labels in the report.
INSTANTIATE_TEST_SUITE_P(
    Operations, LiveReadTest,
    ::testing::Values(
        LiveCase{"Value", "OPCItem.Value", "GetItemValue",
                 [](cOPCItem& i) { return text(i.GetItemValue(cOPCItem::ReadLive)); }, "123456", "<empty>"},
        LiveCase{"Quality", "OPCItem.Quality", "GetItemQuality",
                 [](cOPCItem& i) { return text(i.GetItemQuality(cOPCItem::ReadLive)); }, "192", "0"},
        LiveCase{"TimeStamp", "OPCItem.TimeStamp", "GetItemTimeStamp",
                 [](cOPCItem& i) { return i.GetItemTimeStamp(cOPCItem::ReadLive) > 0 ? "set" : "0"; }, "set", "0"},
        LiveCase{"DataType", "OPCItem.RequestedDataType", "GetItemDataType",
                 [](cOPCItem& i) { return text(i.GetItemDataType(cOPCItem::ReadLive)); }, "0", "0"},
        LiveCase{"ClientHandle", "OPCItem.ClientHandle", "GetItemClientHandle",
                 [](cOPCItem& i) { return text(i.GetItemClientHandle()); }, "1", "0"},
        LiveCase{"AccessRights", "OPCItem.AccessRights", "GetItemAccessRights",
                 [](cOPCItem& i) { return text(i.GetItemAccessRights()); }, "3", "0"},
        LiveCase{"CanonicalType", "OPCItem.CanonicalDataType", "GetItemCanonicalType",
                 [](cOPCItem& i) { return text(i.GetItemCanonicalType()); }, "3", "0"},
        LiveCase{"EUType", "OPCItem.EUType", "GetItemEUType",
                 [](cOPCItem& i) { return text(i.GetItemEUType()); }, "0", "0"},
        LiveCase{"AccessPath", "OPCItem.AccessPath", "GetItemAccessPath",
                 [](cOPCItem& i) { return "[" + i.GetItemAccessPath() + "]"; }, "[]", "[]"},
        LiveCase{"ParentName", "OPCItem.Parent", "GetItemParentName",
                 [](cOPCItem& i) { return i.GetItemParentName(); }, "Items", ""},
        LiveCase{"ActiveState", "OPCItem.IsActive", "GetItemActiveState",
                 [](cOPCItem& i) { return ValueText::ofBoolean(i.GetItemActiveState()); }, "True", "False"},
        LiveCase{"SetActiveState", "OPCItem.IsActive", "SetItemActiveState",
                 [](cOPCItem& i) { return ValueText::ofBoolean(i.SetItemActiveState(false)); }, "True", "False"},
        LiveCase{"SetValue", "OPCItem.Write", "Set Item Value",
                 [](cOPCItem& i) { return ValueText::ofBoolean(i.SetItemValue(Variant(int32_t(5)))); }, "True",
                 "False"}),
    [](const auto& info) { return std::string(info.param.name); });

// The live read shows the written 77. The stored value stays 1, because no update has arrived
// since the write.
TEST_F(ItemFixture, AWriteReachesTheServerAndTheStoredValueWaitsForTheNextUpdate)
{
    auto item = addItem(*group, "Static.Long");
    item->UpdateOPCItemData(Variant(int32_t(1)), 192, 46000.0);
    ASSERT_TRUE(item->SetItemValue(Variant(int32_t(77))));
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadLive), Variant(int32_t(77)));
    EXPECT_EQ(item->GetItemValue(cOPCItem::ReadStored), One);
}

// A write to a read-only tag is refused. Its report carries the server's own number rather than
// the one in itemReport.
TEST_F(ItemFixture, ARefusedWriteIsReportedWithTheServersNumber)
{
    auto item = addItem(*group, "Access.ReadOnly");
    EXPECT_FALSE(item->SetItemValue(Variant(int32_t(1))));
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{
                  "OPC function 'Set Item Value' returned an error of -1073479674 or Hex 0xC0040006"});
}

}  // namespace
}  // namespace tagwell::test
