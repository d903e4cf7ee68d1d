// The commands of the data control's menus that open dialogs: which dialog
// each entry opens with the tree disabled, what the control does with the
// dialog's events, and that a dialog is released only after it closed.

#include "XOPCFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCTreeView.h"
#include "automation/sim/SimTag.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "dialogs/frmAddOPCGroup.h"
#include "dialogs/frmAddOPCItem.h"
#include "dialogs/frmOPCGroupProperties.h"
#include "dialogs/frmOPCItemProperties.h"
#include "dialogs/frmOPCServerProperties.h"
#include "dialogs/frmWriteOPCItem.h"

namespace tagwell::test {
namespace {

// Drives the control's context menus through a replacement menu runner instead of showing real
// menus. Each test stores an entry's object name in choose and right-clicks a tree node or list
// row, and the runner triggers the matching action. The dialog that opens is taken from the
// fixture's dialog record, then driven through its named child widgets, slots or signals, and
// closed. expectReleased checks that the dialog outlives the signal that closed it and is
// destroyed only once posted deferred deletions run. SetUp gives every test one server, one group
// and one StaticDouble item.
class XOPCCommandsTest : public XOPCFixture {
protected:
    void SetUp() override
    {
        // The fixture's own setup runs before the runner is installed and before the server, group
        // and item are added.
        XOPCFixture::SetUp();
        // The entry to choose is triggered when its menu opens.
        XOPCCommands::setMenuRunner([this](QMenu& menu, const QPoint&) {
            // Only an action whose object name matches and that is both visible and enabled
            // counts, so a hidden or disabled entry makes the test fail. The first match wins.
            // choose is cleared before triggering, so a later menu cannot reuse the same name.
            for (QAction* entry : menu.actions())
                if (entry->objectName() == choose && entry->isVisible() && entry->isEnabled()) {
                    choose.clear();
                    entry->trigger();
                    return;
                }
            // No matching entry records a failure naming the wanted entry. Nothing is triggered.
            ADD_FAILURE() << "not offered: " << choose.toStdString();
        });
        serverId = addServer();
        // The key is read from the collector's selected server once addServer has run.
        serverKey = QString::fromStdString(collector().SelectedOPCServer->GetOPCServerKey());
        groupKey = addGroup(serverId);
        itemKey = addItem(serverId, groupKey, StaticDouble);
    }

    // Both views are found by object name on every call, and the result is dereferenced without a
    // check.
    XOPCTreeView& tree() { return *control->findChild<XOPCTreeView*>("tvTreeView"); }
    XOPCItemListView& listView() { return *control->findChild<XOPCItemListView*>("lvListView"); }
    std::shared_ptr<cOPCGroup> group()
    {
        // Resolved again on each call from the selected server and groupKey, so assertions see the
        // group's state after a dialog changed it.
        return collector().GroupOf(collector().SelectedOPCServer, groupKey.toStdString());
    }
    std::shared_ptr<cOPCItem> item() { return collector().ItemOfKey(*group(), itemKey.toStdString()); }

    // Chooses an entry of the tree menu on a node, or of the list menu on
    // the first row.
    void fromTree(const QString& key, const char* entry)
    {
        choose = entry;
        // The click is aimed at the centre of the node's visual rectangle, so that node must be
        // visible in the tree.
        QTest::mouseClick(tree().viewport(), Qt::RightButton, Qt::NoModifier,
                          tree().visualItemRect(tree().Node(key)).center());
    }
    void fromList(const char* entry)
    {
        // Three clicks in order: a right-click on the group node with no entry named, a left-click
        // that selects the list's first row, then the right-click whose menu offers the entry.
        fromTree(groupKey, nullptr);
        const QPoint row = listView().visualRect(list().index(0, 0)).center();
        QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier, row);
        choose = entry;
        QTest::mouseClick(listView().viewport(), Qt::RightButton, Qt::NoModifier, row);
    }
    template <class D>
    D& opened()
    {
        // The most recent dialog is cast to the expected class. A different class records a
        // failure.
        D* dialog = qobject_cast<D*>(dialogs.last());
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // The dialog that closed is gone once deferred deletions ran, and the
    // tree is enabled again.
    void expectReleased(QPointer<QDialog> dialog)
    {
        // The pointer must still be live here, which shows the dialog was not destroyed inside the
        // signal that closed it. Sending DeferredDelete events for all receivers should then null
        // it.
        EXPECT_FALSE(dialog.isNull()) << "not deleted inside its own signal";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
        EXPECT_TRUE(tree().isEnabled());
    }

    // Object name of the entry the runner triggers next. It is emptied once used.
    QString choose;
    qint16 serverId = -1;
    QString serverKey, groupKey, itemKey;
};

TEST_F(XOPCCommandsTest, EachDialogEntryOpensItsDialogWithTheTreeDisabledAndReleasesItWhenItCloses)
{
    struct {
        // Chooses the node that is right-clicked: the server node, the group node, or the list's
        // first row.
        const char* menu;  // "tree:server", "tree:group", "list"
        const char* entry;
        const char* dialog;
        QString title;
    } const cases[] = {
        {"tree:server", "mnuTreeViewNewGroup", "frmAddOPCGroup", "New OPC Group"},
        {"tree:server", "mnuTreeViewProperties", "frmOPCServerProperties", "OPC Server Properties"},
        {"tree:group", "mnuTreeViewNewItem", "frmAddOPCItem", "OPC Browser and Item Entry"},
        {"tree:group", "mnuTreeViewProperties", "frmOPCGroupProperties", "Properties of OPC Group 'Group A'"},
        {"list", "mnuListViewNewItem", "frmAddOPCItem", "OPC Browser and Item Entry"},
        {"list", "mnuListViewItemProperties", "frmOPCItemProperties", "Item Properties"},
        {"list", "mnuListViewWriteValue", "frmWriteOPCItem", "OPC Write Item"},
        {"list", "mnuListViewPlot", "frmOPCItemPlot", QString("Real Time Plot of ") + StaticDouble},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // The record is cleared for each case, so exactly one dialog must open per entry. Escape
        // then closes it before the next case.
        dialogs.opened.clear();
        const QString menu = c.menu;
        if (menu == "list")
            fromList(c.entry);
        else
            fromTree(menu == "tree:server" ? serverKey : groupKey, c.entry);

        ASSERT_EQ(dialogs.opened.size(), 1u);
        EXPECT_EQ(dialogs.opened[0].objectName, c.dialog);
        EXPECT_EQ(dialogs.opened[0].windowTitle, c.title);
        EXPECT_FALSE(tree().isEnabled());
        QPointer<QDialog> dialog = dialogs.last();
        QTest::keyClick(dialog, Qt::Key_Escape);
        expectReleased(dialog);
    }
}

TEST_F(XOPCCommandsTest, AddServerConnectsTheChosenServer)
{
    choose = "mnuTreeViewNewServer";
    // The right-click lands at the viewport's horizontal middle, two pixels above its bottom edge,
    // rather than on the centre of a node.
    QTest::mouseClick(tree().viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint(tree().viewport()->width() / 2, tree().viewport()->height() - 2));
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmSelectOPCServer");
    QPointer<QDialog> dialog = dialogs.last();
    QSignalSpy added(control, &XOPC::ServerAdded);

    // ConnectServer is called by name through the meta-object system, so it must stay invokable
    // with two QString arguments.
    QMetaObject::invokeMethod(dialog, "ConnectServer", Q_ARG(QString, DemoProgId), Q_ARG(QString, ""));

    EXPECT_EQ(added.count(), 1);
    // Two servers: the one from SetUp plus the one just connected.
    EXPECT_EQ(collector().Servers().count(), 2u);
    expectReleased(dialog);
}

TEST_F(XOPCCommandsTest, AddGroupAddsTheGroupToTheSelectedServerWithTheRateTyped)
{
    fromTree(serverKey, "mnuTreeViewNewGroup");
    auto& dialog = opened<frmAddOPCGroup>();
    dialog.findChild<QLineEdit*>("GroupName")->setText("Tanks");
    dialog.findChild<QLineEdit*>("UpdateRate")->setText("750");
    QSignalSpy added(control, &XOPC::GroupAdded);

    dialog.findChild<QPushButton*>("AddGroup")->click();

    ASSERT_EQ(added.count(), 1);
    std::shared_ptr<cOPCGroup> tanks;
    // The new group is found by name among the selected server's groups, which also checks it
    // joined that server.
    for (auto& entry : collector().SelectedOPCServer->GetOPCServerGroupCollection())
        if (entry.value->GetGroupName() == "Tanks")
            tanks = entry.value;
    ASSERT_NE(tanks, nullptr);
    int32_t rate = 0;
    ASSERT_TRUE(tanks->GetGroupUpdateRate(rate));
    EXPECT_EQ(rate, 750);
    // The AddGroup click alone must have closed the dialog, since nothing else closes it here.
    expectReleased(&dialog);
}

TEST_F(XOPCCommandsTest, ItemsAddedFromTheItemDialogStartWithTheNewItemTextsAndAreNotLogged)
{
    fromTree(groupKey, "mnuTreeViewNewItem");
    auto& dialog = opened<frmAddOPCItem>();
    QSignalSpy added(control, &XOPC::ItemAdded);

    for (const char* id : {Ramp1, Ramp2, BoolIn1})
        emit dialog.AddItem(id, 0, true, true);

    EXPECT_EQ(added.count(), 3) << "each while the dialog is open";
    // Four items: the StaticDouble item from SetUp plus the three just added.
    EXPECT_EQ(collector().GlobalItemCount, 4);
    for (auto& entry : group()->GetOPCGroupItemsCollection()) {
        const cOPCItem& added = *entry.value;
        // The item from SetUp is skipped because it was not added through the dialog.
        if (added.GetItemID() == StaticDouble)
            continue;
        EXPECT_EQ(added.GetItemAlias(), "New Item");
        EXPECT_EQ(added.GetItemCustomTag1(), "New Tag1");
        EXPECT_EQ(added.GetItemCustomTag2(), "New Tag2");
        EXPECT_FALSE(added.GetItemLogged());
    }
    QPointer<QDialog> closing = &dialog;
    dialog.reject();
    // The list is checked right after reject, before the deferred deletion runs.
    EXPECT_EQ(list().rowCount(), 4) << "the list is rebuilt";
    expectReleased(closing);
}

TEST_F(XOPCCommandsTest, GroupPropertiesApplyEachChangeToTheGroupAtOnce)
{
    fromTree(groupKey, "mnuTreeViewProperties");
    auto& dialog = opened<frmOPCGroupProperties>();
    // The rate field starts from the group's current rate of 100.
    ASSERT_EQ(dialog.findChild<QLineEdit*>("txtUpdateRate")->text(), "100");

    dialog.findChild<QLineEdit*>("txtUpdateRate")->setText("1500");
    dialog.findChild<QCheckBox*>("chkActiveState")->setChecked(false);
    dialog.findChild<QPushButton*>("cmdApply")->click();

    int32_t rate = 0;
    bool active = true;
    ASSERT_TRUE(group()->GetGroupUpdateRate(rate));
    ASSERT_TRUE(group()->GetGroupActiveState(active));
    EXPECT_EQ(rate, 1500);
    EXPECT_FALSE(active);

    // "12x" is not a number. After Apply the group must still report 1500.
    dialog.findChild<QLineEdit*>("txtUpdateRate")->setText("12x");
    dialog.findChild<QPushButton*>("cmdApply")->click();
    ASSERT_TRUE(group()->GetGroupUpdateRate(rate));
    EXPECT_EQ(rate, 1500) << "a typing error does not reach the group";
}

TEST_F(XOPCCommandsTest, WriteValueWritesTheSelectedItemThroughItsGroup)
{
    // Each mode opens a fresh dialog from the list menu and closes it before the next.
    for (const bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "synchronous" : "asynchronous");
        fromList("mnuListViewWriteValue");
        auto& dialog = opened<frmWriteOPCItem>();
        if (synchronous)
            dialog.findChild<QCheckBox*>("chkSynchronous")->click();
        const double value = synchronous ? 42.5 : -7;
        dialog.findChild<QLineEdit*>("WriteValue")->setText(QString::number(value));

        dialog.findChild<QPushButton*>("cmdApply")->click();
        // The fixture is advanced by 500 before the demo tag is read, giving a write that was not
        // synchronous time to arrive.
        advance(500);

        // The demo server's tag must hold the typed value, one different value per mode.
        EXPECT_EQ(demo().tag(StaticDouble).valueAt(std::chrono::milliseconds(0)), Variant(value));
        QPointer<QDialog> closing = &dialog;
        dialog.findChild<QPushButton*>("cmdClose")->click();
        expectReleased(closing);
    }
}

TEST_F(XOPCCommandsTest, ItemPropertiesShowTheControlsTagCaptionsAndApplyTheTexts)
{
    control->setCustomTag1Caption("Location");
    control->setCustomTag2Caption("Owner");
    QSignalSpy edited(control, &XOPC::ItemTagsEdited);
    fromList("mnuListViewItemProperties");
    auto& dialog = opened<frmOPCItemProperties>();
    // Each caption appears with ": " appended.
    EXPECT_EQ(dialog.lblCustomTag(0)->text(), "Location: ");
    EXPECT_EQ(dialog.lblCustomTag(1)->text(), "Owner: ");

    dialog.findChild<QLineEdit*>("txtAlias")->setText("Boiler");
    dialog.findChild<QPushButton*>("cmdApply")->click();

    EXPECT_EQ(item()->GetItemAlias(), "Boiler");
    ASSERT_EQ(edited.count(), 1);
    // The signal's first argument carries the new alias.
    EXPECT_EQ(edited[0].value(0).toString(), "Boiler");
}

TEST_F(XOPCCommandsTest, ServerPropertiesLeaveTheControlsServerConnected)
{
    fromTree(serverKey, "mnuTreeViewProperties");
    auto& dialog = opened<frmOPCServerProperties>();
    EXPECT_EQ(dialog.Server(), collector().SelectedOPCServer);
    // CheckOffline is called on the dialog before it is dismissed. After Escape, the selected
    // server must still answer a state query.
    dialog.CheckOffline();
    QPointer<QDialog> closing = &dialog;

    QTest::keyClick(&dialog, Qt::Key_Escape);

    int32_t state = 0;
    EXPECT_TRUE(collector().SelectedOPCServer->GetServerState(state));
    expectReleased(closing);
}

TEST_F(XOPCCommandsTest, AboutOpensTheAboutBox)
{
    // The about box is opened by a direct call, not through a menu entry.
    control->About();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmAbout");
}

}  // namespace
}  // namespace tagwell::test
