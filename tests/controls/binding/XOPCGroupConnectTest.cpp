// Connecting, automatic connection and its time-out, replacing the items,
// disconnecting, the server's shutdown and the host form's closing.

#include "BindingFixture.h"

#include <QCloseEvent>
#include <QLabel>
#include <algorithm>

#include "controls/binding/cItems.h"
#include "core/MItems.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "platform/ComError.h"
#include "platform/Services.h"
#include "platform/qt/MemoryPropertyBag.h"

namespace tagwell::test {
namespace {

// The one error automatic connection raises when it gives up; compared as a whole, so it includes
// the control's object name XOPCGroup1.
const QString TimeoutText = "XOPCGroup1 failed to connect to at least one of the OPC Items.";

// A host's modal box: while it is open the event loop runs on (the clock
// moves by userMs), and how deeply boxes were nested is recorded.
class ModalMessageBox : public RecordingMessageBoxService {
public:
    // Holds the fixture's manual clock by reference, so the box must not outlive that clock.
    explicit ModalMessageBox(ManualDispatcher& clock) : m_clock(clock) {}

    int show(const std::string& prompt, int style, const std::string& title) override
    {
        // depth counts the boxes open at this moment; it is raised before the clock moves.
        ++depth;
        deepest = std::max(deepest, depth);
        // The base records the prompt and supplies the answer returned.
        const int answer = RecordingMessageBoxService::show(prompt, style, title);
        // Moving the clock here fires every timer due while the box is open, so a retry started
        // from such a timer would call show again and raise depth to 2.
        m_clock.advance(std::chrono::milliseconds(userMs));
        --depth;
        return answer;
    }

    // Milliseconds the simulated user takes to dismiss each box.
    int userMs = 2000;
    int depth = 0;
    // Stays 1 as long as no box ever opened inside another.
    int deepest = 0;

private:
    ManualDispatcher& m_clock;
};

class ConnectTest : public BindingFixture {
protected:
    // Saved settings of a control with these items, as a form would load them.
    static void save(MemoryPropertyBag& bag, const std::vector<ItemRow>& rows, float timeout = 5)
    {
        // Each write passes a key, the value and a default as third argument.
        bag.write("ServerProgID", SimulationBackend::DemoProgId, QString());
        bag.write("UpdateRate", UpdateRateMs, 250);
        // Item keys carry the item's one-based number, e.g. "ItemID1" and "BuddyScaling1" for the
        // first row.
        bag.write("ItemCount", int(rows.size()), 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString n = QString::number(i + 1);
            bag.write("ItemID" + n, QString::fromStdString(rows[i].itemId), QString());
            bag.write("Bound" + n, rows[i].bound, false);
            bag.write("BuddyControl" + n, QString::fromStdString(rows[i].buddyControl), QString());
            bag.write("BuddyProperty" + n, QString::fromStdString(rows[i].buddyProperty), QString());
            bag.write("BuddyScaling" + n, rows[i].scaling, 1.0);
        }
        // As the tests use it, the default of 5 is not reached after 4900 ms of the clock but is
        // passed by 14900 ms.
        bag.write("Timeout", timeout, 5.0f);
    }

    // Counts only the time-out messages among all recorded error texts.
    int timeoutErrors(const QSignalSpy& errors) const { return int(texts(errors).count(TimeoutText)); }
};

// ------------------------------------------------------------ connecting

TEST_F(ConnectTest, ConnectAddsTheServerGroupAndItemsOnce)
{
    auto* label = addWidget<QLabel>("lblValue");
    QSignalSpy connected(control, &XOPCGroup::Connected);
    // The second row is unbound with no buddy; it still connects and emits Connected, giving two
    // signals for two items.
    connectItems({{"Static.Double", true, "lblValue", "text", 1}, {"Static.Long", false, "", "", 1}});

    EXPECT_TRUE(control->GroupReady());
    EXPECT_TRUE(control->AllConnected());
    EXPECT_EQ(connected.count(), 2);
    EXPECT_EQ(label->text(), "2.25");
    ASSERT_TRUE(control->Holder()->SelectedOPCServer);
    // One server and two items in total, exactly what the rows ask for.
    EXPECT_EQ(control->Holder()->Servers().count(), 1u);
    EXPECT_EQ(control->Holder()->TotalItemsCount, 2);
    EXPECT_EQ(control->Group()->GetOPCGroupItemsCollection().count(), 2u);

    // Everything is already added, so Connect returns true without emitting or adding duplicates.
    EXPECT_TRUE(control->Connect());
    EXPECT_EQ(connected.count(), 2) << "nothing new to connect";
    EXPECT_EQ(control->Group()->GetOPCGroupItemsCollection().count(), 2u);
    // Static.Long's 123456 arrives as a 32-bit integer with quality "Good".
    EXPECT_EQ(control->Value(2), Variant(int32_t(123456)));
    EXPECT_EQ(control->QualityString(2), "Good");
}

TEST_F(ConnectTest, AnItemTheServerRefusesStopsTheCallAndIsTriedAgainNextTime)
{
    QSignalSpy errors(control, &XOPCGroup::OPCError);
    // Rows with only an item ID, so none is bound to a buddy.
    setItems({{"Static.Double"}, {"No.Such.Item"}, {"Static.Long"}});
    // Connect returns false because item 2 is refused; item 1, added before it, stays connected.
    EXPECT_FALSE(control->Connect());
    EXPECT_TRUE(control->ItemConnected(1));
    EXPECT_FALSE(control->ItemAdded(2));
    EXPECT_FALSE(control->ItemAdded(3)) << "items after the refused one are not tried";
    // Exactly one error: the refusal, since items after it are not tried.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_TRUE(texts(errors).first().startsWith("OPC function 'Add Item' returned an error of"));

    // With item 2 renamed, the next Connect adds item 2 and then item 3, so they keep their table
    // order.
    control->setItemID(2, "Static.Short");
    EXPECT_TRUE(control->Connect());
    EXPECT_TRUE(control->AllConnected());
    EXPECT_EQ(control->ItemObject(2)->GetItemID(), "Static.Short");
    EXPECT_EQ(control->ItemObject(3)->GetItemID(), "Static.Long");
}

TEST_F(ConnectTest, ItemsAreTakenByTheKeyTheirAdditionReturned)
{
    // A handler that adds an item of its own to the group while the control
    // adds its first one: the group's first position is then the handler's.
    auto* label = addWidget<QLabel>("lblValue");
    // Fails once with E_FAIL_, raising the OPCError whose handler below adds an extra Static.Long.
    demo().faults().fail("DefaultIsActive", errors::E_FAIL_, 1);
    QObject::connect(control, &XOPCGroup::OPCError, control, [&] {
        std::string key;
        // The group may not exist yet, so the handler only adds when one is there.
        if (auto group = control->Group())
            group->AddOPCItem("Static.Long", 0, true, true, false, key);
    });
    connectItems({{"Static.Double", true, "lblValue", "text", 1}});

    // Two items in the group: the control's and the handler's.
    ASSERT_EQ(control->Group()->GetOPCGroupItemsCollection().count(), 2u);
    ASSERT_TRUE(control->ItemObject(1));
    EXPECT_EQ(control->ItemObject(1)->GetItemID(), "Static.Double");
    EXPECT_EQ(label->text(), "2.25");
}

TEST_F(ConnectTest, ConnectCalledFromItsOwnHandlerDoesNothing)
{
    setItems({{"Static.Double"}, {"Static.Long"}});
    std::vector<bool> inner;
    // Connected fires once per item, so each of the two items records what a nested Connect
    // returns.
    QObject::connect(control, &XOPCGroup::Connected, control, [&] { inner.push_back(control->Connect()); });
    EXPECT_TRUE(control->Connect());
    // Both nested calls return false, and the group still holds only the two items the outer call
    // added.
    EXPECT_EQ(inner, (std::vector<bool>{false, false}));
    EXPECT_EQ(control->Group()->GetOPCGroupItemsCollection().count(), 2u);
}

TEST_F(ConnectTest, DisconnectFromAHandlerEndsTheConnectAndKeepsObjectsUntilTheLoopRuns)
{
    setItems({{"Static.Double"}, {"Static.Long"}});
    // Single shot, so only the first Connected signal disconnects.
    QObject::connect(control, &XOPCGroup::Connected, control, [&] { control->Disconnect(); }, Qt::SingleShotConnection);
    // Connect reports false once a handler disconnected during it; item 2 is never added.
    EXPECT_FALSE(control->Connect());
    EXPECT_FALSE(control->GroupReady());
    EXPECT_FALSE(control->ItemConnected(1));
    EXPECT_FALSE(control->ItemAdded(2));
    // The server connection is released only once the loop runs.
    advance(FirstValuesMs);
    EXPECT_EQ(demo().connectionCount(), 0) << "the dropped connection went once the loop ran";
}

// ------------------------------------------------------------ automatic connection

TEST_F(ConnectTest, LoadedSettingsConnectByThemselvesOnTheFirstTick)
{
    auto* label = addWidget<QLabel>("lblValue");
    MemoryPropertyBag bag;
    save(bag, {{"Static.Double", true, "lblValue", "text", 2}});
    QSignalSpy connected(control, &XOPCGroup::Connected);

    // Reading saved settings starts automatic connection, but the attempt waits for the timer.
    control->ReadProperties(bag);
    EXPECT_TRUE(control->AutoConnectRunning());
    EXPECT_FALSE(control->GroupReady()) << "nothing connects while the form loads";

    advance(FirstValuesMs);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_FALSE(control->AutoConnectRunning());
    // 2.25 times the saved scaling of 2 gives 4.5.
    EXPECT_EQ(label->text(), "4.5");
}

TEST_F(ConnectTest, InADesignerLoadedSettingsDoNotConnect)
{
    MemoryPropertyBag bag;
    save(bag, {{"Static.Double"}});
    // Not in user mode, as in a designer; loading then starts no automatic connection.
    control->setUserMode(false);
    control->ReadProperties(bag);
    advance(FirstValuesMs);
    EXPECT_FALSE(control->AutoConnectRunning());
    EXPECT_FALSE(control->GroupReady());
}

TEST_F(ConnectTest, MissingBuddyTimesOutWithOneErrorWhileTheOtherItemConnects)
{
    addWidget<QLabel>("lblValue");
    MemoryPropertyBag bag;
    // No widget is ever named txtGone, so item 2 can never bind.
    save(bag, {{"Static.Double", true, "lblValue", "text", 1},
               {"Static.Long", true, "txtGone", "text", 1}});
    QSignalSpy connected(control, &XOPCGroup::Connected);
    QSignalSpy errors(control, &XOPCGroup::OPCError);

    control->ReadProperties(bag);
    // Still short of the time-out: item 1 connected, item 2 waiting, and no error yet.
    advance(4900);
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(control->AutoConnectRunning());

    // Past the time-out: exactly one error and automatic connection stops.
    advance(10000);
    EXPECT_EQ(texts(errors), QStringList{TimeoutText});
    EXPECT_FALSE(control->AutoConnectRunning());
    EXPECT_FALSE(control->ItemConnected(2));
    // Retries did not add item 2 again; the total stays at the two items.
    EXPECT_EQ(control->Holder()->TotalItemsCount, 2) << "retries only looked for the buddy";
}

TEST_F(ConnectTest, UnreachableServerWithModalHintsRetriesOneAtATimeAndTimesOutOnce)
{
    ModalMessageBox modal(clock);
    // Routes the control's message boxes to this recorder.
    Services::installMessageBox(&modal);
    // Every connection attempt fails with E_FAIL_, and each failure shows a hint box.
    demo().faults().refuseConnections(errors::E_FAIL_);
    MemoryPropertyBag bag;
    save(bag, {{"Static.Double"}});
    QSignalSpy errors(control, &XOPCGroup::OPCError);

    control->ReadProperties(bag);
    // Enough time for several attempts and for the time-out.
    advance(20000);

    // Although each box keeps the clock running for 2000 ms, no retry started while one was open.
    EXPECT_EQ(modal.deepest, 1) << "no connection attempt from inside another one's box";
    EXPECT_GE(modal.shown.size(), 2u);
    EXPECT_EQ(modal.prompts().front(), "Error! Possible cause: Invalid ProgID or OPC Server Disconnected");
    EXPECT_EQ(texts(errors), QStringList{TimeoutText});
    EXPECT_FALSE(control->AutoConnectRunning());

    // Boxes shown so far; after the time-out the count must not grow.
    const size_t shown = modal.shown.size();
    advance(20000);
    EXPECT_EQ(modal.shown.size(), shown) << "nothing retries after the time-out";
}

TEST_F(ConnectTest, HostOpeningAModalBoxOnEveryErrorGetsOneTimeout)
{
    MemoryPropertyBag bag;
    // The unknown second item makes every attempt raise an OPCError.
    save(bag, {{"Static.Double"}, {"No.Such.Item"}});
    int depth = 0;
    int deepest = 0;
    QSignalSpy errors(control, &XOPCGroup::OPCError);
    QObject::connect(control, &XOPCGroup::OPCError, control, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        // A retry fired from the timer during these 1500 ms would re-enter this handler and push
        // depth to 2.
        advance(1500);  // the box's own event loop runs meanwhile
        --depth;
    });

    control->ReadProperties(bag);
    advance(30000);

    EXPECT_EQ(deepest, 1);
    // Exactly one time-out error, and it comes last.
    EXPECT_EQ(timeoutErrors(errors), 1);
    EXPECT_EQ(texts(errors).last(), TimeoutText);
    EXPECT_GE(errors.count(), 3) << "the refused item was tried again between the boxes";
    // Item 1 connected even though item 2 never could.
    EXPECT_TRUE(control->ItemConnected(1));
    EXPECT_FALSE(control->AutoConnectRunning());
}

TEST_F(ConnectTest, ConnectionCompletingAfterTheTimeoutInTheFirstTickRaisesNoError)
{
    ModalMessageBox modal(clock);
    // Each box keeps the clock running for 3000 ms, longer than the 1-second time-out saved below.
    modal.userMs = 3000;
    Services::installMessageBox(&modal);
    // Fails once, so only the first attempt shows a box.
    demo().faults().fail("DefaultGroupIsActive", errors::RPC_E_CALL_REJECTED_, 1);  // a DCOM hint
    MemoryPropertyBag bag;
    save(bag, {{"Static.Double"}}, 1);
    QSignalSpy errors(control, &XOPCGroup::OPCError);

    control->ReadProperties(bag);
    advance(10000);

    EXPECT_EQ(modal.shown.size(), 1u);
    EXPECT_TRUE(control->AllConnected());
    // The connection completed in the first tick although the time-out had passed during its box,
    // and no time-out error was raised.
    EXPECT_EQ(timeoutErrors(errors), 0);
}

// ------------------------------------------------------------ replacing the items

struct AddItemsCase {
    const char* name;
    qint16 count;
    int ids;    // elements 1 .. ids of every array
    const char* boundText;  // the ItemsBound elements
};

void PrintTo(const AddItemsCase& c, std::ostream* os) { *os << c.name; }

class RejectedAddItemsTest : public ConnectTest, public ::testing::WithParamInterface<AddItemsCase> {};

TEST_P(RejectedAddItemsTest, ChangesNothingAndDisconnectsNothing)
{
    const AddItemsCase& c = GetParam();
    auto* label = addWidget<QLabel>("lblValue");
    connectItems({{"Static.Double", true, "lblValue", "text", 1}});
    QSignalSpy disconnected(control, &XOPCGroup::Disconnected);
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);

    // Every array starts empty; the loop appends ids elements to each.
    OleArray<std::string> ids(1, {});
    OleArray<Variant> bound(1, {});
    OleArray<std::string> buddies(1, {});
    OleArray<std::string> properties(1, {});
    OleArray<double> scalings(1, {});
    for (int i = 1; i <= c.ids; ++i) {
        ids.append("Static.Long");
        bound.append(Variant(c.boundText));
        buddies.append("lblValue");
        properties.append("text");
        scalings.append(1);
    }
    // The whole call is refused: with count 3 but 2 elements the arrays are too short, and "maybe"
    // is no true or false.
    EXPECT_FALSE(control->AddItems(c.count, ids, bound, buddies, properties, scalings));

    // Item table, connection and properties are untouched: no Disconnected and no propertyChanged.
    EXPECT_EQ(control->ItemCount(), 1);
    EXPECT_EQ(control->ItemID(1), "Static.Double");
    EXPECT_TRUE(control->ItemConnected(1));
    EXPECT_EQ(disconnected.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    demo().setTagValue("Static.Double", Variant(7.5));
    advance(UpdateRateMs * 2);
    EXPECT_EQ(label->text(), "7.5") << "the binding still works";
}

INSTANTIATE_TEST_SUITE_P(
    AddItems, RejectedAddItemsTest,
    ::testing::Values(AddItemsCase{"CountAboveFifty", 51, 51, "True"},
                      AddItemsCase{"NegativeCount", -1, 1, "True"},
                      AddItemsCase{"ArraysShorterThanCount", 3, 2, "True"},
                      AddItemsCase{"BoundThatIsNoFlag", 1, 1, "maybe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectTest, AddItemsWithCountZeroEmptiesTheTableAndDisconnects)
{
    connectItems({{"Static.Double"}});
    QSignalSpy disconnected(control, &XOPCGroup::Disconnected);
    QSignalSpy changed(control, &XOPCGroup::propertyChanged);
    // No rows means AddItems with count 0.
    setItems({});
    EXPECT_EQ(control->ItemCount(), 0);
    EXPECT_EQ(disconnected.count(), 1);
    // One propertyChanged per property, in exactly this order.
    EXPECT_EQ(texts(changed),
              (QStringList{"ItemCount", "Bound", "BuddyProperty", "BuddyScaling", "BuddyControl", "ItemID"}));
    EXPECT_FALSE(control->GroupReady());
    EXPECT_FALSE(control->ItemAdded(1));
    // With an empty table Connect succeeds and AllConnected holds, there being nothing to connect.
    EXPECT_TRUE(control->Connect());
    EXPECT_TRUE(control->AllConnected());
}

TEST_F(ConnectTest, AddItemsWithFiftyItemsConnectsThemAll)
{
    // MaxItems, 50, copies of a row with only an item ID.
    std::vector<ItemRow> rows(XOPCGroup::MaxItems, ItemRow{"Static.Double"});
    connectItems(rows);
    EXPECT_EQ(control->ItemCount(), 50);
    EXPECT_TRUE(control->AllConnected());
    // The last item number, 50, carries Static.Double's 2.25.
    EXPECT_EQ(control->Value(50), Variant(2.25));
}

TEST_F(ConnectTest, DisconnectClearsItemsBeyondASmallerItemCount)
{
    auto* second = addWidget<QLabel>("lblSecond");
    connectItems({{"Static.Double"}, {"Static.Long", true, "lblSecond", "text", 1}});
    MemoryPropertyBag smaller;
    save(smaller, {{"Static.Double"}});
    // Turns off automatic connection so reading these settings starts no attempt.
    smaller.write("AutoConnect", false, true);
    control->ReadProperties(smaller);
    // The table shrinks to one item while item 2 is still connected from before.
    ASSERT_EQ(control->ItemCount(), 1);
    // Disconnect also releases the item beyond the new count.
    control->Disconnect();
    EXPECT_FALSE(control->ItemConnected(2));
    EXPECT_FALSE(control->ItemObject(2));

    // Cleared so that "123456" below can only come from the new binding.
    second->clear();
    connectItems({{"Static.Double"}, {"Static.Long", true, "lblSecond", "text", 1}});
    EXPECT_TRUE(control->ItemConnected(2));
    EXPECT_EQ(second->text(), "123456");
}

// ------------------------------------------------------------ writing several items

TEST_F(ConnectTest, GroupWritesAreTrueOnlyWhenEveryItemTookItsValue)
{
    connectItems({{"Static.Long"}, {"Access.ReadOnly"}, {"Static.Short"}});
    // Values pair with the listed items by position.
    const auto values = OleArray<Variant>::oneBased({Variant(int32_t(5)), Variant(int32_t(6))});

    // Item 2 is read-only, so the whole write reports false.
    EXPECT_FALSE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({1, 2}), values));
    // The value meant for the read-only item fails again; "access.readonly" in lower case still
    // finds it.
    EXPECT_FALSE(control->WriteGroupSynchronousByItemIDs(
        OleArray<std::string>::oneBased({"Static.Short", "access.readonly"}), values));
    // The read-only tag keeps its 42.
    EXPECT_EQ(demo().tag("Access.ReadOnly").valueAt(clock.now()), Variant(int32_t(42)));

    // Both writable: Static.Long gets 5 and Static.Short 6, stored as its own 16-bit type.
    EXPECT_TRUE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({1, 3}), values));
    EXPECT_EQ(demo().tag("Static.Long").valueAt(clock.now()), Variant(int32_t(5)));
    EXPECT_EQ(demo().tag("Static.Short").valueAt(clock.now()), Variant(int16_t(6)));
    // IDs in other case still match; the first value, 5, now goes to Static.Short.
    EXPECT_TRUE(control->WriteGroupSynchronousByItemIDs(
        OleArray<std::string>::oneBased({"static.short", "Static.Long"}), values));
    EXPECT_EQ(demo().tag("Static.Short").valueAt(clock.now()), Variant(int16_t(5)));
}

TEST_F(ConnectTest, GroupWritesNamingNoItemAreFalse)
{
    connectItems({{"Static.Long"}});
    const auto one = OleArray<Variant>::oneBased({Variant(int32_t(1))});
    // 0 and -1 are below the numbers, 2 names no item of a one-item table, and 51 is beyond
    // MaxItems.
    for (qint32 number : {0, 2, 51, -1})
        EXPECT_FALSE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({number}), one)) << number;
    // An empty item list and an empty value list are both false.
    EXPECT_FALSE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({}), one));
    EXPECT_FALSE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({1}), OleArray<Variant>()));
    EXPECT_FALSE(control->WriteGroupSynchronousByItemIDs(OleArray<std::string>::oneBased({"No.Such"}), one));
    EXPECT_FALSE(control->WriteGroupAsynchronous(OleArray<qint32>::oneBased({2}), one, 1));
    // Once disconnected, writes fail and reads return an empty value.
    control->Disconnect();
    EXPECT_FALSE(control->WriteGroupSynchronous(OleArray<qint32>::oneBased({1}), one));
    EXPECT_FALSE(control->WriteItem(1, Variant(int32_t(1))));
    EXPECT_TRUE(control->ReadItem(1).isEmpty());
}

TEST_F(ConnectTest, AsynchronousWriteCompletesAsInformation)
{
    connectItems({{"Static.Long"}});
    QSignalSpy information(control, &XOPCGroup::Information);
    EXPECT_TRUE(control->WriteGroupAsynchronous(OleArray<qint32>::oneBased({1}),
                                                OleArray<Variant>::oneBased({Variant(int32_t(77))}), 4711));
    // The completion is delivered only when the loop runs.
    advance(FirstValuesMs);
    EXPECT_EQ(texts(information), QStringList{"Asynchronous Write Complete: Transaction ID = 4711"});
    EXPECT_EQ(control->ReadItem(1), Variant(int32_t(77)));
    // WriteItem is synchronous: the next read already returns 78.
    EXPECT_TRUE(control->WriteItem(1, Variant(int32_t(78))));
    EXPECT_EQ(control->ReadItem(1), Variant(int32_t(78)));
}

// ------------------------------------------------------------ update events

TEST_F(ConnectTest, UpdateEventsNumberItemsAndComeOnlyWhenAskedFor)
{
    // Both flags on before connecting, so the first values produce events.
    control->setReceiveGroupUpdateEvents(true);
    control->setReceiveItemUpdateEvents(true);
    QSignalSpy groupUpdates(control, &XOPCGroup::GroupUpdate);
    QSignalSpy itemUpdates(control, &XOPCGroup::ItemUpdate);
    connectItems({{"Static.Double"}, {"Static.Long"}});

    ASSERT_EQ(groupUpdates.count(), 1);
    const QList<QVariant> first = groupUpdates.first();
    // Argument 0 is the item count, 2; argument 1 the one-based item numbers.
    EXPECT_EQ(first.value(0).toInt(), 2);
    EXPECT_EQ(first.value(1).value<OleArray<qint32>>(), OleArray<qint32>::oneBased({1, 2}));
    // One ItemUpdate per item, carrying its ID, in table order.
    EXPECT_EQ(texts(itemUpdates), (QStringList{"Static.Double", "Static.Long"}));

    // With both flags off, a new connection adds no events; the counts stay 1 and 2.
    control->setReceiveGroupUpdateEvents(false);
    control->setReceiveItemUpdateEvents(false);
    setItems({{"Static.Double"}});
    control->Connect();
    advance(FirstValuesMs);
    EXPECT_EQ(groupUpdates.count(), 1);
    EXPECT_EQ(itemUpdates.count(), 2);
}

TEST_F(ConnectTest, RefreshSendsEveryValueAgainWithItsTransaction)
{
    // With no group the refresh returns 0.
    EXPECT_EQ(control->RefreshGroupAsync(2, 9), 0) << "no group yet";
    control->setReceiveGroupUpdateEvents(true);
    connectItems({{"Static.Double"}, {"Static.Long"}});
    QSignalSpy groupUpdates(control, &XOPCGroup::GroupUpdate);
    EXPECT_NE(control->RefreshGroupAsync(2, 9), 0);
    advance(FirstValuesMs);
    ASSERT_EQ(groupUpdates.count(), 1);
    EXPECT_EQ(groupUpdates[0].value(0).toInt(), 2);
    // Argument 5 of the update carries the refresh's transaction ID, 9.
    EXPECT_EQ(groupUpdates[0].value(5).toInt(), 9);
}

// ------------------------------------------------------------ shutdown and closing

TEST_F(ConnectTest, ServerShutdownDropsTheConnectionBeforeTheEvent)
{
    auto* label = addWidget<QLabel>("lblValue");
    connectItems({{"Static.Double", true, "lblValue", "text", 1}});
    ASSERT_EQ(control->Value(1), Variant(2.25));
    // 192 is the OPC quality "Good".
    ASSERT_EQ(control->Quality(1), 192);
    bool readyDuringEvent = true;
    QSignalSpy shutdown(control, &XOPCGroup::ServerShutdown);
    QObject::connect(control, &XOPCGroup::ServerShutdown, control,
            [&] { readyDuringEvent = control->GroupReady() || control->ItemConnected(1); });

    demo().shutdown("Maintenance");
    // One millisecond lets the shutdown notice with its reason "Maintenance" be delivered.
    advance(1);

    EXPECT_EQ(texts(shutdown), QStringList{"Maintenance"});
    // The connection was dropped before the event ran.
    EXPECT_FALSE(readyDuringEvent);
    EXPECT_FALSE(control->GroupReady());
    EXPECT_FALSE(control->ItemConnected(1));
    EXPECT_FALSE(control->ItemObject(1));
    // Quality 8 with the text "Bad - Not connected".
    EXPECT_EQ(control->Quality(1), 8);
    EXPECT_EQ(control->QualityString(1), "Bad - Not connected");
    EXPECT_EQ(control->Value(1), Variant(2.25)) << "the last value read stays readable";

    // After the shutdown a changed tag reaches neither the label nor the server connection.
    demo().setTagValue("Static.Double", Variant(9.0));
    advance(FirstValuesMs);
    EXPECT_EQ(label->text(), "2.25");
    EXPECT_EQ(demo().connectionCount(), 0);
}

// A form whose user cancels closing.
class StubbornForm : public QWidget {
protected:
    // Ignoring the event cancels the close, so close() returns false.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

TEST_F(ConnectTest, CancelledFormCloseDisconnectsAndAConnectBindsAgain)
{
    // Its own form, so closing can be cancelled; the fixture's form plays no part.
    auto stubborn = std::make_unique<StubbornForm>();
    auto* group = new XOPCGroup(stubborn.get());
    group->setObjectName("XOPCGroup1");
    group->setServerProgID(SimulationBackend::DemoProgId);
    group->setUpdateRate(UpdateRateMs);
    auto* label = new QLabel(stubborn.get());
    label->setObjectName("lblValue");
    stubborn->show();
    OleArray<std::string> ids = OleArray<std::string>::oneBased({"Static.Double"});
    // One-based arrays for one bound row with scaling 1.
    ASSERT_TRUE(group->AddItems(1, ids, OleArray<Variant>::oneBased({Variant(true)}),
                                OleArray<std::string>::oneBased({"lblValue"}),
                                OleArray<std::string>::oneBased({"text"}), OleArray<double>::oneBased({1})));
    ASSERT_TRUE(group->Connect());
    advance(FirstValuesMs);
    ASSERT_EQ(label->text(), "2.25");
    QSignalSpy disconnected(group, &XOPCGroup::Disconnected);

    // The close is cancelled, yet the control disconnects.
    EXPECT_FALSE(stubborn->close());
    EXPECT_EQ(disconnected.count(), 1) << "asked to close: disconnected even though it stays";
    EXPECT_FALSE(group->GroupReady());
    EXPECT_FALSE(MItems::BindingActive());

    // Connecting again turns binding back on.
    ASSERT_TRUE(group->Connect());
    EXPECT_TRUE(MItems::BindingActive());
    demo().setTagValue("Static.Double", Variant(6.5));
    advance(FirstValuesMs);
    EXPECT_EQ(label->text(), "6.5") << "buddies receive values again";

    EXPECT_FALSE(stubborn->close());
    // A second cancelled close disconnects again: the form is watched once more after the
    // reconnect.
    EXPECT_EQ(disconnected.count(), 2) << "the form is watched again";
}

TEST_F(ConnectTest, ClosingTheFormStopsAutomaticConnection)
{
    MemoryPropertyBag bag;
    // txtGone never exists, so automatic connection keeps running.
    save(bag, {{"Static.Double", true, "txtGone", "text", 1}});
    control->ReadProperties(bag);
    advance(100);
    ASSERT_TRUE(control->AutoConnectRunning());
    // Closing the fixture's form stops automatic connection and drops the connection.
    form->close();
    EXPECT_FALSE(control->AutoConnectRunning());
    EXPECT_FALSE(control->GroupReady());
    EXPECT_FALSE(MItems::BindingActive());
}

TEST_F(ConnectTest, DestroyingTheFormLetsGoOfTheServer)
{
    connectItems({{"Static.Double"}});
    ASSERT_EQ(demo().connectionCount(), 1);
    // Destroys the form and with it the control.
    form.reset();
    // Runs pending work, where the server connection is released.
    clock.runPending();
    EXPECT_EQ(demo().connectionCount(), 0);
}

}  // namespace
}  // namespace tagwell::test
