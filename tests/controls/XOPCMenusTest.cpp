// The three context menus of the data control: which entries each offers
// for the node or row under the pointer, when they open at all, and the
// commands behind the entries that need no dialog.

#include "XOPCFixture.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCTreeView.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"

namespace tagwell::test {
namespace {

// A menu that opened: its name and the captions of the entries offered
// (shown and enabled), in order.
struct OpenedMenu {
    QString name;
    QStringList offered;
};

// Replaces how the control shows menus, so that a right click records the menu instead of running
// it, and can optionally trigger one entry by its object name.
class XOPCMenus : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        // The runner stands in for showing the menu, so no menu waits for user input; every menu
        // the control asks to show lands in `menus`.
        XOPCCommands::setMenuRunner([this](QMenu& menu, const QPoint&) {
            OpenedMenu opened{menu.objectName(), {}};
            for (QAction* entry : menu.actions()) {
                // Separators, hidden entries and disabled entries are skipped, so `offered` holds
                // only what a user could click, in menu order.
                if (!entry->isSeparator() && entry->isVisible() && entry->isEnabled())
                    opened.offered << entry->text();
            }
            menus.push_back(opened);
            // With `choose` empty, the menu is only recorded.
            if (!choose.isEmpty()) {
                QAction* entry = menu.findChild<QAction*>(choose);
                // `findChild` only finds actions whose QObject parent is the menu, so the menu's
                // action list is also searched by object name.
                if (!entry) {
                    for (QAction* a : menu.actions())
                        if (a->objectName() == choose)
                            entry = a;
                }
                // These ASSERTs fail the test but only return from the lambda, so the command is
                // not triggered when the entry is missing, hidden or disabled.
                ASSERT_NE(entry, nullptr) << choose.toStdString();
                ASSERT_TRUE(entry->isVisible() && entry->isEnabled()) << choose.toStdString();
                // The command runs synchronously inside the runner, before the right click that
                // opened the menu returns.
                entry->trigger();
            }
        });
        serverId = addServer();
        // Read from the selected server right after `addServer`, so this relies on that call
        // leaving the new server selected.
        serverKey = QString::fromStdString(collector().SelectedOPCServer->GetOPCServerKey());
        groupKey = addGroup(serverId);
    }
    void TearDown() override
    {
        // The runner captures `this`, so it is reset before the fixture tears the control down.
        XOPCCommands::setMenuRunner({});
        XOPCFixture::TearDown();
    }

    XOPCTreeView& tree() { return *control->findChild<XOPCTreeView*>("tvTreeView"); }
    XOPCItemListView& listView() { return *control->findChild<XOPCItemListView*>("lvListView"); }
    QListWidget& log() { return *control->findChild<QListWidget*>("lstInfo"); }

    // Releases the right button over a node (empty key: below the last node).
    void rightClickTree(const QString& key)
    {
        // Default point: the horizontal middle, two pixels above the viewport's bottom edge, which
        // is below the last node while the tree is short.
        QPoint at(tree().viewport()->width() / 2, tree().viewport()->height() - 2);
        if (!key.isEmpty()) {
            QTreeWidgetItem* node = tree().Node(key);
            ASSERT_NE(node, nullptr) << key.toStdString();
            at = tree().visualItemRect(node).center();
        }
        // `mouseClick` sends a press and a release; the menu is expected to open from this one
        // click.
        QTest::mouseClick(tree().viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
    // Releases the right button over a list row (-1: below the last row).
    void rightClickList(int row)
    {
        QPoint at(listView().viewport()->width() / 2, listView().viewport()->height() - 2);
        // The centre of column 0 of the row, found through the view's visual rect for the model
        // index.
        if (row >= 0)
            at = listView().visualRect(list().index(row, 0)).center();
        QTest::mouseClick(listView().viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
    void rightClickLog()
    {
        // A mouse-reason request at (5, 5), given as both the local and the global position.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QCoreApplication::sendEvent(log().viewport(), &request);
    }
    int rowOf(const QString& itemId)
    {
        // Cells are compared after trimming because the first column carries leading spaces before
        // the item ID.
        for (int row = 0; row < list().rowCount(); ++row)
            if (list().Cell(row, 0).trimmed() == itemId)
                return row;
        // -1 when no row shows the item, which `rightClickList` treats as below the last row.
        return -1;
    }
    // Looks up the fixture's group on whichever server is selected, so the result depends on the
    // current selection.
    std::shared_ptr<cOPCGroup> group() { return collector().GroupOf(collector().SelectedOPCServer, groupKey.toStdString()); }

    std::vector<OpenedMenu> menus;
    QString choose;  // the entry to trigger when a menu opens, by name
    // -1 until SetUp adds the server.
    qint16 serverId = -1;
    QString serverKey;
    QString groupKey;
};

// ---- Which entries each menu offers ------------------------------------------------

struct TreeCase {
    const char* name;
    const char* node;  // "", "root", "server", "group"
    QStringList offered;
};

class XOPCTreeMenu : public XOPCMenus, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(XOPCTreeMenu, OffersTheEntriesOfTheNodeUnderThePointer)
{
    const QString node = GetParam().node;
    // Maps the case's node kind to a tree key; any other kind gives an empty key, which clicks the
    // empty space.
    const QString key = node == "server" ? serverKey
                        : node == "group" ? groupKey
                        : node == "root"  ? XOPCTreeView::KeyOf(tree().topLevelItem(0))
                                          : QString();
    rightClickTree(key);

    // Exactly one menu per right click: the tree click opens nothing else.
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].name, "TreeViewContext");
    EXPECT_EQ(menus[0].offered, GetParam().offered);
}

// The last argument names each instance after its case, e.g. `Nodes/XOPCTreeMenu.Server/0`.
INSTANTIATE_TEST_SUITE_P(
    Nodes, XOPCTreeMenu,
    ::testing::Values(TreeCase{"EmptySpace", "", {"Add &Server..."}},
                      TreeCase{"Root", "root", {"Add &Server..."}},
                      TreeCase{"Server", "server", {"Add &Group...", "&Properties...", "Disconnect"}},
                      TreeCase{"Group", "group", {"New &Item(s)...", "&Properties...", "Remove Group"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XOPCMenus, ListMenuOffersTheItemEntriesOnlyOverARowAndTheStateEntryThatChangesIt)
{
    addItem(serverId, groupKey, Ramp1);
    const QString inactive = addItem(serverId, groupKey, Ramp2);
    // The second item is deactivated before the group is shown, so its row offers "Set &Active"
    // instead of "Set I&nactive".
    collector().ItemOfKey(*group(), inactive.toStdString())->SetItemActiveState(false);
    // The right click on the group both selects it, filling the list, and opens a tree menu;
    // `menus.clear()` discards that menu.
    rightClickTree(groupKey);
    menus.clear();

    struct {
        const char* name;
        int row;
        QStringList offered;
    } const cases[] = {
        {"below the rows", -1, {"New &Item(s)..."}},
        {"active item", rowOf(Ramp1),
         {"New &Item(s)...", "&Remove Item", "Set I&nactive", "&Properties...", "&Write Value...",
          "View & Plot..."}},
        {"inactive item", rowOf(Ramp2),
         {"New &Item(s)...", "&Remove Item", "Set &Active", "&Properties...", "&Write Value...",
          "View & Plot..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menus.clear();
        // A left click selects the row first; the right click over it is then expected to make it
        // the selected item.
        if (c.row >= 0)
            QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier,
                              listView().visualRect(list().index(c.row, 0)).center());
        rightClickList(c.row);
        ASSERT_EQ(menus.size(), 1u);
        EXPECT_EQ(menus[0].name, "ListViewContext");
        EXPECT_EQ(menus[0].offered, c.offered);
        if (c.row >= 0) {
            EXPECT_EQ(QString::fromStdString(collector().SelectedOPCItem->GetItemID()),
                      list().Cell(c.row, 0).trimmed());
        }
    }
}

// Two cases in which the list menu does not open: a server node is chosen, and a modal dialog is
// open.
TEST_F(XOPCMenus, ListMenuStaysClosedWhileADialogIsOpenOrAServerIsSelected)
{
    addItem(serverId, groupKey, Ramp1);
    rightClickTree(serverKey);
    menus.clear();
    rightClickList(-1);
    // The right click below the rows must open nothing while the server node is selected.
    EXPECT_TRUE(menus.empty()) << "server node selected";

    rightClickTree(groupKey);
    ASSERT_TRUE(control->OpenItemPlot());  // a modal dialog: the tree is disabled
    menus.clear();
    // Row 0 still shows the group's item, so only the open dialog keeps the menu closed.
    rightClickList(0);
    EXPECT_TRUE(menus.empty()) << "dialog open";
}

TEST_F(XOPCMenus, WithoutAllowEditOnlyTheLogMenuOpensButTheClickStillSelects)
{
    addItem(serverId, groupKey, Ramp1);
    // The server is chosen first, so the later group click is a real change of selection.
    rightClickTree(serverKey);
    control->setAllowEdit(false);
    menus.clear();

    rightClickTree(groupKey);
    EXPECT_EQ(list().rowCount(), 1) << "the group's items are shown";
    // Neither this list click nor the group click opens a menu; only the log's request does.
    rightClickList(0);
    rightClickLog();

    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].name, "lstInfoContext");
    EXPECT_EQ(menus[0].offered, QStringList({"&Clear", "&Hide"}));
}

TEST_F(XOPCMenus, TheMenuKeyOpensTheMenuOfTheSelectedNodeAndRow)
{
    addItem(serverId, groupKey, Ramp1);
    rightClickTree(groupKey);
    QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier,
                      listView().visualRect(list().index(0, 0)).center());
    menus.clear();

    // A keyboard-reason request at (1, 1) to each view's viewport; the menu follows the selected
    // node and row, not that point.
    for (QWidget* view : {static_cast<QWidget*>(&tree()), static_cast<QWidget*>(&listView())}) {
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
        QCoreApplication::sendEvent(static_cast<QAbstractScrollArea*>(view)->viewport(), &request);
    }

    ASSERT_EQ(menus.size(), 2u);
    // The tree menu comes first and offers the group entries, because the group is the selected
    // node.
    EXPECT_EQ(menus[0].offered, QStringList({"New &Item(s)...", "&Properties...", "Remove Group"}));
    EXPECT_EQ(menus[1].name, "ListViewContext");
    EXPECT_TRUE(menus[1].offered.contains("&Write Value..."));
}

// ---- Commands without dialogs ------------------------------------------------------

TEST_F(XOPCMenus, RemoveGroupKeepsTheTotalItemCountAndRemoveItemLowersIt)
{
    // Five items in the first group plus one in "Group B" make 6 in all.
    for (const char* id : {Ramp1, Ramp2, Ramp3, BoolIn1, StaticDouble})
        addItem(serverId, groupKey, id);
    const QString second = addGroup(serverId, "Group B");
    addItem(serverId, second, Ramp1);
    ASSERT_EQ(collector().GlobalItemCount, 6);

    rightClickTree(second);
    QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier,
                      listView().visualRect(list().index(0, 0)).center());
    // Removing "Group B"'s only item: 6 - 1 = 5, and its list is left empty.
    choose = "mnuListViewDelete";
    rightClickList(0);
    EXPECT_EQ(collector().GlobalItemCount, 5);
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(control->Title(), "Total Item Count = 5, Member(s) of Group 'Group B':");

    // The same entry name removes a group; the 5 items of the first group are still counted
    // afterwards, so the total stays 5.
    choose = "mnuTreeViewDelete";
    rightClickTree(groupKey);
    EXPECT_EQ(tree().Node(groupKey), nullptr);
    EXPECT_EQ(collector().SelectedOPCGroup, nullptr);
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(collector().GlobalItemCount, 5);
    EXPECT_EQ(control->Title(), "Total Item Count = 5, Item List: No Group Selected");
}

TEST_F(XOPCMenus, DisconnectRemovesTheGroupNodesThenTheServerWithoutAShutdownEvent)
{
    addItem(serverId, groupKey, Ramp1);
    const QString second = addGroup(serverId, "Group B");
    QSignalSpy shutdowns(control, &XOPC::ServerShutdown);
    // A copy of the pointer keeps the server alive after it leaves the collector, so its group
    // collection can be checked.
    std::shared_ptr<cOPCServer> server = collector().SelectedOPCServer;

    // On a server node, the entry with this name is the "Disconnect" entry.
    choose = "mnuTreeViewDelete";
    rightClickTree(serverKey);

    EXPECT_EQ(tree().Node(groupKey), nullptr);
    EXPECT_EQ(tree().Node(second), nullptr);
    EXPECT_EQ(tree().Node(serverKey), nullptr);
    EXPECT_EQ(collector().SelectedOPCServer, nullptr);
    EXPECT_TRUE(collector().Servers().empty());
    EXPECT_TRUE(server->GetOPCServerGroupCollection().empty());
    EXPECT_EQ(shutdowns.count(), 0);
    // The one item added is still counted after the server and its groups are gone.
    EXPECT_EQ(collector().GlobalItemCount, 1);
}

TEST_F(XOPCMenus, SetActiveAndInactiveChangeTheItemUnderThePointer)
{
    addItem(serverId, groupKey, Ramp1);
    rightClickTree(groupKey);
    QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier,
                      listView().visualRect(list().index(0, 0)).center());

    // Set I&nactive and Set &Active are both expected to be offered over the same row, the first
    // while it is active and the second after it was set inactive, since the runner asserts the
    // chosen entry is visible and enabled.
    choose = "mnuListViewSetInactive";
    rightClickList(0);
    EXPECT_FALSE(collector().SelectedOPCItem->GetItemActiveState());
    choose = "mnuListViewSetActive";
    rightClickList(0);
    EXPECT_TRUE(collector().SelectedOPCItem->GetItemActiveState());
}

TEST_F(XOPCMenus, ClearStartsANewLogSessionAndHideTogglesTheLogEachTime)
{
    QSignalSpy information(control, &XOPC::Information);

    choose = "mnuClearlstInfo";
    rightClickLog();
    // Clearing leaves exactly one line, the start of a new session.
    ASSERT_EQ(log().count(), 1);
    EXPECT_EQ(log().item(0)->text(), "New log session commenced...");

    choose = "mnulstInfoHide";
    // The state is captured first, so the test holds whichever way the log starts; two Hides
    // return to it.
    const bool shown = control->ShowLog();
    rightClickLog();
    EXPECT_EQ(control->ShowLog(), !shown);
    rightClickLog();
    EXPECT_EQ(control->ShowLog(), shown);
    // One Information signal per command: the clear, then each of the two toggles.
    EXPECT_EQ(firstArguments(information),
              QStringList({"New log session commenced", "Information Log Shown or Hidden",
                           "Information Log Shown or Hidden"}));
}

TEST_F(XOPCMenus, RowCheckBoxSetsTheItemsLoggedFlagWithoutAllowEdit)
{
    addItem(serverId, groupKey, Ramp1);
    rightClickTree(groupKey);
    // Editing is turned off after the group is shown, so the row exists while the check box is
    // set.
    control->setAllowEdit(false);
    std::shared_ptr<cOPCItem> item = collector().ItemOfKey(*group(), list().RowKey(0).toStdString());
    ASSERT_NE(item, nullptr);
    const bool logged = item->GetItemLogged();

    // The check box is set to the opposite of the item's current flag, so the change is seen
    // whatever it starts as.
    list().setData(list().index(0, 0), logged ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);

    EXPECT_EQ(item->GetItemLogged(), !logged);
    // Changing the check box also makes that row's item the selected one.
    EXPECT_EQ(collector().SelectedOPCItem, item);
}

}  // namespace
}  // namespace tagwell::test
