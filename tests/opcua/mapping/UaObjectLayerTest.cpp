// The object layer on an OPC UA server, unchanged: a cOPCServer connects by
// endpoint URL; its groups add many items in one go, route exact values of
// every type, write them back, follow their active states, refresh and write
// asynchronously; the server object serves status and item properties and
// hears of a shutdown with the server's reason.

#include "UaMappingFixture.h"

#include <limits>
#include <map>

#include "core/IGroupCallback.h"
#include "core/IServerCallback.h"
#include "core/OPCKeys.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

// Owner of groups and servers in the core layer that records each callback for the tests to
// inspect.
class RecordingOwner : public IGroupCallback, public IServerCallback {
public:
    // Arrays are one-based; values and qualities keep only the latest report per client handle,
    // counts tallies reports per handle, and transaction ids are kept in arrival order.
    void Update(const std::string&, int32_t TransactionID, int32_t NumItems, const OleArray<int32_t>& ClientHandles,
                const OleArray<Variant>& ItemValues, const OleArray<int32_t>& Qualities, const OleArray<double>&,
                const OleArray<std::string>&) override
    {
        for (int32_t i = 1; i <= NumItems; ++i) {
            values[ClientHandles[i]] = ItemValues[i];
            qualities[ClientHandles[i]] = Qualities[i];
            ++counts[ClientHandles[i]];
        }
        transactions.push_back(TransactionID);
    }
    void OPCGroupError(const std::string& GroupError) override { errors.push_back(GroupError); }
    void AsyncWriteComplete(int32_t TransactionID) override { writesDone.push_back(TransactionID); }
    // Key and reason are joined with '|' into one string.
    void Shutdown(const std::string& key, const std::string& reason) override { shutdowns.push_back(key + "|" + reason); }

    // Reading with operator[] inserts an empty Variant for a missing handle, which also raises
    // values.size(), the figure allArrived compares against.
    std::map<int32_t, Variant> values;
    std::map<int32_t, int32_t> qualities;
    std::map<int32_t, int> counts;
    std::vector<int32_t> transactions;
    std::vector<int32_t> writesDone;
    std::vector<std::string> errors;
    std::vector<std::string> shutdowns;
};

// A server object connected by URL with one group whose owner records.
class UaObjectLayerTest : public UaMappingTest {
protected:
    // Returns early when the base SetUp skipped or failed, so nothing is connected; pending
    // messages are cleared so each test sees only its own.
    void SetUp() override
    {
        UaMappingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        PendingMessages::Clear();
        opc.SetServerOwner(&owner);
        ASSERT_TRUE(opc.ConnectOPCServer(server().endpointUrl(), "Server 0", 0, ""));
        group = addObjectGroup("Objects", 100);
    }
    // Drops the fixture's group reference before the server disconnects, then clears messages the
    // disconnect raised.
    void TearDown() override
    {
        group.reset();
        opc.DisconnectOPCServer("");
        PendingMessages::Clear();
        UaMappingTest::TearDown();
    }

    // Returns nullptr when the server refuses the group; otherwise the returned key must be in the
    // group collection, since the find result is dereferenced unchecked.
    std::shared_ptr<cOPCGroup> addObjectGroup(std::string name, int32_t rate, float deadband = 0)
    {
        std::string key;
        if (!opc.AddOPCGroup(name, rate, deadband, true, true, key))
            return nullptr;
        std::shared_ptr<cOPCGroup> added = *opc.GetOPCServerGroupCollection().find(key);
        added->SetGroupOwner(&owner);
        added->GroupUpdates(true);
        return added;
    }
    // Adds the items (client handles 1..n in this order); their keys, or
    // none (and a failure) when one was refused.
    std::vector<std::string> add(cOPCGroup& to, const std::vector<std::string>& ids)
    {
        std::vector<cOPCGroup::ItemToAdd> items;
        for (const std::string& id : ids)
            items.emplace_back(node(id));
        std::vector<std::string> keys;
        // AddOPCItems returns how many were accepted; on any refusal the keys are discarded and an
        // empty list returned, so callers' size assertions fail.
        if (to.AddOPCItems(items, keys) != int32_t(ids.size())) {
            ADD_FAILURE() << "items refused: " << ::testing::PrintToString(PendingMessages::All());
            return {};
        }
        return keys;
    }
    // The item of a key; none (and a failure) when there is no such item.
    std::shared_ptr<cOPCItem> item(cOPCGroup& in, const std::string& key)
    {
        // A key that yields no collection key is reported the same way as one whose item is
        // absent.
        const auto collectionKey = OPCKeys::CollectionKeyOfItemKey(key);
        const auto* found = collectionKey ? in.GetOPCGroupItemsCollection().find(*collectionKey) : nullptr;
        if (!found) {
            ADD_FAILURE() << "no item '" << key << "'; reports: " << ::testing::PrintToString(PendingMessages::All());
            return nullptr;
        }
        return *found;
    }
    // Counts distinct client handles that have reported, not updates, with runUntil's default
    // limit.
    bool allArrived(size_t count)
    {
        return runUntil([&] { return owner.values.size() >= count; });
    }

    RecordingOwner owner;
    cOPCServer opc;
    std::shared_ptr<cOPCGroup> group;
};

// Runs on the base fixture with its own server object; 202 items are added and 201 accepted, the
// unknown one sitting at index 200 between the 200 bulk items and the UInt32 item.
TEST_F(UaMappingTest, ObjectLayerAddsBulkItemsReportsTheUnknownOneAndReceivesExactValues)
{
    PendingMessages::Clear();
    cOPCServer opc;
    ASSERT_TRUE(opc.ConnectOPCServer(server().endpointUrl(), "Server 0", 0, ""));
    int32_t state = 0;
    ASSERT_TRUE(opc.GetServerState(state));
    EXPECT_EQ(state, 1);
    std::string name = "Bulk";
    std::string key;
    ASSERT_TRUE(opc.AddOPCGroup(name, 100, 0, true, true, key));
    std::shared_ptr<cOPCGroup> group = *opc.GetOPCServerGroupCollection().find(key);
    RecordingOwner owner;
    group->SetGroupOwner(&owner);
    group->GroupUpdates(true);

    std::vector<cOPCGroup::ItemToAdd> items;
    for (int i = 0; i < 200; ++i) {
        char id[32];
        // For example, i = 7 gives "Bulk.00007".
        std::snprintf(id, sizeof id, "Bulk.%05d", i);
        items.emplace_back(node(id));
    }
    items.emplace_back(node("No.Such.Node"));
    items.emplace_back(node("Scalars.UInt32"));
    std::vector<std::string> keys;
    EXPECT_EQ(group->AddOPCItems(items, keys), 201);
    EXPECT_TRUE(keys[200].empty());
    // The UInt32 item after the refused one gets number 201, not 202, and client handle 201.
    EXPECT_EQ(keys[201], "Item 201") << "the refused item takes no number";
    // Exactly one message is pending, the one from the refused item.
    EXPECT_EQ(PendingMessages::All(),
              std::vector<std::string>{"OPC function 'Add Item' returned an error of -1073479673 or Hex 0xC0040007"});

    // Handles 1..201 reported; handle h holds Bulk item h-1, so handle 1 carries 0 and handle 200
    // carries 199.
    ASSERT_TRUE(runUntil([&] { return owner.values.size() == 201; }));
    EXPECT_EQ(owner.values[201], Variant(uint32_t(4'000'000'000u))) << "its data change carries its new handle";
    EXPECT_EQ(owner.values[1], Variant(0.0));
    EXPECT_EQ(owner.values[200], Variant(199.0));
    group.reset();
    EXPECT_TRUE(opc.DisconnectOPCServer(""));
    PendingMessages::Clear();
}

// An empty initial means the value is compared through its text; an empty written means that case
// is not written.
struct RoundTrip {
    const char* itemId;
    Variant initial;
    Variant written;
};

Variant arrayOf(uint16_t type, std::vector<Variant> elements) { return Variant::array(type, std::move(elements)); }

TEST_F(UaObjectLayerTest, ValuesOfEveryKindArriveAndWriteBackExactly)
{
    // The cases cover unsigned and 64-bit extremes, a string with separator characters and arrays
    // of several element types, including empty strings inside arrays.
    const std::vector<RoundTrip> cases = {
        {"Scalars.UInt32", Variant(uint32_t(4'000'000'000u)), Variant(uint32_t(4'000'000'001u))},
        {"Scalars.Int64", Variant(int64_t(-1234567890123456789)), Variant(int64_t(9'000'000'000'000'000'001))},
        {"Scalars.UInt64", Variant(uint64_t(12345678901234567890u)), Variant(uint64_t(18'000'000'000'000'000'003u))},
        {"Scalars.SByte", Variant(int8_t(-100)), Variant(int8_t(-128))},
        {"Scalars.Float", Variant(3.25f), Variant(-0.125f)},
        {"Scalars.Double", Variant(1234.5678), Variant(0.1)},
        {"Scalars.Boolean", Variant(true), Variant(false)},
        {"Scalars.String", Variant("Hello"), Variant("na\xC3\xAFve = text; with ; signs")},
        {"Scalars.DateTime", Variant(), Variant()},  // compared through its text below
        {"Arrays.UInt32", arrayOf(vtUI4, {uint32_t(0), uint32_t(4'000'000'000u), uint32_t(4'294'967'295u)}),
         arrayOf(vtUI4, {uint32_t(4'000'000'000u)})},
        {"Arrays.Int64", arrayOf(vtI8, {std::numeric_limits<int64_t>::min(), int64_t(0), std::numeric_limits<int64_t>::max()}),
         arrayOf(vtI8, {int64_t(-1), int64_t(1)})},
        {"Arrays.String", arrayOf(vtString, {"a", "", "c"}), arrayOf(vtString, {"", "x"})},
        {"Arrays.Boolean", arrayOf(vtBool, {true, false, true}), arrayOf(vtBool, {false})},
    };
    std::vector<std::string> ids;
    for (const RoundTrip& c : cases)
        ids.push_back(c.itemId);
    const std::vector<std::string> keys = add(*group, ids);
    ASSERT_EQ(keys.size(), ids.size());
    ASSERT_TRUE(allArrived(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const int32_t handle = int32_t(i + 1);
        EXPECT_EQ(owner.qualities[handle], 192) << cases[i].itemId;
        if (cases[i].initial.isEmpty())
            EXPECT_EQ(owner.values[handle].toString(), "2024-05-06 07:08:09") << cases[i].itemId;
        else
            EXPECT_EQ(owner.values[handle], cases[i].initial) << cases[i].itemId;
    }
    // Snapshot of the first values, taken before the writes overwrite owner.values.
    std::vector<Variant> arrived;
    for (size_t i = 0; i < cases.size(); ++i)
        arrived.push_back(owner.values[int32_t(i + 1)]);
    // Each written value comes back exactly, as the next data change and then
    // as the live value; then the value that arrived first is restored.
    for (size_t i = 0; i < cases.size(); ++i) {
        const RoundTrip& c = cases[i];
        if (c.written.isEmpty())
            continue;
        auto written = item(*group, keys[i]);
        ASSERT_NE(written, nullptr);
        ASSERT_TRUE(written->SetItemValue(c.written)) << c.itemId;
        // The write must come back both as a data change for handle i+1 and as the live read;
        // restoring the first value keeps the shared server unchanged for later tests.
        EXPECT_TRUE(runUntil([&] { return owner.values[int32_t(i + 1)] == c.written; })) << c.itemId;
        EXPECT_EQ(written->GetItemValue(cOPCItem::ReadLive), c.written) << c.itemId;
        ASSERT_TRUE(written->SetItemValue(arrived[i])) << c.itemId;
    }
    // No write raised any message.
    EXPECT_TRUE(PendingMessages::All().empty());
}

TEST_F(UaObjectLayerTest, RefusedWritesAreReportedWithTheirDataAccessErrors)
{
    const std::vector<std::string> keys = add(*group, {"Access.ReadOnly", "Access.Limited", "Scalars.Int16"});
    ASSERT_EQ(keys.size(), 3u);
    ASSERT_TRUE(allArrived(3));
    OleArray<int32_t> errs;
    // The three items and values are paired by position, and errs comes back in the same order,
    // one error per item.
    group->SyncWriteOPCGroup(
        OleArray<std::shared_ptr<cOPCItem>>::oneBased({item(*group, keys[0]), item(*group, keys[1]), item(*group, keys[2])}),
        OleArray<Variant>::oneBased({Variant(1), Variant(500), Variant(70000)}), &errs);
    EXPECT_EQ(errs.elements(), (std::vector<int32_t>{errors::OPC_E_BADRIGHTS, errors::OPC_E_RANGE, errors::OPC_E_BADTYPE}));
    // A single write to the read-only item fails too and leaves a pending message.
    EXPECT_FALSE(item(*group, keys[0])->SetItemValue(Variant(2)));
    EXPECT_FALSE(PendingMessages::All().empty());
}

TEST_F(UaObjectLayerTest, AsyncRefreshAndWriteCompleteWithTheirTransactionIds)
{
    const std::vector<std::string> keys = add(*group, {"Access.ReadWrite", "Scalars.UInt32"});
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(allArrived(2));
    // Transaction id 77 must come back in the completion.
    ASSERT_TRUE(group->AsyncWriteOPCGroup(OleArray<std::shared_ptr<cOPCItem>>::oneBased({item(*group, keys[0])}),
                                          OleArray<Variant>::oneBased({Variant(4711)}), 77));
    ASSERT_TRUE(runUntil([&] { return !owner.writesDone.empty(); }));
    EXPECT_EQ(owner.writesDone, std::vector<int32_t>{77});

    // Cleared so the checks below read values reported after the write, including the refresh with
    // transaction 78.
    owner.values.clear();
    EXPECT_NE(group->AsyncRefresh(2, 78), 0);
    ASSERT_TRUE(runUntil([&] {
        return std::find(owner.transactions.begin(), owner.transactions.end(), 78) != owner.transactions.end();
    }));
    EXPECT_EQ(owner.values[1], Variant(4711));
    EXPECT_EQ(owner.values[2], Variant(uint32_t(4'000'000'000u)));
}

TEST_F(UaObjectLayerTest, InactiveItemsAndGroupsFallSilentAndSpeakAgainWhenActive)
{
    // Dynamic.Counter changes on every tick of the server.
    const std::vector<std::string> keys = add(*group, {"Dynamic.Counter", "Dynamic.Ramp"});
    ASSERT_EQ(keys.size(), 2u);
    // Each item must report at least twice before the test starts switching states.
    ASSERT_TRUE(runUntil([&] { return owner.counts[1] >= 2 && owner.counts[2] >= 2; }));
    auto counter = item(*group, keys[0]);

    ASSERT_TRUE(counter->SetItemActiveState(false));
    EXPECT_FALSE(counter->GetItemActiveState());
    // Reports already under way are allowed to arrive before the counts are reset.
    loop.runFor(300ms);  // notifications already on their way
    owner.counts.clear();
    // The ramp reporting three times while the counter stays at zero shows the deactivation hit
    // one item only.
    ASSERT_TRUE(runUntil([&] { return owner.counts[2] >= 3; }));
    EXPECT_EQ(owner.counts[1], 0) << "an inactive item reports nothing while the others go on";

    ASSERT_TRUE(counter->SetItemActiveState(true));
    ASSERT_TRUE(runUntil([&] { return owner.counts[1] >= 1; }));

    ASSERT_TRUE(group->SetGroupActiveState(false));
    bool active = true;
    ASSERT_TRUE(group->GetGroupActiveState(active));
    EXPECT_FALSE(active);
    loop.runFor(300ms);
    // Nothing reads counts with operator[] between this clear and the check, so any entry can only
    // come from an Update.
    owner.counts.clear();
    loop.runFor(600ms);
    EXPECT_TRUE(owner.counts.empty()) << "an inactive group publishes nothing";

    ASSERT_TRUE(group->SetGroupActiveState(true));
    ASSERT_TRUE(runUntil([&] { return owner.counts[1] >= 1 && owner.counts[2] >= 1; }));
}

TEST_F(UaObjectLayerTest, RateAndDeadBandAreRevisedAndAppliedToAnalogItems)
{
    // Rate 0 and a dead band of 10 percent; both groups share the owner keyed by client handle,
    // and the main group holds no items here, so handle 1 is the setpoint.
    auto analog = addObjectGroup("Analog", 0, 10);
    ASSERT_NE(analog, nullptr);
    int32_t rate = 0;
    ASSERT_TRUE(analog->GetGroupUpdateRate(rate));
    EXPECT_GE(rate, 10) << "a rate of 0 is revised by the server";
    ASSERT_TRUE(analog->SetGroupUpdateRate(200));
    ASSERT_TRUE(analog->GetGroupUpdateRate(rate));
    EXPECT_GE(rate, 200);
    float deadband = 0;
    ASSERT_TRUE(analog->GetGroupDeadBand(deadband));
    EXPECT_EQ(deadband, 10.0f);

    owner.values.clear();
    const std::vector<std::string> keys = add(*analog, {"Analog.Setpoint"});
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_TRUE(allArrived(1));
    auto setpoint = item(*analog, keys[0]);
    EXPECT_EQ(setpoint->GetItemEUType(), 1);
    int changes = 0;
    // From 50, the step to 55 moves 5, under 10 % of the 0..100 range (10), so it should not be
    // reported; the step to 70 moves 20 and is; changes counts the pauses after which 55 was the
    // latest value.
    for (double value : {50.0, 55.0, 70.0}) {
        ASSERT_TRUE(setpoint->SetItemValue(Variant(value)));
        loop.runFor(500ms);
        changes += owner.values[1] == Variant(55.0);
    }
    ASSERT_TRUE(runUntil([&] { return owner.values[1] == Variant(70.0); }));
    EXPECT_EQ(changes, 0) << "55 lies inside the 10 % dead band of 0..100";
    // Restores the setpoint on the shared server.
    ASSERT_TRUE(setpoint->SetItemValue(Variant(50.0)));
}

TEST_F(UaObjectLayerTest, TheServerObjectServesStatusAndItemProperties)
{
    int32_t state = 0;
    ASSERT_TRUE(opc.GetServerState(state));
    EXPECT_EQ(state, 1);
    std::string vendor;
    ASSERT_TRUE(opc.GetVendorInfo(vendor));
    EXPECT_EQ(vendor, "Tagwell Tagwell Test Server");
    int16_t major = 0, minor = 0, build = 0;
    ASSERT_TRUE(opc.GetMajorVersion(major) && opc.GetMinorVersion(minor) && opc.GetBuildNumber(build));
    // Major, minor and build are joined with dots for one comparison.
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build), "2.5.42");
    double start = 0, now = 0;
    ASSERT_TRUE(opc.GetStartTime(start) && opc.GetCurrentTime(now));
    EXPECT_LE(start, now);
    EXPECT_EQ(opc.GetServerNameFromServer(), server().endpointUrl());

    int32_t count = 0;
    OleArray<int32_t> ids;
    OleArray<std::string> descriptions;
    OleArray<int16_t> types;
    OleArray<Variant> data;
    ASSERT_TRUE(opc.GetAvailableProperties(node("Analog.Speed"), count, ids, descriptions, types, data));
    // data is one-based and parallel to ids, so data[1] is property 1, data[7] property 100 and
    // data[10] property 103.
    ASSERT_EQ(ids.elements(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 100, 101, 102, 103}));
    EXPECT_EQ(data[1], Variant(int16_t(vtI4)));
    EXPECT_EQ(data[2], Variant(750));
    EXPECT_EQ(data[7], Variant("rpm"));
    EXPECT_EQ(data[8], Variant("Motor speed"));
    EXPECT_EQ(data[9], Variant(1500.0));
    EXPECT_EQ(data[10], Variant(0.0));
    // An unknown node yields false rather than an empty property list.
    EXPECT_FALSE(opc.GetAvailableProperties(node("No.Such.Node"), count, ids, descriptions, types, data));
}

}  // namespace
}  // namespace tagwell::test
