/*
 * Checks that while collection is on, every update of a logged item that the group passes to its
 * owner lands in the collection buffers exactly once and in the same order, in both per-item and
 * all-item modes. SetUp adds 400 simulated ramp tags to one 50 ms group, leaves every fifth item
 * unlogged, and attaches a RowRecorder that keeps each delivered row with its item ID. The test
 * moves the clock in 10 ms steps and drains the buffers every seventh step. It then filters the
 * recorded rows down to logged items and compares them with the drained batches.
 */
#include "GroupFixture.h"

#include <map>

#include "automation/sim/SimTag.h"
#include "core/MCollector.h"

namespace tagwell::test {
namespace {

constexpr int32_t TagCount = 400;
constexpr int32_t UpdateRate = 50;
constexpr int32_t Step = 10;            // the clock moves in steps of this many ms
constexpr int32_t TakeEverySteps = 7;   // collection ticks out of step with the group's
constexpr int32_t Steps = 150;
constexpr int32_t NotLoggedEvery = 5;   // every fifth item is not logged

// One update as it travelled: which item, and what it carried.
struct Delivered {
    std::string itemId;
    Variant value;
    double date;
    int32_t quality;
    bool operator==(const Delivered&) const = default;
};

// Records every row of every data change the group passes to its owner: the
// updates the collection buffers must hold, each exactly once.
class RowRecorder : public IGroupCallback {
public:
    void Update(const std::string&, int32_t, int32_t NumItems, const OleArray<int32_t>&,
                const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities,
                const OleArray<double>& TimeStamps, const OleArray<std::string>& ItemIDs) override
    {
        // Rows run from 1 to NumItems because the arrays are one-based.
        for (int32_t row = 1; row <= NumItems; ++row)
            rows.push_back({ItemIDs[row], ItemValues[row], TimeStamps[row], Qualities[row]});
    }
    std::vector<Delivered> rows;
};

class UpdateDeliveryTest : public GroupFixture, public ::testing::WithParamInterface<CollectionMode> {
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        demo().addGeneratedTags("Bulk", TagCount, SimSignal::Ramp);
        group = addGroup("Bulk", UpdateRate);
        for (int32_t n = 1; n <= TagCount; ++n) {
            // n % 5 == 0 leaves items 5, 10, … 400 unlogged, which is 80 of the 400.
            auto item = addItem(*group, "Bulk.Tag" + std::to_string(n), n % NotLoggedEvery != 0);
            ASSERT_TRUE(item);
            items.push_back(item);
        }
        group->SetGroupOwner(&recorder);
        group->GroupUpdates(true);
        // Updates must carry item IDs, because RowRecorder reads ItemIDs for every row.
        group->GroupUpdatesWithItemIDs(true);
    }

    // What the collection tick would raise now, appended to the batches.
    void takeBatches()
    {
        // In cmAll mode one global buffer is drained. The count is read before taking, and the
        // taken arrays are walked from 1 to count.
        if (GetParam() == cmAll) {
            OleArray<std::string> aliases, ids;
            OleArray<Variant> values;
            OleArray<double> dates;
            OleArray<int32_t> qualities;
            const int32_t count = MCollector::AllUpdatesCount();
            MCollector::TakeAllUpdates(aliases, ids, values, dates, qualities);
            for (int32_t i = 1; i <= count; ++i)
                allBatches.push_back({ids[i], values[i], dates[i], qualities[i]});
            return;
        }
        // In the other mode, each logged item's own buffer is drained into a list keyed by item
        // ID.
        for (const auto& item : items) {
            if (!item->GetItemLogged() || item->GetItemUpdatesCount() == 0)
                continue;
            const int32_t count = item->GetItemUpdatesCount();
            OleArray<Variant> values;
            OleArray<double> dates;
            OleArray<int32_t> qualities;
            item->GetAllItemUpdates(values, dates, qualities);
            for (int32_t i = 1; i <= count; ++i)
                itemBatches[item->GetItemID()].push_back({item->GetItemID(), values[i], dates[i], qualities[i]});
        }
    }

    std::shared_ptr<cOPCGroup> group;
    std::vector<std::shared_ptr<cOPCItem>> items;
    RowRecorder recorder;
    std::vector<Delivered> allBatches;
    std::map<std::string, std::vector<Delivered>> itemBatches;
};

TEST_P(UpdateDeliveryTest, EveryLoggedUpdateArrivesInTheBatchesExactlyOnceAndInOrder)
{
    MCollector::SetCollectionMode(GetParam());
    MCollector::SetCollectionActive(true);
    for (int32_t step = 1; step <= Steps; ++step) {
        advance(Step);
        // Drains fall at steps 7, 14, … 147, that is every 70 ms, out of step with the 50 ms group
        // updates.
        if (step % TakeEverySteps == 0)
            takeBatches();
    }
    // This last drain picks up the updates of steps 148 to 150, which come after the final drain
    // inside the loop.
    takeBatches();

    std::vector<Delivered> logged;
    std::map<std::string, std::vector<Delivered>> loggedByItem;
    for (const Delivered& row : recorder.rows) {
        // Each recorded row is mapped back to its item through its ID to tell whether the item is
        // logged.
        const std::string itemKey = group->GetItemKeyForItemID(row.itemId);
        ASSERT_FALSE(itemKey.empty()) << row.itemId;
        const auto item = itemOf(*group, itemKey);
        ASSERT_TRUE(item) << row.itemId;
        if (item->GetItemLogged()) {
            logged.push_back(row);
            loggedByItem[row.itemId].push_back(row);
        }
    }
    ASSERT_GT(logged.size(), 5000u) << "the simulation must drive thousands of changes";
    ASSERT_LT(logged.size(), recorder.rows.size()) << "some changes are of items not logged";

    if (GetParam() == cmAll) {
        // In cmAll the batches must equal the logged rows as one sequence, so the order across
        // items counts too. Per item, each item's list must match its own rows.
        EXPECT_EQ(allBatches, logged);
    } else {
        EXPECT_EQ(itemBatches.size(), loggedByItem.size());
        EXPECT_TRUE(itemBatches == loggedByItem);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateDeliveryTest, ::testing::Values(cmItem, cmAll), modeTestName);

}  // namespace
}  // namespace tagwell::test
