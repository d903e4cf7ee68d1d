/*
 * Checks, against a simulated clock, when a subscribed group sends data-change events to its sink.
 * The first tick at the update rate carries every active item, and later ticks carry only items
 * whose value or quality changed; refreshes, rate changes and activation reshape that schedule.
 * Each test builds a group through subscribedGroup and adds items with client handles it picks. It
 * then drives time with advance or runPending and reads the RecordedChange entries gathered in
 * events.changes. Tag values are set directly on the demo backend, so a change made between ticks
 * is seen only at the next due tick.
 */
#include "SimFixture.h"

namespace tagwell::test {
namespace {

// Update rate in milliseconds for most groups here. The boundary checks advance by Rate - 1 and
// then by 1, so each tick is expected at exactly a multiple of Rate.
constexpr int32_t Rate = 200;

class SimDataChangeTest : public SimFixture {
protected:
    // Adds an item with the given client handle. That handle is what RecordedChange reports and
    // what valueOf and has look up, so tests pick small distinct numbers.
    std::shared_ptr<OPCItem> add(OPCGroup& group, const std::string& id, int32_t handle)
    {
        return group.OPCItems()->AddItem(id, handle);
    }
};

TEST_F(SimDataChangeTest, FirstTickSendsInitialValuesThenOnlyChangesExactlyWhenDue)
{
    auto group = subscribedGroup(Rate);
    auto level = add(*group, "Static.Long", 1);
    auto text = add(*group, "Static.String", 2);

    // One millisecond short of the rate no event may arrive, which shows that subscribing alone
    // sends nothing.
    advance(Rate - 1);
    EXPECT_TRUE(events.changes.empty()) << "nothing before the first tick";
    advance(1);
    // The initial tick holds both items in handle order with transaction id 0, while refreshes
    // carry the caller's id.
    ASSERT_EQ(events.changes.size(), 1u);
    const RecordedChange& first = events.changes[0];
    EXPECT_EQ(first.transactionId, 0);
    EXPECT_EQ(first.handles, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(first.valueOf(1), level->Value());
    EXPECT_EQ(first.valueOf(2), text->Value());

    // Three more ticks pass with the static tags untouched, so the count must stay at one.
    advance(3 * Rate);
    EXPECT_EQ(events.changes.size(), 1u) << "unchanged values are not sent again";

    // Changing only the string tag must produce a change with just handle 2, due again exactly at
    // the next multiple of Rate (5 * Rate in total).
    demo().setTagValue("Static.String", Variant("changed"));
    advance(Rate - 1);
    EXPECT_EQ(events.changes.size(), 1u);
    advance(1);
    ASSERT_EQ(events.changes.size(), 2u);
    EXPECT_EQ(events.changes[1].handles, std::vector<int32_t>{2});
    EXPECT_EQ(events.changes[1].valueOf(2), Variant("changed"));
}

TEST_F(SimDataChangeTest, ARunningGroupsChangesFollowANewUpdateRate)
{
    // A ramp changes at every tick, so each tick sends one change.
    auto group = subscribedGroup(Rate);
    add(*group, "SimulatePLC.PHASED.Ramp1", 1);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);

    // Rates of 600 and 100 ms, one slower and one faster than Rate; the tick counts below only
    // hold if each rate is kept as set.
    for (const int32_t rate : {3 * Rate, Rate / 2}) {
        // The schedule is expected to restart when the rate is set. With 600 there is nothing in
        // the next 599 ms, one change at 600, then four more over 2400 ms, for before + 5.
        group->SetUpdateRate(rate);
        const size_t before = events.changes.size();
        advance(rate - 1);
        EXPECT_EQ(events.changes.size(), before) << "nothing before the new rate is due: " << rate;
        advance(1);
        EXPECT_EQ(events.changes.size(), before + 1) << rate;
        advance(4 * rate);
        EXPECT_EQ(events.changes.size(), before + 5) << "one change per " << rate << " ms";
    }
}

TEST_F(SimDataChangeTest, GeneratedSignalsSendWhatTheItemsReadAtTheTick)
{
    auto group = subscribedGroup(Rate);
    std::vector<std::shared_ptr<OPCItem>> ramps;
    for (int i = 1; i <= 5; ++i)
        ramps.push_back(add(*group, "SimulatePLC.PHASED.Ramp" + std::to_string(i), i));
    for (int tick = 1; tick <= 3; ++tick) {
        advance(Rate);
        ASSERT_EQ(events.changes.size(), size_t(tick));
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(events.changes.back().valueOf(i), ramps[size_t(i - 1)]->Value());
        ASSERT_FALSE(events.changes.back().timestamps.empty());
        // The sent timestamp equals the clock's current date, because the tick is sampled when
        // advance reaches it.
        EXPECT_DOUBLE_EQ(events.changes.back().timestamps[0], clock.currentDate());
    }
    // The same ramp differs between ticks 1 and 2, and two ramps differ within one tick.
    EXPECT_NE(events.changes[0].valueOf(1), events.changes[1].valueOf(1)) << "a ramp moves";
    EXPECT_NE(events.changes[0].valueOf(1), events.changes[0].valueOf(2)) << "ramps are phased";
}

TEST_F(SimDataChangeTest, NothingArrivesAfterTheSinkIsClearedOrTheGroupIsGone)
{
    auto group = subscribedGroup(Rate);
    add(*group, "SimulatePLC.PHASED.Ramp1", 1);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);

    int32_t cancel = 0;
    // The refresh is queued before the sink is cleared, so neither it nor the ramp's per-tick
    // changes may reach events.
    group->AsyncRefresh(OPCDevice, 7, cancel);
    group->setEventSink(nullptr);
    advance(5 * Rate);
    EXPECT_EQ(events.changes.size(), 1u);

    // With the sink back, a second queued refresh followed by removal of the group must also
    // deliver nothing. Removal must leave no running timer.
    group->setEventSink(&events);
    group->AsyncRefresh(OPCDevice, 8, cancel);
    server->OPCGroups()->Remove(group->Name());
    advance(5 * Rate);
    EXPECT_EQ(events.changes.size(), 1u);
    EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(SimDataChangeTest, AnalogItemsChangeOnlyBeyondTheDeadBandOfTheirRange)
{
    // Static.Analog.Level spans 0..1000, so 2 % is 20 units; Static.Long has no range.
    auto group = subscribedGroup(Rate, 2.0f);
    add(*group, "Static.Analog.Level", 1);
    add(*group, "Static.Long", 2);
    demo().setTagValue("Static.Analog.Level", 250.0);
    demo().setTagValue("Static.Long", 100);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);

    struct Step { double level; int32_t longValue; bool levelSent; };
    // Traced from 250: 265 and 269.5 stay within 20 units. 271 exceeds it and becomes the new
    // baseline. 251 is exactly 20 below 271, so it is not sent. 250.9 is 20.1 below, so it is
    // sent.
    const Step steps[] = {{265, 101, false}, {269.5, 101, false}, {271, 101, true}, {251, 101, false},
                          {250.9, 101, true}};
    for (const Step& step : steps) {
        const size_t before = events.changes.size();
        demo().setTagValue("Static.Analog.Level", step.level);
        // Static.Long moves from 100 to 101 on the first step only, so change 1 must hold handle 2
        // whatever the level did.
        demo().setTagValue("Static.Long", step.longValue);
        advance(Rate);
        const bool sentAny = events.changes.size() > before;
        // has(1) is read only when this step added a change, so an earlier change is never taken
        // for this step's.
        const bool levelSent = sentAny && events.changes.back().has(1);
        EXPECT_EQ(levelSent, step.levelSent) << "level " << step.level;
    }
    ASSERT_GE(events.changes.size(), 2u);
    EXPECT_TRUE(events.changes[1].has(2)) << "an item without a range sends any change";

    // The quality drops to 0 while the value stays unchanged. The level must still be sent, with
    // its quality in the first slot.
    demo().setTagQuality("Static.Analog.Level", 0);
    advance(Rate);
    ASSERT_TRUE(events.changes.back().has(1)) << "a quality change is always sent";
    EXPECT_EQ(events.changes.back().qualities[0], 0);
}

TEST_F(SimDataChangeTest, OnlyActiveItemsOfActiveGroupsAreSentAndActivationResendsThem)
{
    auto group = subscribedGroup(Rate);
    auto quiet = add(*group, "Static.Short", 1);
    add(*group, "Static.Long", 2);
    // Deactivated before the first tick, so the initial change carries only handle 2.
    quiet->SetIsActive(false);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);
    EXPECT_EQ(events.changes[0].handles, std::vector<int32_t>{2});

    // Reactivation sends the item at the next tick even though its value never changed.
    quiet->SetIsActive(true);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 2u);
    EXPECT_EQ(events.changes[1].handles, std::vector<int32_t>{1});

    // While the group is inactive a changed value sends nothing. Reactivation then sends every
    // active item, changed or not.
    group->SetIsActive(false);
    demo().setTagValue("Static.Long", 5);
    advance(3 * Rate);
    EXPECT_EQ(events.changes.size(), 2u) << "an inactive group is silent";
    group->SetIsActive(true);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 3u);
    EXPECT_EQ(events.changes[2].handles, (std::vector<int32_t>{1, 2}));
}

TEST_F(SimDataChangeTest, RefreshFromCacheRepeatsTheLastSampleAndFromDeviceSamplesNow)
{
    auto group = subscribedGroup(Rate);
    auto ramp = add(*group, "SimulatePLC.PHASED.Ramp1", 1);
    add(*group, "Static.Long", 2);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);
    // Kept as a copy, because later push_back calls may move the storage of events.changes.
    const RecordedChange tick = events.changes[0];
    advance(Rate / 4);  // between ticks: the ramp moved, the cache did not

    int32_t cancel = 0;
    // A cache refresh is delivered only when runPending runs the queued work. It carries id 41,
    // every active item, and the last tick's values and timestamps.
    group->AsyncRefresh(OPCCache, 41, cancel);
    EXPECT_EQ(events.changes.size(), 1u) << "a refresh arrives later, not inside the call";
    clock.runPending();
    ASSERT_EQ(events.changes.size(), 2u);
    const RecordedChange& cached = events.changes[1];
    EXPECT_EQ(cached.transactionId, 41);
    EXPECT_EQ(cached.handles, (std::vector<int32_t>{1, 2})) << "unchanged items are included";
    EXPECT_EQ(cached.values, tick.values);
    EXPECT_EQ(cached.timestamps, tick.timestamps);

    // A device refresh samples at call time, 50 ms after the tick, so the ramp differs from the
    // tick and matches the item's current read.
    group->AsyncRefresh(OPCDevice, 42, cancel);
    clock.runPending();
    ASSERT_EQ(events.changes.size(), 3u);
    const RecordedChange& device = events.changes[2];
    EXPECT_EQ(device.transactionId, 42);
    EXPECT_EQ(device.valueOf(1), ramp->Value());
    EXPECT_NE(device.valueOf(1), tick.valueOf(1));
}

TEST_F(SimDataChangeTest, RefreshIsRefusedWithoutAnActiveGroupOrActiveItemsOrAValidSource)
{
    auto group = subscribedGroup(Rate);
    int32_t cancel = 0;
    // With no items yet, the refresh is refused with E_FAIL_.
    EXPECT_EQ(errorOf([&] { group->AsyncRefresh(OPCDevice, 1, cancel); }), errors::E_FAIL_);
    add(*group, "Static.Long", 1);
    // Source 3 is refused as an invalid argument once an item exists.
    EXPECT_EQ(errorOf([&] { group->AsyncRefresh(3, 1, cancel); }), errors::E_INVALIDARG_);
    group->SetIsActive(false);
    EXPECT_EQ(errorOf([&] { group->AsyncRefresh(OPCCache, 1, cancel); }), errors::E_FAIL_);
    // Running pending work shows that none of the refused refreshes was queued.
    clock.runPending();
    EXPECT_TRUE(events.changes.empty());
}

TEST_F(SimDataChangeTest, ValuesArriveInTheRequestedTypeAndWritesShowInLaterChanges)
{
    auto group = subscribedGroup(Rate);
    // The default requested type applies only to items added while it is set. Ramp2 therefore
    // arrives as vtI4, and Out1, added after the reset to vtEmpty, arrives in its own type.
    group->OPCItems()->SetDefaultRequestedDataType(vtI4);
    auto ramp = add(*group, "SimulatePLC.PHASED.Ramp2", 1);
    group->OPCItems()->SetDefaultRequestedDataType(vtEmpty);
    auto out = add(*group, "SimulatePLC.BOOL.Out1", 2);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);
    EXPECT_EQ(events.changes[0].valueOf(1).type(), vtI4);
    EXPECT_EQ(events.changes[0].valueOf(2), Variant(false));

    // The write must show in the next tick and move LastUpdateTime to the current simulated date.
    out->Write(Variant(true));
    advance(Rate);
    EXPECT_EQ(events.changes.back().valueOf(2), Variant(true));
    EXPECT_DOUBLE_EQ(server->LastUpdateTime(), clock.currentDate());
}

TEST_F(SimDataChangeTest, OneTickCarriesAHundredThousandItems)
{
    constexpr int32_t Count = 100'000;
    // Generates static tags Bulk.Tag1 to Bulk.Tag100000, and client handle i goes to Bulk.Tag
    // followed by i.
    demo().addGeneratedTags("Bulk", Count, SimSignal::Static);
    auto group = subscribedGroup(Rate);
    auto items = group->OPCItems();
    for (int32_t i = 1; i <= Count; ++i)
        items->AddItem("Bulk.Tag" + std::to_string(i), i);
    EXPECT_EQ(items->Count(), Count);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 1u);
    ASSERT_EQ(events.changes[0].handles.size(), size_t(Count));
    EXPECT_EQ(events.changes[0].handles.back(), Count);

    // Changing one tag among 100000 sends only that tag's handle, 77777.
    demo().setTagValue("Bulk.Tag77777", 1.0);
    advance(Rate);
    ASSERT_EQ(events.changes.size(), 2u);
    EXPECT_EQ(events.changes[1].handles, std::vector<int32_t>{77777});
}

}  // namespace
}  // namespace tagwell::test
