// The lines the explorer writes for the control's events.
#include "ExplorerFixture.h"

#include <QListWidget>
#include <QSignalSpy>

#include "controls/xopc/XOPCItemListModel.h"
#include "core/MCollector.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "platform/OleDate.h"
#include "platform/PointerService.h"

namespace tagwell::test {
namespace {

// Item id used for the batches the tests emit themselves.
constexpr const char* Ramp1 = "SimulatePLC.PHASED.Ramp1";

class ExplorerEventLines : public ExplorerFixture {
protected:
    // The demonstration configuration, the list emptied.
    void loadDemo()
    {
        // The list is emptied after loading, so only lines from the event under test remain.
        trigger("mnuLoadDefault");
        form->updates()->clear();
    }

    // Every item of the demonstration's first group, logged for collection.
    void logFirstGroup()
    {
        // The first server and its first group, in collection order; every item of that group is
        // set to logged.
        auto& server = collector().Servers().begin()->value;
        auto& group = server->GetOPCServerGroupCollection().begin()->value;
        for (const auto& item : group->GetOPCGroupItemsCollection())
            item.value->SetItemLogged(true);
    }

    void addLines(const QStringList& lines) { form->updates()->addItems(lines); }
};

TEST_F(ExplorerEventLines, CollectedItemUpdatesReplaceTheListWithTheirValues)
{
    loadDemo();
    logFirstGroup();
    // Item collect mode and the collection-updates command are set before the spy starts, so each
    // batch it records follows them.
    control().setCollectMode(cmItem);
    trigger("mnuCollectionUpdates");
    QSignalSpy batches(&control(), &XOPC::BatchItemUpdate);
    // A line added beforehand shows that a batch replaces the list instead of adding to it.
    addLines({"older line"});

    advance(600);
    tick(1000);

    ASSERT_GE(batches.count(), 1);
    // A batch's arguments are, in order: item id, count, values, timestamps and qualities.
    const QList<QVariant> last = batches.last();
    const qint32 count = last[1].toInt();
    const auto values = last[2].value<OleArray<Variant>>();
    const auto stamps = last[3].value<OleArray<double>>();
    const auto qualities = last[4].value<OleArray<qint32>>();
    ASSERT_GT(count, 1);

    const QStringList lines = form->UpdateLines();
    // Two heading lines, then three lines for each update; a count of 4 gives 14 lines.
    ASSERT_EQ(lines.size(), 2 + 3 * count);
    EXPECT_EQ(lines[0], "ItemID = " + last[0].toString());
    EXPECT_EQ(lines[1], "Count = " + QString::number(count));
    // The arrays are read from index 1 up to count, the same numbers the lines show.
    for (qint32 i = 1; i <= count; ++i) {
        const int first = 2 + 3 * (i - 1);
        EXPECT_EQ(lines[first], QStringLiteral("Value(%1) = %2").arg(i).arg(QString::fromStdString(values[i].toString())));
        EXPECT_EQ(lines[first + 1], QStringLiteral("Timestamp(%1) = %2").arg(i).arg(QString::fromStdString(OleDate::toText(stamps[i]))));
        EXPECT_EQ(lines[first + 2], QStringLiteral("Quality(%1) = %2").arg(i).arg(qualities[i]));
    }
    // The pointer is back to Default at the end, having shown the hourglass while the batch was
    // listed.
    EXPECT_EQ(pointer.shape, pointer::Default);
    EXPECT_NE(std::find(pointer.changes.begin(), pointer.changes.end(), int(pointer::Hourglass)),
              pointer.changes.end());
}

TEST_F(ExplorerEventLines, AnItemBatchOfNoUpdatesLeavesExactlyTwoLines)
{
    addLines({"one", "two", "three"});

    // A batch with a count of 0 still replaces three lines with its two heading lines.
    emit control().BatchItemUpdate(Ramp1, 0, {}, {}, {});

    EXPECT_EQ(form->UpdateLines(), QStringList({QString("ItemID = ") + Ramp1, "Count = 0"}));
}

struct ValueCase {
    const char* name;
    Variant value;
    const char* line;  // nullptr: no Value line
};

class ExplorerBatchValues : public ExplorerEventLines,
                            public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ExplorerBatchValues, ShowEachValueOrSkipIt)
{
    const ValueCase& c = GetParam();
    // A fixed time and a quality of 192 make every line except the value line predictable.
    const double stamp = OleDate::fromCivil({2024, 5, 17, 8, 30, 15, 0});

    emit control().BatchItemUpdate(Ramp1, 1, OleArray<Variant>(1, {c.value}),
                                   OleArray<double>(1, {stamp}), OleArray<qint32>(1, {192}));

    QStringList expected{QString("ItemID = ") + Ramp1, "Count = 1"};
    if (c.line)
        expected << c.line;
    expected << "Timestamp(1) = 2024-05-17 08:30:15" << "Quality(1) = 192";
    EXPECT_EQ(form->UpdateLines(), expected);
}

// Arrays are printed with ", " after every element, the last one included, so {4, 5, 6} gives "4,
// 5, 6, "; a null value gets no Value line.
INSTANTIATE_TEST_SUITE_P(
    Values, ExplorerBatchValues,
    ::testing::Values(
        ValueCase{"Number", Variant(12.5), "Value(1) = 12.5"},
        ValueCase{"Boolean", Variant(true), "Value(1) = True"},
        ValueCase{"ArrayFromZero",
                  Variant::array(vtI4, {Variant(int32_t(4)), Variant(int32_t(5)), Variant(int32_t(6))}, 0),
                  "Value(1) = 4, 5, 6, "},
        ValueCase{"ArrayOfOne", Variant::array(vtR8, {Variant(1.5)}, 0), "Value(1) = 1.5, "},
        ValueCase{"Null", Variant::null(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplorerEventLines, AllItemBatchesAddOneLineUnlessEmpty)
{
    addLines({"kept"});
    pointer.setPointer(pointer::Cross);

    // A count of 0 adds nothing; a count of 3 adds one line stamped with the clock's current date,
    // and the pointer returns to Cross, the shape it had before.
    emit control().BatchAllUpdates(0, {}, {}, {}, {}, {});
    EXPECT_EQ(form->UpdateLines(), QStringList({"kept"}));

    emit control().BatchAllUpdates(3, {}, {}, {}, {}, {});
    EXPECT_EQ(form->UpdateLines(),
              QStringList({"kept", "3 updates received, " +
                                       QString::fromStdString(OleDate::toText(clock.currentDate()))}));
    EXPECT_EQ(pointer.shape, pointer::Cross);
    EXPECT_NE(std::find(pointer.changes.begin(), pointer.changes.end(), int(pointer::Hourglass)),
              pointer.changes.end());
}

TEST_F(ExplorerEventLines, ErrorsOfTheControlAreListed)
{
    loadDemo();
    QSignalSpy errors(&control(), &XOPC::OPCError);
    const qint16 server = 0;

    // Adding an item the server does not know makes the control emit OPCError; each error appears
    // as a line, at the top, in the order the spy recorded them.
    control().AddNewItem(server, collector().SelectedOPCGroup->GetGroupKey().c_str(),
                         "No.Such.Item", 0, true);

    ASSERT_GE(errors.count(), 1);
    QStringList expected;
    for (const QList<QVariant>& error : errors)
        expected << "OPC Error: " + error[0].toString();
    EXPECT_EQ(form->UpdateLines().mid(0, expected.size()), expected);
}

TEST_F(ExplorerEventLines, AShutDownServerIsListedAndConnectedAgain)
{
    loadDemo();

    // One simulated millisecond lets the posted shutdown handling run.
    demo().shutdown("Maintenance");
    advance(1);

    const QStringList lines = form->UpdateLines();
    ASSERT_GE(lines.size(), 2);
    // Note the two blanks after "serverkey =" in the expected text; the server comes back under
    // the new key "Server 1", and there is still only one server.
    EXPECT_EQ(lines[0], "OPC Server Shutdown, serverkey =  Server 0, Reason = Maintenance");
    EXPECT_EQ(lines[1], "Server Added: Server 1, ICONICS.Simulator.1");
    ASSERT_EQ(collector().Servers().count(), 1u);
    EXPECT_EQ(collector().Servers().begin()->key, "Server 1");
    EXPECT_GT(demo().connectionCount(), 0);
}

TEST_F(ExplorerEventLines, ConnectionStatesAreListed)
{
    loadDemo();
    control().setAutoReconnect(true);

    demo().dropConnections("Cable pulled");
    // With automatic reconnection on, a dropped connection gives one "lost" line with its reason
    // and exactly one "reconnected" line; the reconnect reason varies, so it is matched by prefix
    // and by its " items rebuilt" ending.
    advance(1000);  // past the first wait, whatever its spread

    const QStringList lines = form->UpdateLines();
    EXPECT_TRUE(lines.contains("Connection, server = 0, state = lost, Reason = Cable pulled"))
        << lines.join('\n').toStdString();
    const QStringList rebuilt = lines.filter("Connection, server = 0, state = reconnected, Reason = ");
    ASSERT_EQ(rebuilt.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(rebuilt[0].endsWith(" items rebuilt")) << rebuilt[0].toStdString();
    EXPECT_EQ(collector().Servers().count(), 1u);
}

}  // namespace
}  // namespace tagwell::test
