// Reconnecting on an OPC UA server through the object layer. A server killed
// and started again on the same port, while a group of 1,000 items is
// subscribed and collected, comes back by itself: every item has one
// bad-quality row for the gap, then fresh values again, and no row is
// repeated or wrong. A connection that breaks while the server stays up
// comes back with its subscription taken over by the new session.

#include "UaMappingFixture.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "TcpRelay.h"
#include "core/ConnectionState.h"
#include "core/IServerCallback.h"
#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::test {
namespace {

using namespace std::chrono_literals;

constexpr int ItemCount = 1000;
constexpr int32_t CommunicationFailure = 24;
constexpr int32_t GoodQuality = 192;
// Bulk item i holds tick + i / 100000 once the values change.
constexpr double BulkStep = 100000;
// Real time a restart may take on a loaded machine; no assertion is timed.
constexpr auto Generous = 180s;

struct StateOwner : IServerCallback {
    void ServerConnectionStateChanged(const std::string&, int32_t State, const std::string& Reason) override
    {
        states.push_back(State);
        reasons.push_back(Reason);
    }
    int count(int32_t state) const { return int(std::count(states.begin(), states.end(), state)); }
    std::vector<int32_t> states;
    std::vector<std::string> reasons;
};

struct Row {
    double value = 0;
    double time = 0;
    int32_t quality = 0;
};

class UaReconnectTest : public UaMappingTest {
protected:
    void SetUp() override
    {
        UaMappingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        PendingMessages::Clear();
        MCollector::ClearAllUpdates();
    }
    void TearDown() override
    {
        MCollector::SetCollectionActive(false);
        MCollector::SetCollectionMode(cmNone);
        MCollector::ClearAllUpdates();
        PendingMessages::Clear();
        UaMappingTest::TearDown();
    }

    static std::string bulkId(int i)
    {
        char id[32];
        std::snprintf(id, sizeof id, "Bulk.%05d", i);
        return node(id);
    }

    // Connects with AutoReconnect on and adds the group of logged bulk items.
    std::shared_ptr<cOPCGroup> connectWithGroup(cOPCServer& opc, const std::string& url, int count)
    {
        opc.SetServerOwner(&owner);
        opc.SetAutoReconnect(true);
        if (!opc.ConnectOPCServer(url, "Server 0", 0, "")) {
            ADD_FAILURE() << ::testing::PrintToString(PendingMessages::All());
            return nullptr;
        }
        std::string name = "Collected";
        std::string key;
        if (!opc.AddOPCGroup(name, 100, 0, true, true, key))
            return nullptr;
        std::shared_ptr<cOPCGroup> group = *opc.GetOPCServerGroupCollection().find(key);
        std::vector<cOPCGroup::ItemToAdd> items;
        for (int i = 0; i < count; ++i)
            items.emplace_back(bulkId(i), 0, true, true, true);
        std::vector<std::string> keys;
        EXPECT_EQ(group->AddOPCItems(items, keys), count) << ::testing::PrintToString(PendingMessages::All());
        return group;
    }

    // Moves what was collected into rows per item ID.
    void drain()
    {
        OleArray<std::string> aliases;
        OleArray<std::string> ids;
        OleArray<Variant> values;
        OleArray<double> times;
        OleArray<int32_t> qualities;
        if (MCollector::AllUpdatesCount() == 0)
            return;
        MCollector::TakeAllUpdates(aliases, ids, values, times, qualities);
        for (int32_t i = 1; i <= ids.ubound(); ++i) {
            Row row;
            row.quality = qualities[i];
            row.time = times[i];
            if (values[i].type() == vtR8)
                row.value = values[i].toR8();
            else
                row.value = std::nan("");
            rows[ids[i]].push_back(row);
        }
    }

    // Whether every item has a good row after its last bad one.
    bool everyItemBack(int count)
    {
        drain();
        for (int i = 0; i < count; ++i) {
            const auto found = rows.find(bulkId(i));
            if (found == rows.end() || found->second.empty())
                return false;
            const std::vector<Row>& r = found->second;
            const auto bad = std::find_if(r.rbegin(), r.rend(), [](const Row& x) { return x.quality != GoodQuality; });
            if (bad == r.rend() || bad == r.rbegin())
                return false;
        }
        return true;
    }
    bool everyItemGood(cOPCGroup& group)
    {
        for (auto& entry : group.GetOPCGroupItemsCollection())
            if (entry.value->GetItemQuality(cOPCItem::ReadStored) != GoodQuality)
                return false;
        return true;
    }
    bool everyItemLost(cOPCGroup& group)
    {
        for (auto& entry : group.GetOPCGroupItemsCollection())
            if (entry.value->GetItemQuality(cOPCItem::ReadStored) != CommunicationFailure)
                return false;
        return true;
    }

    StateOwner owner;
    std::map<std::string, std::vector<Row>> rows;
};

TEST_F(UaReconnectTest, AServerKilledAndStartedAgainComesBackWithTheGapMarkedInTheCollectedRows)
{
    TestServerProcess own;
    const TestServerProcess::Options options{{"--bulk", std::to_string(ItemCount), "--bulk-changing"}};
    ASSERT_EQ(own.start(options), "");
    MCollector::SetCollectionMode(cmAll);
    MCollector::SetCollectionActive(true);
    cOPCServer opc;
    std::shared_ptr<cOPCGroup> group = connectWithGroup(opc, own.endpointUrl(), ItemCount);
    ASSERT_TRUE(group);
    ASSERT_TRUE(runUntil([&] { return everyItemGood(*group); }, Generous));

    own.kill();
    ASSERT_TRUE(runUntil([&] { return owner.count(csLost) == 1; }, Generous));
    EXPECT_TRUE(everyItemLost(*group));
    // Writes fail clearly while the server is away.
    PendingMessages::Clear();
    EXPECT_FALSE(group->SyncWriteOPCGroup(
        OleArray<std::shared_ptr<cOPCItem>>::oneBased({group->GetOPCGroupItemsCollection().begin()->value}),
        OleArray<Variant>::oneBased({Variant(1.5)})));
    EXPECT_EQ(PendingMessages::Count(), 1u);
    // Let an attempt or two fail against the closed port.
    runUntil([&] { return owner.count(csReconnecting) >= 1; }, Generous);

    TestServerProcess::Options again = options;
    again.port = own.port();
    ASSERT_EQ(own.start(again), "");
    ASSERT_TRUE(runUntil([&] { return owner.count(csReconnected) == 1; }, Generous))
        << ::testing::PrintToString(owner.reasons);
    ASSERT_TRUE(runUntil([&] { return everyItemBack(ItemCount); }, Generous));
    // A new server holds nothing of the old session: the group was made anew.
    EXPECT_NE(owner.reasons.back().find("0 subscriptions taken over, 1 made anew"), std::string::npos)
        << owner.reasons.back();
    EXPECT_EQ(opc.GetOPCServerGroupCollection().count(), 1u);
    EXPECT_EQ(group->GetOPCGroupItemsCollection().count(), size_t(ItemCount));
    EXPECT_EQ(owner.count(csLost), 1);

    // Every item: good rows, one bad row at the loss, good rows again; each
    // value belongs to its item, and no sample arrives twice.
    ASSERT_EQ(rows.size(), size_t(ItemCount));
    for (int i = 0; i < ItemCount; ++i) {
        const std::vector<Row>& r = rows[bulkId(i)];
        const auto bad = std::count_if(r.begin(), r.end(), [](const Row& x) { return x.quality != GoodQuality; });
        ASSERT_EQ(bad, 1) << bulkId(i);
        double lastTime = 0;
        for (const Row& row : r) {
            if (row.quality != GoodQuality) {
                EXPECT_EQ(row.quality, CommunicationFailure);
                continue;
            }
            const double fraction = row.value - std::floor(row.value);
            ASSERT_TRUE(row.value == i || std::abs(fraction - i / BulkStep) < 1e-6)
                << bulkId(i) << " got " << row.value;
            ASSERT_GT(row.time, lastTime) << bulkId(i) << ": a sample arrived twice or out of order";
            lastTime = row.time;
        }
    }
    opc.DisconnectOPCServer("");
}

TEST_F(UaReconnectTest, AConnectionBrokenWhileTheServerStaysUpIsTakenOverByTheNewSession)
{
    TcpRelay relay(server().port());
    ASSERT_NE(relay.port(), 0);
    const std::string url = "opc.tcp://127.0.0.1:" + std::to_string(relay.port()) + "/tagwell";
    cOPCServer opc;
    std::shared_ptr<cOPCGroup> group = connectWithGroup(opc, url, 50);
    ASSERT_TRUE(group);
    ASSERT_TRUE(runUntil([&] { return everyItemGood(*group); })) << [&] {
        std::string q;
        for (auto& entry : group->GetOPCGroupItemsCollection())
            q += std::to_string(entry.value->GetItemQuality(cOPCItem::ReadStored)) + " ";
        return q;
    }();

    ASSERT_GE(relay.cut(), 1u);
    ASSERT_TRUE(runUntil([&] { return owner.count(csLost) == 1; }));
    EXPECT_TRUE(everyItemLost(*group));
    ASSERT_TRUE(runUntil([&] { return owner.count(csReconnected) == 1; }, Generous))
        << ::testing::PrintToString(owner.reasons);
    EXPECT_NE(owner.reasons.back().find("1 subscriptions taken over, 0 made anew"), std::string::npos)
        << owner.reasons.back();
    // The initial values of the transfer bring every item back, changing or not.
    EXPECT_TRUE(runUntil([&] { return everyItemGood(*group); }));
    int32_t state = 0;
    EXPECT_TRUE(opc.GetServerState(state));
    EXPECT_EQ(state, 1);
    opc.DisconnectOPCServer("");
}

}  // namespace
}  // namespace tagwell::test
