// The timed activities: display updates of the list (Time1), collection
// events (Time2) and the state watch (Time3), driven tick by tick with the
// timer's own clock; the toolbar buttons that start and stop display updates.

#include "XOPCFixture.h"

#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include "controls/xopc/XOPCItemListView.h"
#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"

namespace tagwell::test {
namespace {

using XOPCTimer = XOPCFixture;

TEST_F(XOPCTimer, StartUpLeavesTheTimerStoppedWithOnlyTheEveryTickChannel)
{
    // Before anything starts the timer exists but is disabled, only the every-tick channel is on,
    // and the stored display interval starts at 250.
    const auto timer = control->Timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_TRUE(timer->Time1msEnabled());
    EXPECT_FALSE(timer->Time1Enabled());
    EXPECT_FALSE(timer->Time2Enabled());
    EXPECT_FALSE(timer->Time3Enabled());
    EXPECT_EQ(collector().DisplayInterval, 250);
}

TEST_F(XOPCTimer, DisplayIntervalIsKeptWithinTenToTenThousandMilliseconds)
{
    // Each case pairs a requested interval with the one kept: anything under 10, negatives
    // included, rises to 10, anything over 10000 falls to 10000. Time1 takes the kept value in
    // seconds, e.g. 250 ms as 0.25.
    struct Case {
        qint32 asked;
        int16_t kept;
    };
    const Case cases[] = {{5, 10}, {9, 10}, {10, 10}, {250, 250}, {10000, 10000},
                          {10001, 10000}, {40000, 10000}, {-3, 10}};
    for (const Case& c : cases) {
        // StartDisplayUpdate is called again while already running, and each call clamps and
        // stores its own interval.
        ASSERT_TRUE(control->StartDisplayUpdate(c.asked)) << c.asked;
        EXPECT_EQ(collector().DisplayInterval, c.kept) << c.asked;
        EXPECT_FLOAT_EQ(control->Timer()->Time1Interval(), c.kept / 1000.0f) << c.asked;
    }
}

TEST_F(XOPCTimer, StartingFromStoppedEnablesWithFiveMillisecondTicksAndTwoMillisecondResolution)
{
    // The spy exists before the start so it sees the announcement; Information carries the text
    // without dots, while the log line adds three.
    QSignalSpy info(control, &XOPC::Information);

    ASSERT_TRUE(control->StartDisplayUpdate(100));

    const auto timer = control->Timer();
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 5);
    EXPECT_EQ(timer->Resolution(), 2);
    EXPECT_TRUE(timer->Time1Enabled());
    EXPECT_EQ(firstArguments(info), QStringList{"Display update commenced"});
    EXPECT_EQ(control->LogLines().last(), "Display update commenced...");
    // While updates run the start button is disabled and the pause button enabled; stopping swaps
    // them back.
    EXPECT_FALSE(control->findChild<QToolButton*>("cmdDisplay")->isEnabled());
    EXPECT_TRUE(control->findChild<QToolButton*>("cmdPause")->isEnabled());
}

TEST_F(XOPCTimer, StopLeavesTheTimerRunningAndSwapsTheButtons)
{
    ASSERT_TRUE(control->StartDisplayUpdate(100));
    // The spy starts after StartDisplayUpdate, so only the stop announcement is counted.
    QSignalSpy info(control, &XOPC::Information);

    control->StopDisplayUpdate();

    // Stopping display updates switches off only Time1; the timer itself stays enabled.
    EXPECT_TRUE(control->Timer()->Enabled());
    EXPECT_FALSE(control->Timer()->Time1Enabled());
    EXPECT_EQ(firstArguments(info), QStringList{"Display update terminated"});
    EXPECT_EQ(control->LogLines().last(), "Display update terminated...");
    EXPECT_TRUE(control->findChild<QToolButton*>("cmdDisplay")->isEnabled());
    EXPECT_FALSE(control->findChild<QToolButton*>("cmdPause")->isEnabled());
}

TEST_F(XOPCTimer, ToolbarStartUsesTheStoredIntervalAndPauseStops)
{
    auto* display = control->findChild<QToolButton*>("cmdDisplay");
    auto* pause = control->findChild<QToolButton*>("cmdPause");

    // The start button uses the stored DisplayInterval of 250 ms, hence 0.25 s on Time1.
    display->click();
    EXPECT_TRUE(control->Timer()->Time1Enabled());
    EXPECT_FLOAT_EQ(control->Timer()->Time1Interval(), 0.25f);
    EXPECT_FALSE(display->isEnabled());

    pause->click();
    EXPECT_FALSE(control->Timer()->Time1Enabled());
    EXPECT_TRUE(display->isEnabled());
    EXPECT_FALSE(pause->isEnabled());
}

TEST_F(XOPCTimer, StartingDisplayWhileCollectingKeepsTheCollectionSchedule)
{
    // Collection every 1000 ms starts first; one queued update gives the first Time2 firing a
    // batch to raise.
    control->setCollectMode(cmAll);
    control->setCollectInterval(1000);
    ASSERT_TRUE(control->StartCollectionUpdates());
    QSignalSpy batches(control, &XOPC::BatchAllUpdates);
    MCollector::AppendAllUpdate("a", "b", Variant(1.0), 0, 192);

    // Display updates start 600 ms into the collection period; 400 ms later the first 1000 ms
    // collection firing is due, so exactly one batch shows that starting Time1 did not restart
    // Time2's count.
    tick(600);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    tick(400);

    EXPECT_EQ(batches.count(), 1);
}

TEST_F(XOPCTimer, ChannelsRaisedAsSignalsRunTheSameHandlers)
{
    control->setCollectMode(cmAll);
    control->setCollectInterval(100);
    ASSERT_TRUE(control->StartCollectionUpdates());
    // After CancelNotify the channels come as signals; the collection still raises one batch at
    // its 100 ms firing.
    control->Timer()->CancelNotify();
    QSignalSpy batches(control, &XOPC::BatchAllUpdates);
    MCollector::AppendAllUpdate("a", "b", Variant(1.0), 0, 192);

    tick(100);

    EXPECT_EQ(batches.count(), 1);
}

TEST_F(XOPCTimer, WithoutATimerNothingStartsAndNothingIsAnnounced)
{
    // A factory returning an empty pointer gives a control with no timer: every start returns
    // false, nothing is announced and the shared collection flag stays off.
    XOPC::setTimerFactory([] { return std::shared_ptr<CPacetick>(); });
    XOPC bare;
    QSignalSpy info(&bare, &XOPC::Information);

    EXPECT_FALSE(bare.StartDisplayUpdate(100));
    EXPECT_FALSE(bare.StartCollectionUpdates());
    EXPECT_FALSE(bare.StartStateWatch());

    EXPECT_EQ(info.count(), 0);
    EXPECT_FALSE(MCollector::CollectionActive());
}

class XOPCDisplayUpdate : public XOPCFixture {
protected:
    void SetUp() override
    {
        // The base SetUp makes the control before a server and group are added to it.
        XOPCFixture::SetUp();
        server = addServer();
        group = addGroup(server);
    }

    // Adds items straight to the shown group and fills the list once.
    void addBulk(int count)
    {
        // The simulation gains count ramp tags named Bulk.Tag1 up to Bulk.Tag<count>, each added
        // straight to the selected group; ShowGroupItems then fills the list once, before any data
        // has arrived.
        demo().addGeneratedTags("Bulk", count, SimSignal::Ramp);
        const auto& g = collector().SelectedOPCGroup;
        for (int n = 1; n <= count; ++n) {
            std::string key;
            // A failing ASSERT here returns only from this helper, not from the calling test.
            ASSERT_TRUE(g->AddOPCItem("Bulk.Tag" + std::to_string(n), 0, true, true, false, key));
        }
        control->ShowGroupItems();
    }

    XOPCItemListView& view() { return *control->findChild<XOPCItemListView*>("lvListView"); }

    qint16 server = -1;
    QString group;
};

TEST_F(XOPCDisplayUpdate, RowsShowTheStoredUpdateAfterATick)
{
    // Two items, 100 ms of simulated time so values arrive, then one 250 ms tick lets Time1 write
    // stored value, quality and timestamp into each row.
    addItem(server, group, StaticDouble);
    addItem(server, group, "Static.Boolean");
    advance(100);
    ASSERT_TRUE(control->StartDisplayUpdate(250));

    tick(250);

    ASSERT_NE(collector().SelectedOPCGroup, nullptr);
    const auto& items = collector().SelectedOPCGroup->GetOPCGroupItemsCollection();
    ASSERT_FALSE(items.empty());
    // The expected date is the first item's own stored timestamp formatted by OleDate::toText,
    // which must match the row's date cell exactly.
    const double stamp = items.begin()->value->GetItemTimeStamp(cOPCItem::ReadStored);
    // Row text starts with four spaces before the item id, and cells are joined by " | ".
    EXPECT_EQ(rowText(0), "    Static.Double | 2.25 |  192 | " +
                              QString::fromStdString(OleDate::toText(stamp)) + " | True");
    EXPECT_TRUE(rowText(1).startsWith("    Static.Boolean | True |  192 | ")) << rowText(1).toStdString();
}

TEST_F(XOPCDisplayUpdate, QualityIsTextOrSignedNumberByTheProperty)
{
    // Each case sets the simulated quality and the text option. Filling the list shows "Good" or
    // "Bad  0" whatever the option, while a display update shows the signed number with a leading
    // space, or text: 0 as "Bad, Non Specific" and 64 as "Uncertain".
    struct Case {
        int32_t quality;
        bool asText;
        const char* filled;     // as the list is filled
        const char* refreshed;  // after a display update
    };
    const Case cases[] = {
        {0, false, "Bad  0", " 0"},
        {0, true, "Bad  0", "Bad, Non Specific"},
        {64, false, "Good", " 64"},
        {64, true, "Good", "Uncertain"},
        {192, true, "Good", "Good"},
    };
    addItem(server, group, StaticDouble);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    for (const Case& c : cases) {
        demo().setTagQuality(StaticDouble, c.quality);
        // After the refresh request, 10 ms of simulated time lets the new quality be stored before
        // the list is filled.
        control->RefreshGroupAsync(2, 0);
        advance(10);
        control->setShowItemQualityAsText(c.asText);
        control->ShowGroupItems();
        EXPECT_EQ(list().Cell(0, XOPCItemListModel::QualityColumn), c.filled) << c.quality;
        tick(250);
        EXPECT_EQ(list().Cell(0, XOPCItemListModel::QualityColumn), c.refreshed)
            << c.quality << " as text " << c.asText;
    }
}

TEST_F(XOPCDisplayUpdate, ArraysShowSignedElementsWhenFilledAndPlainOnesAfterAnUpdate)
{
    // Filling pads each array element with a space for the sign (" 1,  2,  3, "); a display update
    // writes them plain. Both forms end with ", ".
    addItem(server, group, StaticByteArray);
    advance(100);
    control->ShowGroupItems();
    EXPECT_EQ(list().Cell(0, XOPCItemListModel::ValueColumn), " 1,  2,  3, ");

    ASSERT_TRUE(control->StartDisplayUpdate(250));
    tick(250);

    EXPECT_EQ(list().Cell(0, XOPCItemListModel::ValueColumn), "1, 2, 3, ");
}

TEST_F(XOPCDisplayUpdate, ArraysWithAZeroLowerBoundShowEveryElement)
{
    addItem(server, group, "Static.Arrays.ShortArray");
    const auto& item = collector().SelectedOPCItem;
    // The stored value becomes a two-element short array with lower bound 0, so both elements must
    // appear; filling pads 5 to " 5" but leaves -4 as it is.
    item->UpdateOPCItemData(Variant::array(vtI2, {int16_t(-4), int16_t(5)}, 0), 192, 0);
    control->ShowGroupItems();
    EXPECT_EQ(list().Cell(0, XOPCItemListModel::ValueColumn), "-4,  5, ");

    ASSERT_TRUE(control->StartDisplayUpdate(250));
    tick(250);
    EXPECT_EQ(list().Cell(0, XOPCItemListModel::ValueColumn), "-4, 5, ");
}

TEST_F(XOPCDisplayUpdate, OnlyTheRowsOnScreenAreRefreshedAndOnlyChangedCellsWritten)
{
    addBulk(400);  // filled before any data came: every quality reads "Bad  0"
    advance(100);
    // countPerPage is the number of rows the view shows; the test needs more than five of them and
    // at least two rows below the page among the 400.
    const int page = view().countPerPage();
    ASSERT_GT(page, 5);
    ASSERT_LT(page + 2, 400);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    QSignalSpy changes(&list(), &QAbstractItemModel::dataChanged);

    tick(250);

    // Rows 0 through page, page + 1 rows in all, are refreshed to " 192", while row page + 1 and
    // the last row keep the fill text.
    for (int row = 0; row <= page; ++row)
        EXPECT_EQ(list().Cell(row, XOPCItemListModel::QualityColumn), " 192") << row;
    EXPECT_EQ(list().Cell(page + 1, XOPCItemListModel::QualityColumn), "Bad  0");
    EXPECT_EQ(list().Cell(399, XOPCItemListModel::QualityColumn), "Bad  0");

    changes.clear();
    tick(250);  // no data change in between: nothing to write
    EXPECT_EQ(changes.count(), 0);

    advance(100);
    tick(250);  // the ramps moved: value and date cells of the page only
    // Each refreshed row changes at most its value and date cells, so with a page of 20
    // dataChanged fires between 21 and 42 times, all inside the refreshed rows.
    EXPECT_GE(changes.count(), page + 1);
    EXPECT_LE(changes.count(), 2 * (page + 1));
    for (const QList<QVariant>& change : changes)
        EXPECT_LE(change[0].toModelIndex().row(), page);
}

TEST_F(XOPCDisplayUpdate, ScrollingMakesTheTopRowTheSelectedRowAtTheNextUpdate)
{
    addBulk(400);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    tick(250);
    // Before any scrolling no row is current.
    EXPECT_FALSE(view().currentIndex().isValid());

    // Scrolling changes the top visible row, which becomes current at the next update and is
    // refreshed; with no advance in this test nothing is stored yet, so its quality reads " 0".
    view().verticalScrollBar()->setValue(50);
    const int top = view().indexAt(QPoint(0, 0)).row();
    tick(250);

    EXPECT_GT(top, 0);
    EXPECT_EQ(view().currentIndex().row(), top);
    EXPECT_EQ(list().Cell(top, XOPCItemListModel::QualityColumn), " 0");
}

TEST_F(XOPCDisplayUpdate, NothingIsRefreshedWhileTheTreeShowsNoGroup)
{
    addItem(server, group, StaticDouble);
    advance(100);
    control->ShowGroupItems();
    const QString filled = rowText(0);
    auto* tree = control->findChild<QTreeWidget*>("tvTreeView");
    // Selecting the top-level tree item, which is not a group, makes the update leave the filled
    // row as it was.
    tree->setCurrentItem(tree->topLevelItem(0));
    ASSERT_TRUE(control->StartDisplayUpdate(250));

    tick(250);

    EXPECT_EQ(rowText(0), filled);
}

class XOPCCollection : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        server = addServer();
        group = addGroup(server);
        addItem(server, group, Ramp1);
        addItem(server, group, Ramp2);
        addItem(server, group, Ramp3);
        // With 1000 ms collection, each tick(1000) covers one Time2 firing.
        control->setCollectInterval(1000);
    }

    std::shared_ptr<cOPCItem> item(int handle)
    {
        // Items are keyed by a space followed by their handle, so item(2) looks up " 2"; find is
        // not checked, so the handle must exist.
        return *collector().SelectedOPCGroup->GetOPCGroupItemsCollection().find(" " + std::to_string(handle));
    }

    qint16 server = -1;
    QString group;
};

TEST_F(XOPCCollection, CollectIntervalIsKeptWithinTenToOneHourWhenCollectionStarts)
{
    struct Case {
        qint32 asked;
        qint32 kept;
    };
    // Clamping happens when collection starts: 0 and 9 become 10, and 3600001 becomes 3600000, one
    // hour in milliseconds. Time2 takes the kept value in seconds, e.g. 5000 as 5.0.
    const Case cases[] = {{0, 10}, {9, 10}, {10, 10}, {5000, 5000}, {3600000, 3600000},
                          {3600001, 3600000}};
    for (const Case& c : cases) {
        control->setCollectInterval(c.asked);
        ASSERT_TRUE(control->StartCollectionUpdates());
        EXPECT_EQ(control->CollectInterval(), c.kept) << c.asked;
        EXPECT_FLOAT_EQ(control->Timer()->Time2Interval(), c.kept / 1000.0f) << c.asked;
    }
}

TEST_F(XOPCCollection, StartAndStopAnnounceAndSwitchTheSharedState)
{
    QSignalSpy info(control, &XOPC::Information);

    ASSERT_TRUE(control->StartCollectionUpdates());
    EXPECT_TRUE(MCollector::CollectionActive());
    // An update queued before the stop is discarded, since stopping empties the shared all-updates
    // buffer.
    MCollector::AppendAllUpdate("a", "b", Variant(1.0), 0, 192);
    control->StopCollectionUpdates();

    EXPECT_FALSE(MCollector::CollectionActive());
    EXPECT_FALSE(control->Timer()->Time2Enabled());
    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);
    EXPECT_EQ(firstArguments(info),
              QStringList({"Collection updates commenced", "Collection updates terminated"}));
    const QStringList log = control->LogLines();
    EXPECT_EQ(log.mid(log.size() - 2),
              QStringList({"Collection updates commenced...", "Collection updates terminated..."}));
}

TEST_F(XOPCCollection, PerItemBatchesComeForLoggedItemsWithUpdatesOnly)
{
    // Only items 1 and 3 are logged, so item 2 changes without a batch. A batch carries the item
    // id, the count, then value, timestamp and quality arrays indexed from 1: three updates give
    // bounds 1 to 3.
    control->setCollectMode(cmItem);
    item(1)->SetItemLogged(true);
    item(3)->SetItemLogged(true);
    ASSERT_TRUE(control->StartCollectionUpdates());
    QSignalSpy batches(control, &XOPC::BatchItemUpdate);

    advance(300);  // three data changes
    tick(1000);

    ASSERT_EQ(batches.count(), 2);
    EXPECT_EQ(batches[0][0].toString(), Ramp1);
    EXPECT_EQ(batches[1][0].toString(), Ramp3);
    EXPECT_EQ(batches[0][1].toInt(), 3);
    const auto values = batches[0][2].value<OleArray<Variant>>();
    const auto stamps = batches[0][3].value<OleArray<double>>();
    const auto qualities = batches[0][4].value<OleArray<qint32>>();
    EXPECT_EQ(values.lbound(), 1);
    EXPECT_EQ(values.ubound(), 3);
    EXPECT_EQ(stamps.size(), 3u);
    EXPECT_EQ(qualities.elements(), (std::vector<qint32>{192, 192, 192}));
    // The last entry equals the item's stored value.
    EXPECT_EQ(values[3], item(1)->GetItemValue(cOPCItem::ReadStored));

    batches.clear();
    // Raising a batch empties that item's buffer, so a period without updates raises nothing.
    tick(1000);  // nothing new
    EXPECT_EQ(batches.count(), 0);
}

TEST_F(XOPCCollection, ItemBuffersSurviveAStopAndAreRaisedAfterTheNextStart)
{
    control->setCollectMode(cmItem);
    item(2)->SetItemLogged(true);
    ASSERT_TRUE(control->StartCollectionUpdates());
    // 200 ms gives item 2 two updates; its buffer is kept across the stop, and the first Time2
    // firing after the next start raises both as one batch with count 2.
    advance(200);
    control->StopCollectionUpdates();
    QSignalSpy batches(control, &XOPC::BatchItemUpdate);

    ASSERT_TRUE(control->StartCollectionUpdates());
    tick(1000);

    ASSERT_EQ(batches.count(), 1);
    EXPECT_EQ(batches[0][1].toInt(), 2);
}

TEST_F(XOPCCollection, AllItemBatchRunsFromZeroWithAnEmptyFirstEntry)
{
    // cmAll gathers every logged item's update into one batch whose arrays start at index 0 with
    // an empty entry there: two updates give ids "", Ramp1, Ramp2, an empty first value, and a
    // count of 2.
    control->setCollectMode(cmAll);
    item(1)->SetItemLogged(true);
    item(2)->SetItemLogged(true);
    item(1)->SetItemAlias("R1");
    ASSERT_TRUE(control->StartCollectionUpdates());
    QSignalSpy batches(control, &XOPC::BatchAllUpdates);

    advance(100);
    tick(1000);

    ASSERT_EQ(batches.count(), 1);
    EXPECT_EQ(batches[0][0].toInt(), 2);
    const auto aliases = batches[0][1].value<OleArray<std::string>>();
    const auto ids = batches[0][2].value<OleArray<std::string>>();
    EXPECT_EQ(ids.lbound(), 0);
    EXPECT_EQ(ids.elements(), (std::vector<std::string>{"", Ramp1, Ramp2}));
    // The alias set on item 1 appears at the same index as its id.
    EXPECT_EQ(aliases[1], "R1");
    EXPECT_TRUE(batches[0][3].value<OleArray<Variant>>()[0].isEmpty());
    // Raising the batch empties the shared buffer, so the next period raises no batch.
    EXPECT_EQ(MCollector::AllUpdatesCount(), 0);

    tick(1000);
    EXPECT_EQ(batches.count(), 1);
}

// The control takes every batch into the arrays of the one before: a
// shorter batch holds only its own entries, and what a handler kept of the
// batch before stays as it was.
TEST_F(XOPCCollection, EachAllItemBatchHoldsOnlyItsOwnEntries)
{
    control->setCollectMode(cmAll);
    item(1)->SetItemLogged(true);
    item(2)->SetItemLogged(true);
    ASSERT_TRUE(control->StartCollectionUpdates());
    QSignalSpy batches(control, &XOPC::BatchAllUpdates);

    advance(100);
    tick(1000);
    // Unlogging item 2 leaves one entry for the second period: that batch holds index 0 and Ramp1
    // only, size 2, while the first batch as the spy kept it still lists Ramp2.
    item(2)->SetItemLogged(false);
    advance(100);
    tick(1000);

    ASSERT_EQ(batches.count(), 2);
    EXPECT_EQ(batches[0][2].value<OleArray<std::string>>().elements(),
              (std::vector<std::string>{"", Ramp1, Ramp2}));
    EXPECT_EQ(batches[1][0].toInt(), 1);
    EXPECT_EQ(batches[1][2].value<OleArray<std::string>>().elements(), (std::vector<std::string>{"", Ramp1}));
    EXPECT_EQ(batches[1][1].value<OleArray<std::string>>().size(), 2u);
}

TEST_F(XOPCCollection, NoModeRaisesNothing)
{
    // cmNone raises neither kind of batch, even with a logged item changing.
    control->setCollectMode(cmNone);
    item(1)->SetItemLogged(true);
    ASSERT_TRUE(control->StartCollectionUpdates());
    QSignalSpy items(control, &XOPC::BatchItemUpdate);
    QSignalSpy all(control, &XOPC::BatchAllUpdates);

    advance(300);
    tick(1000);

    EXPECT_EQ(items.count() + all.count(), 0);
}

class XOPCStateWatch : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        addServer();
        // Each state-watch test starts with one server and the watch running; Period is the 5000
        // ms Time3 interval.
        ASSERT_TRUE(control->StartStateWatch());
    }
    static constexpr int Period = 5000;
};

TEST_F(XOPCStateWatch, RunsEveryFiveSeconds)
{
    EXPECT_TRUE(control->Timer()->Enabled());
    EXPECT_TRUE(control->Timer()->Time3Enabled());
    // The 5000 ms period is set on Time3 in seconds.
    EXPECT_FLOAT_EQ(control->Timer()->Time3Interval(), 5.0f);
}

TEST_F(XOPCStateWatch, AStateIsReportedOnceAtTheFirstCheckThatSeesIt)
{
    struct Case {
        int32_t state;
        const char* text;  // nullptr: nothing is said
    };
    // State 1 gives no message and each other state its own text. Two periods per case show that a
    // state is reported once and a repeated check stays silent; going back to 1 after 6 says
    // nothing.
    const Case cases[] = {
        {1, nullptr},
        {2, "OPC SERVER FAILED - CHECK WITH OPC SERVER VENDOR"},
        {3, "OPC SERVER RUNNING, NO CONFIG INFO"},
        {4, "OPC SERVER SUSPENDED, OUT OF SERVICE"},
        {5, "OPC SERVER IN TEST MODE, OUTPUTS DISABLED"},
        {6, "OPC SERVER DISCONNECTED"},
        {1, nullptr},
    };
    for (const Case& c : cases) {
        demo().setServerState(c.state);
        // The spy is made per case, so each case counts only its own messages.
        QSignalSpy errors(control, &XOPC::OPCError);
        tick(Period);
        tick(Period);
        const QStringList expected = c.text ? QStringList{c.text} : QStringList{};
        EXPECT_EQ(firstArguments(errors), expected) << c.state;
    }
}

TEST_F(XOPCStateWatch, AnUnreadableStateIsReported)
{
    // Making the ServerState read fail yields a report on the first check.
    demo().faults().fail("ServerState", errors::E_FAIL_);
    QSignalSpy errors(control, &XOPC::OPCError);

    tick(Period);

    EXPECT_TRUE(firstArguments(errors).contains("Failed to obtain OPC Server State"));
}

TEST_F(XOPCStateWatch, WaitingReportLinesMoveIntoTheLogInOrderOnce)
{
    // A check moves lines queued in the shared PendingMessages into the log in queued order; the
    // second check adds no copy.
    PendingMessages::Append("first");
    PendingMessages::Append("second");
    PendingMessages::Append("third");

    tick(Period);
    tick(Period);

    const QStringList log = control->LogLines();
    EXPECT_EQ(log.mid(log.size() - 3), QStringList({"first", "second", "third"}));
    EXPECT_EQ(log.count("first"), 1);
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(XOPCStateWatch, WithTheLogHiddenWaitingLinesAreDropped)
{
    // With the log hidden a check discards waiting lines, so showing the log again later does not
    // bring them back.
    control->setShowLog(false);
    PendingMessages::Append("unseen");

    tick(Period);
    control->setShowLog(true);
    tick(Period);

    EXPECT_FALSE(control->LogLines().contains("unseen"));
    EXPECT_EQ(PendingMessages::Count(), 0u);
}

TEST_F(XOPCStateWatch, WithoutASelectedServerLinesWait)
{
    // The watch is started again after DisconnectAll; with no server selected a check leaves the
    // queued line waiting, count 1, and out of the log.
    control->DisconnectAll();
    ASSERT_TRUE(control->StartStateWatch());
    PendingMessages::Append("waiting");

    tick(Period);

    EXPECT_FALSE(control->LogLines().contains("waiting"));
    EXPECT_EQ(PendingMessages::Count(), 1u);
}

}  // namespace
}  // namespace tagwell::test
