/*
 * Tests MCollector, which passes the data changes of logged items either into one all-items batch
 * (cmAll) or into each item's own buffer (cmItem) and hands them out as OLE-style arrays.
 * CollectorTest makes one group with three items: Level and Flow are logged, and Quiet, added with
 * its last flag false, is not. change() feeds one data change of all three. Collection starts with
 * SetCollectionMode followed by SetCollectionActive. All-items batches run from index 0 with an
 * empty first element, while per-item batches are one-based. The file also tests the ClassID
 * lookup and the visible-row count.
 */
#include "GroupFixture.h"

#include "automation/AutomationRegistry.h"
#include "core/MCollector.h"

namespace tagwell::test {
namespace {

// Holds the five arrays TakeAllUpdates fills. Keeping one between takes lets a test see what a
// take does to arrays it has already written.
struct AllBatch {
    OleArray<std::string> aliases, itemIds;
    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;

    void take() { MCollector::TakeAllUpdates(aliases, itemIds, values, dates, qualities); }
};

// An item's own batch has no ItemIDs or aliases, since the item it came from is known.
struct ItemBatch {
    OleArray<Variant> values;
    OleArray<double> dates;
    OleArray<int32_t> qualities;

    void take(cOPCItem& item) { item.GetAllItemUpdates(values, dates, qualities); }
};

class CollectorTest : public GroupFixture {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        group = addGroup("Collect", 600'000);
        std::string key;
        // key is an output: the group hands back the new item's key, and itemOf finds the item by
        // it.
        ASSERT_TRUE(group->AddOPCItem("Static.Long", vtEmpty, true, true, true, key, "Level"));
        level = itemOf(*group, key);
        ASSERT_TRUE(group->AddOPCItem("Static.Double", vtEmpty, true, true, true, key, "Flow"));
        flow = itemOf(*group, key);
        ASSERT_TRUE(group->AddOPCItem("Static.Short", vtEmpty, true, true, false, key, "Quiet"));
        quiet = itemOf(*group, key);
    }

    // One data change of all three items with the given number as every value.
    void change(int32_t n)
    {
        // DataChange is called through the events interface the group implements, as a server
        // callback would reach it. Client handles 1, 2 and 3 are the items in the order they were
        // added. For n = 1 every value is 1, every quality 192 and every date 46001.
        OPCGroupEvents& events = *group;
        events.DataChange(0, 3, OleArray<int32_t>::oneBased({1, 2, 3}),
                          OleArray<Variant>::oneBased({Variant(n), Variant(n), Variant(n)}),
                          OleArray<int32_t>::oneBased({192, 192, 192}),
                          OleArray<double>::oneBased({46000.0 + n, 46000.0 + n, 46000.0 + n}));
    }

    void collect(CollectionMode mode)
    {
        // The mode is set before collection is switched on, so the first change already goes to
        // the chosen buffer.
        MCollector::SetCollectionMode(mode);
        MCollector::SetCollectionActive(true);
    }

    std::shared_ptr<cOPCGroup> group;
    std::shared_ptr<cOPCItem> level, flow, quiet;
};

TEST_F(CollectorTest, AllItemsBatchRunsFromZeroWithAnEmptyFirstElementAndTheUpdatesInArrivalOrder)
{
    collect(cmAll);
    change(1);
    change(2);
    // Two changes of two logged items give 4 updates; Quiet adds none.
    ASSERT_EQ(MCollector::AllUpdatesCount(), 4);

    AllBatch batch;
    batch.take();
    EXPECT_EQ(batch.aliases, OleArray<std::string>(0, {"", "Level", "Flow", "Level", "Flow"}));
    EXPECT_EQ(batch.itemIds,
              OleArray<std::string>(0, {"", "Static.Long", "Static.Double", "Static.Long", "Static.Double"}));
    EXPECT_EQ(batch.values, OleArray<Variant>(0, {Variant(), Variant(1), Variant(1), Variant(2), Variant(2)}));
    EXPECT_EQ(batch.dates, OleArray<double>(0, {0, 46001, 46001, 46002, 46002}));
    EXPECT_EQ(batch.qualities, OleArray<int32_t>(0, {0, 192, 192, 192, 192}));
    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);

    // A copy of the first batch, to show that a take with nothing waiting writes nothing.
    const AllBatch kept = batch;
    batch.take();
    EXPECT_EQ(batch.values, kept.values) << "nothing waiting: the outputs stay as they were";

    change(3);
    batch.take();
    // After change(3) the batch shrinks to the empty element plus its two updates; nothing is left
    // from the five-element batch before.
    EXPECT_EQ(batch.itemIds, OleArray<std::string>(0, {"", "Static.Long", "Static.Double"}));
}

TEST_F(CollectorTest, ClearingDropsTheAllItemsBatchButNotTheItemBuffers)
{
    // Change 1 goes to Level's buffer under cmItem and change 2 to the all-items batch under
    // cmAll. Collection then stops, and clearing empties only the all-items batch.
    collect(cmItem);
    change(1);
    MCollector::SetCollectionMode(cmAll);
    change(2);
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();

    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);
    EXPECT_EQ(level->GetItemUpdatesCount(), 1);
    change(3);
    EXPECT_EQ(level->GetItemUpdatesCount(), 1) << "nothing is collected once collection stopped";
    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);
}

TEST_F(CollectorTest, SwitchingModesWhileCollectingLeavesEachBufferWithWhatItTook)
{
    collect(cmItem);
    change(1);
    MCollector::SetCollectionMode(cmAll);
    change(2);
    // Under cmAll, Level's own buffer takes nothing, so change 2 reaches only the all-items batch.
    EXPECT_EQ(level->GetItemUpdatesCount(), 1) << "waits for the mode to come back";
    MCollector::SetCollectionMode(cmItem);
    change(3);

    ItemBatch fromItem;
    fromItem.take(*level);
    EXPECT_EQ(fromItem.values, OleArray<Variant>::oneBased({Variant(1), Variant(3)}));
    AllBatch fromAll;
    fromAll.take();
    EXPECT_EQ(fromAll.values, OleArray<Variant>(0, {Variant(), Variant(2), Variant(2)}));
}

// Takes into the same arrays every time, as a steady consumer does: the
// storage they hand back is reused, and each batch holds its own updates and
// nothing of the one before, whether it is longer or shorter.
TEST_F(CollectorTest, TakesIntoTheSameArraysHoldOnlyTheLatestBatch)
{
    collect(cmAll);
    AllBatch all;
    // Batch sizes alternate longer and shorter. Each change adds two updates after the empty
    // element, so ubound is 2 * changes. For 3 changes that means elements 0 to 6, with Flow at 6
    // and Level's value 3 at 5.
    for (int32_t changes : {3, 1, 6, 2}) {
        for (int32_t n = 1; n <= changes; ++n)
            change(n);
        all.take();
        ASSERT_EQ(all.qualities.lbound(), 0);
        ASSERT_EQ(all.qualities.ubound(), 2 * changes) << changes << " changes";
        EXPECT_EQ(all.itemIds[0], "");
        EXPECT_EQ(all.aliases[0], "");
        EXPECT_EQ(all.values[0], Variant());
        EXPECT_EQ(all.itemIds[2 * changes], "Static.Double");
        EXPECT_EQ(all.values[2 * changes - 1], Variant(changes));
        EXPECT_EQ(all.values[1], Variant(1));
        EXPECT_EQ(MCollector::AllUpdatesCount(), 0);
    }

    // Switching to cmItem while collection is active sends later changes to each item's own
    // buffer. Those batches are one-based, so ubound equals the number of changes, such as 12 and
    // then 6.
    MCollector::SetCollectionMode(cmItem);
    ItemBatch item;
    for (int32_t changes : {9, 2, 12, 6}) {
        for (int32_t n = 1; n <= changes; ++n)
            change(n);
        item.take(*level);
        std::vector<Variant> expected;
        for (int32_t n = 1; n <= changes; ++n)
            expected.push_back(Variant(n));
        EXPECT_EQ(item.values, OleArray<Variant>::oneBased(expected)) << changes << " changes";
        EXPECT_EQ(item.dates.ubound(), changes);
        EXPECT_EQ(item.qualities.ubound(), changes);
        EXPECT_EQ(level->GetItemUpdatesCount(), 0);
    }
}

// The texts of a batch are written over those of the arrays given back:
// whether the texts before were longer or shorter, more or fewer, each batch
// holds exactly its own texts.
TEST_F(CollectorTest, TextsWrittenOverThoseOfTheArraysGivenBackAreExactlyTheBatchs)
{
    // Long, single-letter and empty texts, in more or fewer elements than the batch before, so a
    // take must neither keep stale texts nor stop at the old length.
    const std::vector<std::vector<std::string>> batches = {
        {"Plant.Area1.Line1.Tag1", "Plant.Area1.Line1.Tag2", "Plant.Area1.Line1.Tag3"},
        {"A", "B", "C", "D", "E"},
        {"Plant.Area2.Line9.A.Rather.Long.Tag.Name.Indeed", ""},
        {"x"},
        {"Plant.Area1.Line1.Tag1", "Plant.Area1.Line1.Tag2", "y", "z", "w", "v", "u"},
    };
    AllBatch all;
    for (const std::vector<std::string>& texts : batches) {
        int32_t n = 0;
        for (const std::string& text : texts) {
            ++n;
            // AppendAllUpdate feeds the all-items buffer directly, without a group. The value and
            // the date follow each text's position, 1 upward.
            MCollector::AppendAllUpdate("Alias of " + text, text, Variant(n), 46000.0 + n, 192);
        }
        all.take();
        std::vector<std::string> ids{""}, aliases{""};
        for (const std::string& text : texts) {
            ids.push_back(text);
            aliases.push_back("Alias of " + text);
        }
        EXPECT_EQ(all.itemIds, OleArray<std::string>(0, ids)) << texts.size() << " texts";
        EXPECT_EQ(all.aliases, OleArray<std::string>(0, aliases)) << texts.size() << " texts";
        // With the empty element at 0, n updates end at index n.
        EXPECT_EQ(all.values.ubound(), n);
        EXPECT_EQ(all.qualities.ubound(), n);
    }
}

// Runs once per mode, including cmNone, with the instance names given by modeTestName.
class NotLoggedTest : public CollectorTest, public ::testing::WithParamInterface<CollectionMode> {};

TEST_P(NotLoggedTest, AnItemThatIsNotLoggedReachesNoBuffer)
{
    collect(GetParam());
    change(1);
    change(2);
    EXPECT_EQ(quiet->GetItemUpdatesCount(), 0);
    AllBatch batch;
    batch.take();
    for (const std::string& id : batch.itemIds)
        EXPECT_NE(id, "Static.Short");
    // The item still takes the value for display even though no buffer received it.
    EXPECT_EQ(quiet->GetItemValue(cOPCItem::ReadStored), Variant(2)) << "still displayed";
}

INSTANTIATE_TEST_SUITE_P(Modes, NotLoggedTest, ::testing::Values(cmNone, cmItem, cmAll), modeTestName);

// A backend that knows one server, whose full ProgID is longer than any
// the lookup hands out.
class LongProgIdBackend : public ServerBackend {
public:
    static constexpr const char* ProgId = "Long.Server";
    static constexpr const char* ClassId = "{0A1B2C3D-0000-4000-8000-0000000000BB}";
    // "Long.Server." plus 300 characters is 312 characters, longer than the 255 the lookup
    // returns.
    static std::string fullProgId() { return "Long.Server." + std::string(300, 'v'); }

    bool reachesNode(const std::string&) override { return true; }
    std::vector<std::string> serverList(const std::string&) override { return {fullProgId()}; }
    // Only the short ProgId resolves to the ClassID, and only that ClassID resolves back to the
    // long full ProgID.
    std::optional<std::string> classIdOf(const std::string& p) override
    {
        return p == ProgId ? std::optional<std::string>(ClassId) : std::nullopt;
    }
    std::optional<std::string> progIdOf(const std::string& c) override
    {
        return c == ClassId ? std::optional<std::string>(fullProgId()) : std::nullopt;
    }
    std::unique_ptr<ServerConnection> connect(const std::string&, const std::string&) override
    {
        // Any attempt to connect fails, since the test uses only the lookups.
        throw ComError(errors::E_FAIL_, "LongProgIdBackend", "lookups only");
    }
};

TEST(CollectorLookupTest, ClassIdsOfARegisteredServerAndOfAnUnknownOne)
{
    std::string classId, fullProgId;
    const std::string progId = SimulationBackend::DemoProgId;
    // Cuts the last dot-separated part, as "X.Y.1" becomes "X.Y", so the lookup must find the full
    // ProgID from the name without its version.
    const std::string withoutVersion = progId.substr(0, progId.rfind('.'));
    MCollector::LookupClassIds(withoutVersion, classId, fullProgId);
    EXPECT_EQ(classId, SimulationBackend::DemoClassId);
    EXPECT_EQ(fullProgId, progId);

    // An unknown server puts "Unknown" in both outputs.
    MCollector::LookupClassIds("Nobody.Server.1", classId, fullProgId);
    EXPECT_EQ(classId, "Unknown");
    EXPECT_EQ(fullProgId, "Unknown");

    // A full ProgID comes back cut to 255 characters.
    auto longNames = std::make_shared<LongProgIdBackend>();
    // The backend is removed straight after the lookup, so later tests see the registry without
    // it.
    AutomationRegistry::instance().addBackend(longNames);
    MCollector::LookupClassIds(LongProgIdBackend::ProgId, classId, fullProgId);
    AutomationRegistry::instance().removeBackend(longNames);
    EXPECT_EQ(classId, LongProgIdBackend::ClassId);
    EXPECT_EQ(fullProgId, LongProgIdBackend::fullProgId().substr(0, 255));
}

TEST(CollectorLookupTest, VisibleRowsAreWhatTheListSays)
{
    struct List : IRowCountSource {
        int32_t countPerPage() const override { return 17; }
    } list;
    // The count is the source's countPerPage, here 17.
    EXPECT_EQ(MCollector::VisibleRowCount(list), 17);
}

}  // namespace
}  // namespace tagwell::test
