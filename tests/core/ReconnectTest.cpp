/*
 * Drives a simulated OPC server connection through drops, shutdown notices and refused reconnects
 * on a manual clock, and checks what the server reports and rebuilds. The fixture builds two
 * groups holding three items, fixes the backoff jitter so each wait equals its base, and records
 * every connection-state notice with its clock time through StateOwner. Each test loses the
 * connection through the simulator, runs the pending dispatch so the loss is delivered, then
 * advances the clock by summed backoff waits to reach a chosen attempt. The checks cover the order
 * of notices, a single live connection afterwards, groups and items kept under the same keys and
 * handles, bad quality while the connection is down, and no timer or notice left once the owner
 * lets the server go.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "GroupFixture.h"
#include "core/ConnectionState.h"
#include "core/MCollector.h"
#include "core/MGlobal.h"
#include "core/OPCText.h"
#include "core/OPCKeys.h"
#include "core/PendingMessages.h"
#include "core/ReconnectBackoff.h"

using namespace tagwell;
using namespace tagwell::test;
using namespace std::chrono_literals;

namespace {

// These are the quality codes compared against what items report: the healthy value once updates
// flow again, and the value items take while the connection is lost.
constexpr int32_t QualityGood = 192;
constexpr int32_t QualityCommFailure = 24;
constexpr const char* RampId = "SimulatePLC.PHASED.Ramp1";
constexpr const char* OutputId = "SimulatePLC.BOOL.Out1";

struct StateChange {
    int32_t state;
    std::string reason;
    std::chrono::milliseconds at;
};

// This connection owner keeps every notice in arrival order, so tests can compare state sequences
// and the time of each attempt. When onState is set, it runs inside the notice after the notice
// has been recorded.
class StateOwner : public IServerCallback {
public:
    void ServerConnectionStateChanged(const std::string& key, int32_t state, const std::string& reason) override
    {
        // The fixture has only one server, so every notice must carry the key of server index 0.
        EXPECT_EQ(key, OPCKeys::ServerKey(0));
        // The time stamp is the dispatcher's clock time. The backoff test subtracts the moment of
        // loss from it to place each attempt.
        changes.push_back({state, reason, Dispatcher::current().now()});
        if (onState)
            onState(state);
    }
    void OPCServerError(const std::string& error) override { serverErrors.push_back(error); }
    void Shutdown(const std::string&, const std::string& reason) override { shutdowns.push_back(reason); }
    // Reasons and times are stripped here so that a whole state sequence can be compared in one
    // expectation.
    std::vector<int32_t> states() const
    {
        std::vector<int32_t> out;
        for (const auto& c : changes)
            out.push_back(c.state);
        return out;
    }
    std::vector<StateChange> changes;
    std::vector<std::string> shutdowns;
    std::vector<std::string> serverErrors;
    std::function<void(int32_t)> onState;
};

enum class Loss { ShutdownNotice, Drop };

// How the connection goes away, as the simulator offers it.
void loseConnection(SimServer& server, Loss loss)
{
    // A shutdown notice and a dropped connection reach the server by different simulator paths,
    // and the parameterised tests run both.
    if (loss == Loss::ShutdownNotice)
        server.shutdown("Maintenance restart");
    else
        server.dropConnections("Network cable unplugged");
}

class ReconnectTest : public GroupFixture {
protected:
    void SetUp() override
    {
        // Plant is active with a 250 ms rate and dead band 5. Idle has a 1000 ms rate and is made
        // inactive and unsubscribed, so a rebuild must restore both kinds of group settings.
        GroupFixture::SetUp();
        server->SetServerOwner(&owner);
        // With a draw of 0.5 each wait equals its base, which waitsUpTo and the expected attempt
        // times depend on.
        server->GetReconnectBackoff().setJitterSource([] { return 0.5; });  // no spread
        plant = addGroup("Plant", 250);
        ASSERT_TRUE(plant->SetGroupDeadBand(5));
        idle = addGroup("Idle", 1000);
        ASSERT_TRUE(idle->SetGroupActiveState(false));
        ASSERT_TRUE(idle->SetGroupSubscribed(false));

        std::string key;
        // Ramp carries a requested type, an alias and two custom tags, and the rebuild test reads
        // all of them back after reconnecting.
        ASSERT_TRUE(plant->AddOPCItem(RampId, vtR4, true, true, true, key, "Ramp", "Tag A", "Tag B"));
        ramp = itemOf(*plant, key);
        ASSERT_TRUE(plant->AddOPCItem(OutputId, vtEmpty, true, true, false, key, "Out"));
        output = itemOf(*plant, key);
        // Output is made inactive so that the rebuild must restore an inactive item as inactive.
        ASSERT_TRUE(output->SetItemActiveState(false));
        // The same tag goes into the idle group as a third item, and its quality must also drop on
        // loss.
        ASSERT_TRUE(idle->AddOPCItem(RampId, vtEmpty, true, false, false, key));
        idleRamp = itemOf(*idle, key);
        ramp->SetItemOwner(&itemOwner);
        // One simulated second lets the groups deliver their first values. The notices recorded so
        // far are then cleared, so each test sees only its own.
        advance(1000);
        owner.changes.clear();
    }

    // Total of the first `attempts` waits without spread: 0.5 s doubling.
    static std::chrono::milliseconds waitsUpTo(int attempts)
    {
        // With InitialDelay at 500 ms, waitsUpTo(3) adds 500 + 1000 + 2000 = 3500 ms, which is the
        // time after the loss when the third attempt runs. From the seventh term on, each wait is
        // capped at MaximumDelay.
        std::chrono::milliseconds total{0};
        std::chrono::milliseconds wait = ReconnectBackoff::InitialDelay;
        for (int i = 0; i < attempts; ++i) {
            total += wait;
            wait = std::min(wait * 2, ReconnectBackoff::MaximumDelay);
        }
        return total;
    }

    StateOwner owner;
    RecordingItemOwner itemOwner;
    std::shared_ptr<cOPCGroup> plant;
    std::shared_ptr<cOPCGroup> idle;
    std::shared_ptr<cOPCItem> ramp;
    std::shared_ptr<cOPCItem> output;
    std::shared_ptr<cOPCItem> idleRamp;
};

struct RebuildCase {
    const char* name;
    Loss loss;
    int refusals;
};

class ReconnectRebuildTest : public ReconnectTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(ReconnectRebuildTest, RefusedThenAcceptedRebuildsGroupsAndItemsInPlace)
{
    const RebuildCase c = GetParam();
    server->SetAutoReconnect(true);
    // The handles and the old automation item are taken before the loss. This lets the test show
    // that the rebuild keeps the handles but replaces the automation object.
    const int32_t rampHandle = ramp->GetItemClientHandle();
    const int32_t outputHandle = output->GetItemClientHandle();
    const OPCItem* oldAutomation = ramp->GetOPCItemObject();
    // fail makes the next `refusals` connect calls fail with the unavailable error. With zero
    // refusals, the first attempt is accepted.
    if (c.refusals > 0)
        demo().faults().fail("Connect", errors::RPC_S_SERVER_UNAVAILABLE_, c.refusals);

    loseConnection(demo(), c.loss);
    clock.runPending();
    ASSERT_TRUE(server->IsConnectionLost());
    // Advancing by refusals + 1 waits reaches exactly the accepted attempt. With four refusals
    // that is 500 + 1000 + 2000 + 4000 + 8000 = 15500 ms.
    clock.advance(waitsUpTo(c.refusals + 1));

    // Each refused attempt reports csReconnecting and the accepted one reports csReconnected. Four
    // refusals therefore expect Lost, four Reconnecting, then Reconnected, while an attempt
    // accepted at once adds no Reconnecting.
    std::vector<int32_t> expected{csLost};
    expected.insert(expected.end(), size_t(c.refusals), csReconnecting);
    expected.push_back(csReconnected);
    EXPECT_EQ(owner.states(), expected);
    // A shutdown notice handled by the reconnect policy must not reach the owner's Shutdown
    // callback.
    EXPECT_TRUE(owner.shutdowns.empty());
    EXPECT_FALSE(server->IsConnectionLost());
    // Exactly one simulator connection must remain, so neither the refused attempts nor the lost
    // connection left one open.
    EXPECT_EQ(demo().connectionCount(), 1);

    // The same objects under the same keys, with new automation objects.
    ASSERT_EQ(server->GetOPCServerGroupCollection().count(), 2u);
    // The collection must still hold the same group object under its old key.
    EXPECT_EQ(*server->GetOPCServerGroupCollection().find(plant->GetGroupKey()), plant);
    EXPECT_NE(ramp->GetOPCItemObject(), nullptr);
    EXPECT_NE(ramp->GetOPCItemObject(), oldAutomation);
    EXPECT_EQ(ramp->GetItemClientHandle(), rampHandle);
    EXPECT_EQ(output->GetItemClientHandle(), outputHandle);

    // Group settings at the server.
    int32_t rate = 0;
    float deadBand = 0;
    bool active = true, subscribed = true;
    ASSERT_TRUE(plant->GetGroupUpdateRate(rate));
    ASSERT_TRUE(plant->GetGroupDeadBand(deadBand));
    EXPECT_EQ(rate, 250);
    EXPECT_FLOAT_EQ(deadBand, 5);
    // The idle group must come back inactive and unsubscribed, not with default settings.
    ASSERT_TRUE(idle->GetGroupActiveState(active));
    ASSERT_TRUE(idle->GetGroupSubscribed(subscribed));
    EXPECT_FALSE(active);
    EXPECT_FALSE(subscribed);
    ASSERT_TRUE(idle->GetGroupUpdateRate(rate));
    EXPECT_EQ(rate, 1000);

    // Item settings at the server and in the object layer.
    EXPECT_EQ(ramp->GetItemDataType(cOPCItem::ReadLive), vtR4);
    EXPECT_TRUE(ramp->GetItemActiveState());
    EXPECT_FALSE(output->GetItemActiveState());
    EXPECT_EQ(ramp->GetItemAlias(), "Ramp");
    EXPECT_EQ(ramp->GetItemCustomTag1(), "Tag A");
    EXPECT_EQ(ramp->GetItemCustomTag2(), "Tag B");
    EXPECT_TRUE(ramp->GetItemLogged());
    EXPECT_TRUE(ramp->GetItemDisplayUpdates());
    EXPECT_EQ(output->GetItemAlias(), "Out");

    // Updates flow again to the kept item.
    itemOwner.updates.clear();
    // One more simulated second must bring a good-quality update to the same item owner.
    advance(1000);
    ASSERT_FALSE(itemOwner.updates.empty());
    EXPECT_EQ(itemOwner.updates.back().quality, QualityGood);
    EXPECT_EQ(ramp->GetItemQuality(cOPCItem::ReadStored), QualityGood);
}

INSTANTIATE_TEST_SUITE_P(Losses, ReconnectRebuildTest,
                         ::testing::Values(RebuildCase{"ShutdownAcceptedAtOnce", Loss::ShutdownNotice, 0},
                                           RebuildCase{"DropAcceptedAtOnce", Loss::Drop, 0},
                                           RebuildCase{"ShutdownRefusedOnce", Loss::ShutdownNotice, 1},
                                           RebuildCase{"DropRefusedFourTimes", Loss::Drop, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReconnectTest, AttemptsFollowTheBackoffAndStopGrowingAtThirtySeconds)
{
    // Every connect is refused so attempts keep failing. The test then checks when each attempt
    // ran.
    server->SetAutoReconnect(true);
    demo().faults().refuseConnections(errors::RPC_S_SERVER_UNAVAILABLE_);
    const auto lostAt = clock.now();
    loseConnection(demo(), Loss::Drop);
    clock.runPending();
    clock.advance(waitsUpTo(9));

    std::vector<std::chrono::milliseconds> attempts;
    for (const auto& change : owner.changes)
        if (change.state == csReconnecting)
            attempts.push_back(change.at - lostAt);
    // The waits are 500, 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms three times. The
    // seventh wait would be 32000 ms but is capped, so from 31500 ms on the attempts land 30 s
    // apart; nine waits total 121500 ms.
    const std::vector<std::chrono::milliseconds> expected{500ms,   1500ms,  3500ms,  7500ms, 15500ms,
                                                          31500ms, 61500ms, 91500ms, 121500ms};
    EXPECT_EQ(attempts, expected);
    // The reason of the last refused attempt names the wait before the next attempt, which is
    // already at the cap.
    EXPECT_NE(owner.changes.back().reason.find("next in 30.0 s"), std::string::npos)
        << owner.changes.back().reason;

    // Accepted again: the next attempt succeeds and the waits start over.
    demo().faults().refuseConnections(std::nullopt);
    // After nine attempts the next wait is 30 s, so advancing by MaximumDelay reaches the first
    // accepted attempt.
    clock.advance(ReconnectBackoff::MaximumDelay);
    EXPECT_EQ(owner.states().back(), csReconnected);
    // The second loss must be recovered after only InitialDelay. If the waits had not started
    // over, the next attempt would still be 30 s away and the last state would be csLost.
    demo().dropConnections("again");
    clock.runPending();
    clock.advance(ReconnectBackoff::InitialDelay);
    EXPECT_EQ(owner.states().back(), csReconnected);
}

TEST(ReconnectBackoffTest, SpreadStaysWithinAFifthAndUnderTheMaximum)
{
    struct Case {
        double draw;
        std::vector<int64_t> delays;
    };
    // A draw of 0.0 gives 0.8 of each base, 0.5 gives the base itself, and a draw near 1.0 gives
    // just under 1.2 of the base, truncated (599 for 500). The base doubles up to a cap of 30000.
    // The spread result is capped at 30000 again, so high draws stop at 30000 while a draw of 0.0
    // gives 24000.
    const Case cases[] = {
        {0.0, {400, 800, 1600, 3200, 6400, 12800, 24000, 24000}},
        {0.5, {500, 1000, 2000, 4000, 8000, 16000, 30000, 30000}},
        {0.999999, {599, 1199, 2399, 4799, 9599, 19199, 30000, 30000}},
    };
    for (const Case& c : cases) {
        ReconnectBackoff backoff;
        backoff.setJitterSource([&] { return c.draw; });
        std::vector<int64_t> delays;
        for (size_t i = 0; i < c.delays.size(); ++i)
            delays.push_back(backoff.nextDelay().count());
        EXPECT_EQ(delays, c.delays) << "draw " << c.draw;
        // reset starts the sequence over, so the next delay equals the first delay of the case.
        backoff.reset();
        EXPECT_EQ(backoff.nextDelay().count(), c.delays.front());
    }

    // With the default jitter source, each delay must stay within a fifth of its base and not
    // exceed 30000. At least one of the twelve delays must differ from its base.
    ReconnectBackoff random;
    int64_t base = 500;
    bool spread = false;
    for (int i = 0; i < 12; ++i) {
        const int64_t delay = random.nextDelay().count();
        // For base 500 the delay must lie in 400..600. Once the base reaches 30000, the upper
        // bound stays at 30000.
        EXPECT_GE(delay, base * 4 / 5);
        EXPECT_LE(delay, std::min<int64_t>(base * 6 / 5, 30000));
        spread = spread || delay != base;
        base = std::min<int64_t>(base * 2, 30000);
    }
    EXPECT_TRUE(spread);
}

struct DownCase {
    const char* name;
    Loss loss;
    bool autoReconnect;
};

class ReconnectDownTest : public ReconnectTest, public ::testing::WithParamInterface<DownCase> {};

TEST_P(ReconnectDownTest, ItemsShowBadQualityWithTheirLastValueAndWritesFail)
{
    // While the connection is down, every item, active or not, reports comm-failure quality with
    // its last stored value, and writes fail without reaching the simulator.
    const DownCase c = GetParam();
    server->SetAutoReconnect(c.autoReconnect);
    demo().faults().refuseConnections(errors::RPC_S_SERVER_UNAVAILABLE_);
    // Item collection mode is global state, so the end of the test switches it back off.
    MCollector::SetCollectionMode(cmItem);
    MCollector::SetCollectionActive(true);
    advance(500);
    OleArray<Variant> values;
    OleArray<double> times;
    OleArray<int32_t> qualities;
    ramp->GetAllItemUpdates(values, times, qualities);  // empty the buffer
    const Variant lastValue = ramp->GetItemValue(cOPCItem::ReadStored);
    const Variant lastOutput = output->GetItemValue(cOPCItem::ReadStored);
    itemOwner.updates.clear();

    loseConnection(demo(), c.loss);
    clock.runPending();

    EXPECT_EQ(ramp->GetItemQuality(cOPCItem::ReadStored), QualityCommFailure);
    EXPECT_EQ(ramp->GetItemValue(cOPCItem::ReadStored), lastValue);
    EXPECT_EQ(output->GetItemQuality(cOPCItem::ReadStored), QualityCommFailure);
    EXPECT_EQ(output->GetItemValue(cOPCItem::ReadStored), lastOutput);
    EXPECT_EQ(idleRamp->GetItemQuality(cOPCItem::ReadStored), QualityCommFailure);
    // Exactly one update reaches the item owner: the quality change, carrying the old value.
    ASSERT_EQ(itemOwner.updates.size(), 1u);
    EXPECT_EQ(itemOwner.updates[0].quality, QualityCommFailure);
    EXPECT_EQ(itemOwner.updates[0].value, lastValue);
    EXPECT_TRUE(owner.shutdowns.empty());

    // Writes and live reads fail with the lost-connection error.
    PendingMessages::Clear();
    // The single write, the synchronous group write and the asynchronous group write each fail and
    // leave one pending message, three in all.
    EXPECT_FALSE(output->SetItemValue(Variant(true)));
    EXPECT_FALSE(plant->SyncWriteOPCGroup(OleArray<std::shared_ptr<cOPCItem>>::oneBased({output}),
                                          OleArray<Variant>::oneBased({Variant(true)})));
    EXPECT_FALSE(plant->AsyncWriteOPCGroup(OleArray<std::shared_ptr<cOPCItem>>::oneBased({output}),
                                           OleArray<Variant>::oneBased({Variant(true)}), 7));
    EXPECT_EQ(PendingMessages::Count(), 3u);
    // The simulator tag still reads false, so none of the writes reached it.
    EXPECT_FALSE(demo().tag(OutputId).valueAt(clock.now()).toBool());

    // Minutes later: one bad-quality row collected, nothing more piled up.
    clock.advance(5min);
    EXPECT_EQ(itemOwner.updates.size(), 1u);
    EXPECT_EQ(ramp->GetItemUpdatesCount(), 1);
    ramp->GetAllItemUpdates(values, times, qualities);
    EXPECT_EQ(qualities[1], QualityCommFailure);
    EXPECT_EQ(values[1], lastValue);
    if (c.autoReconnect)
        EXPECT_TRUE(server->IsReconnectPending());
    else
        EXPECT_EQ(owner.states(), std::vector<int32_t>{csLost});
    MCollector::SetCollectionActive(false);
    MCollector::SetCollectionMode(cmNone);
}

INSTANTIATE_TEST_SUITE_P(Losses, ReconnectDownTest,
                         ::testing::Values(DownCase{"DropWithoutPolicy", Loss::Drop, false},
                                           DownCase{"DropWithPolicy", Loss::Drop, true},
                                           DownCase{"ShutdownWithPolicy", Loss::ShutdownNotice, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With auto reconnect off, a shutdown notice goes to the owner's Shutdown callback with its
// reason. It raises no state notice and does not mark the connection lost.
TEST_F(ReconnectTest, ShutdownWithoutPolicyGoesToTheOwnerAsBefore)
{
    demo().shutdown("Going down");
    clock.runPending();
    EXPECT_EQ(owner.shutdowns, std::vector<std::string>{"Going down"});
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_FALSE(server->IsConnectionLost());
}

TEST_F(ReconnectTest, SeveralLossesAtOnceMakeOneRebuild)
{
    // A shutdown and a drop delivered together must give one Lost notice, carrying the first
    // reason, and a single reconnection.
    server->SetAutoReconnect(true);
    demo().shutdown("Restart");
    demo().dropConnections("Socket closed");
    clock.runPending();
    server->SetAutoReconnect(true);  // a second switch-on makes no second timer
    clock.advance(10s);

    EXPECT_EQ(owner.states(), (std::vector<int32_t>{csLost, csReconnected}));
    EXPECT_EQ(owner.changes[0].reason, "Restart");
    // One connection and two groups at the new server object show that the rebuild ran once.
    EXPECT_EQ(demo().connectionCount(), 1);
    ASSERT_NE(server->GetOPCServerObject(), nullptr);
    EXPECT_EQ(server->GetOPCServerObject()->OPCGroups()->Count(), 2);
}

TEST_F(ReconnectTest, DisconnectDuringTheWaitEndsIt)
{
    server->SetAutoReconnect(true);
    demo().faults().refuseConnections(errors::RPC_S_SERVER_UNAVAILABLE_);
    loseConnection(demo(), Loss::Drop);
    clock.runPending();
    // The first attempt, at 500 ms, is refused and leaves the next attempt pending.
    clock.advance(ReconnectBackoff::InitialDelay);
    ASSERT_TRUE(server->IsReconnectPending());
    // Connects are accepted again, so any attempt that still ran would show up as a connection.
    demo().faults().refuseConnections(std::nullopt);
    PendingMessages::Clear();

    // As the data control disconnects everything: groups first, then the server.
    EXPECT_TRUE(server->RemoveOPCGroup(plant->GetGroupKey(), ""));
    EXPECT_TRUE(server->RemoveOPCGroup(idle->GetGroupKey(), ""));
    EXPECT_TRUE(server->DisconnectOPCServer(""));
    EXPECT_EQ(PendingMessages::Count(), 0u);
    EXPECT_FALSE(server->IsReconnectPending());
    EXPECT_FALSE(server->IsConnectionLost());
    const size_t changes = owner.changes.size();

    // Two minutes cover several backoff waits. Neither the notice count nor the connection count
    // may change.
    clock.advance(2min);
    EXPECT_EQ(owner.changes.size(), changes);
    EXPECT_EQ(demo().connectionCount(), 0);
}

TEST_F(ReconnectTest, AServerRestartedWithoutAnItemRebuildsTheRestAndReportsTheItem)
{
    server->SetAutoReconnect(true);
    RecordingGroupOwner groupOwner;
    plant->SetGroupOwner(&groupOwner);
    // Extra.Tag1 exists only until the backend reset below, so its item cannot be added again on
    // reconnect.
    demo().addGeneratedTags("Extra", 1, SimSignal::Ramp);
    std::string key;
    ASSERT_TRUE(plant->AddOPCItem("Extra.Tag1", vtEmpty, true, true, false, key));
    const std::shared_ptr<cOPCItem> extra = itemOf(*plant, key);

    // The server restarts as it was built, without the tag added at run time.
    demo().dropConnections("Restart");
    SimulationBackend::shared()->reset();
    clock.runPending();
    clock.advance(ReconnectBackoff::InitialDelay);

    EXPECT_EQ(owner.states(), (std::vector<int32_t>{csLost, csReconnected}));
    // The counts are the two groups; ramp, output and idleRamp rebuilt; and the extra item
    // refused, which is also reported to the group owner as an Add Item error.
    EXPECT_EQ(owner.changes.back().reason, "2 groups and 3 items rebuilt, 1 items refused");
    ASSERT_EQ(groupOwner.errors.size(), 1u);
    EXPECT_NE(groupOwner.errors[0].find("Add Item"), std::string::npos) << groupOwner.errors[0];
    // The item stays in the group, without automation item, and says so.
    EXPECT_EQ(plant->GetOPCGroupItemsCollection().count(), 3u);
    EXPECT_EQ(extra->GetOPCItemObject(), nullptr);
    EXPECT_EQ(extra->GetItemQuality(cOPCItem::ReadStored), QualityCommFailure);
    EXPECT_FALSE(extra->SetItemValue(Variant(1.0)));
    EXPECT_NE(ramp->GetOPCItemObject(), nullptr);
    itemOwner.updates.clear();
    advance(1000);
    ASSERT_FALSE(itemOwner.updates.empty());
    EXPECT_EQ(itemOwner.updates.back().quality, QualityGood);
}

TEST_F(ReconnectTest, WhileLostItemsAndGroupsLeaveLocallyAndTheStateIsNotAsked)
{
    // Auto reconnect is off here. Removals work locally while the connection is lost, and the
    // state is reported without asking the server, so no error is produced.
    loseConnection(demo(), Loss::Drop);
    clock.runPending();
    PendingMessages::Clear();
    int32_t error = 0;

    EXPECT_TRUE(plant->RemoveOPCItem(OPCKeys::ItemKey(output->GetItemIndex()), error));
    EXPECT_EQ(plant->GetOPCGroupItemsCollection().count(), 1u);
    EXPECT_TRUE(server->RemoveOPCGroup(idle->GetGroupKey(), ""));
    EXPECT_EQ(MGlobal::GetServerStateCode(server.get()), ServerStateUnreadable);
    EXPECT_EQ(PendingMessages::Count(), 0u);
    EXPECT_TRUE(owner.serverErrors.empty());

    // What is left comes back, and only that.
    server->SetAutoReconnect(true);
    clock.advance(ReconnectBackoff::InitialDelay);
    EXPECT_EQ(owner.states(), (std::vector<int32_t>{csLost, csReconnected}));
    ASSERT_NE(server->GetOPCServerObject(), nullptr);
    EXPECT_EQ(server->GetOPCServerObject()->OPCGroups()->Count(), 1);
    int32_t state = 0;
    EXPECT_TRUE(server->GetServerState(state));
}

// Many losses in a row, some refused for a while: each ends with one
// connection, the same groups and items at the server, no timer left over
// and the same objects under the same handles.
TEST_F(ReconnectTest, FiftyLossesInARowLeaveNothingBehind)
{
    server->SetAutoReconnect(true);
    const size_t timersBefore = clock.activeTimerCount();
    const int32_t rampHandle = ramp->GetItemClientHandle();
    constexpr int Cycles = 50;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // Cycles use 0, 1 or 2 refusals in turn and alternate drop and shutdown. For example,
        // cycle 5 refuses twice, is a shutdown, and advances 500 + 1000 + 2000 ms.
        const int refusals = cycle % 3;
        if (refusals > 0)
            demo().faults().fail("Connect", errors::RPC_S_SERVER_UNAVAILABLE_, refusals);
        loseConnection(demo(), cycle % 2 == 0 ? Loss::Drop : Loss::ShutdownNotice);
        clock.runPending();
        clock.advance(waitsUpTo(refusals + 1));
        ASSERT_FALSE(server->IsConnectionLost());
        EXPECT_EQ(owner.states().back(), csReconnected);
        EXPECT_EQ(demo().connectionCount(), 1);
        ASSERT_NE(server->GetOPCServerObject(), nullptr);
        EXPECT_EQ(server->GetOPCServerObject()->OPCGroups()->Count(), 2);
        // The active timer count must return to its value before the losses, so no attempt timer
        // is left behind.
        EXPECT_EQ(clock.activeTimerCount(), timersBefore);
    }
    EXPECT_EQ(ramp->GetItemClientHandle(), rampHandle);
    EXPECT_EQ(plant->GetOPCGroupItemsCollection().count(), 2u);
    itemOwner.updates.clear();
    advance(1000);
    ASSERT_FALSE(itemOwner.updates.empty());
    EXPECT_EQ(itemOwner.updates.back().quality, QualityGood);
}

struct DropCase {
    const char* name;
    int32_t state;  // the notice in which the owner lets the server go
    int refusals;
};

class ReconnectOwnerDropsTest : public ReconnectTest, public ::testing::WithParamInterface<DropCase> {};

// The owner may destroy the server from inside any notice; nothing of the
// server runs afterwards, and no attempt is left behind on the clock.
TEST_P(ReconnectOwnerDropsTest, TheServerGoesQuietly)
{
    const DropCase c = GetParam();
    server->SetAutoReconnect(true);
    // The Reconnecting case needs one refusal, since only a refused attempt produces that notice.
    if (c.refusals > 0)
        demo().faults().fail("Connect", errors::RPC_S_SERVER_UNAVAILABLE_, c.refusals);
    // c and the fixture are captured by reference. Both outlive every call, because notices arrive
    // only during this test body.
    owner.onState = [&](int32_t state) {
        if (state != c.state)
            return;
        plant.reset();
        idle.reset();
        server.reset();
    };

    loseConnection(demo(), Loss::Drop);
    clock.runPending();
    clock.advance(2min);

    EXPECT_EQ(server, nullptr);
    ASSERT_FALSE(owner.changes.empty());
    // The last recorded notice is the one in which the server was released, so no notice followed
    // it.
    EXPECT_EQ(owner.changes.back().state, c.state);
    EXPECT_EQ(demo().connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(States, ReconnectOwnerDropsTest,
                         ::testing::Values(DropCase{"Lost", csLost, 0},
                                           DropCase{"Reconnecting", csReconnecting, 1},
                                           DropCase{"Reconnected", csReconnected, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
