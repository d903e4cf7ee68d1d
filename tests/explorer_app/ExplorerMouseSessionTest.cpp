// A first session in the explorer with the mouse alone, as a new user has
// it: a server, a group and items through the control's menus and dialogs,
// a value written, the plot opened and the group's rate changed.
#include "ExplorerFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "automation/sim/SimTag.h"
#include "controls/explorers/XOPCItemExplorer.h"
#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListModel.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCTreeView.h"
#include "dialogs/frmAddOPCItem.h"
#include "dialogs/frmOPCItemPlot.h"

namespace tagwell::test {
namespace {

// Drives the explorer with mouse clicks, with each context menu answered by the runner installed
// in SetUp instead of being shown.
class ExplorerMouseSession : public ExplorerFixture {
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        // Triggers the visible, enabled entry whose object name equals choose, and clears choose
        // first so a later menu without a new choice fails; when the entry is missing the test
        // records it.
        XOPCCommands::setMenuRunner([this](QMenu& menu, const QPoint&) {
            for (QAction* entry : menu.actions())
                if (entry->objectName() == choose && entry->isVisible() && entry->isEnabled()) {
                    choose.clear();
                    entry->trigger();
                    return;
                }
            ADD_FAILURE() << "not offered: " << choose.toStdString();
        });
    }
    void TearDown() override
    {
        // The default runner is restored for the tests that follow.
        XOPCCommands::setMenuRunner({});
        ExplorerFixture::TearDown();
    }

    XOPCTreeView& tree() { return *control().findChild<XOPCTreeView*>("tvTreeView"); }
    XOPCItemListView& list() { return *control().findChild<XOPCItemListView*>("lvListView"); }
    // Right-clicks the tree node at the path of captions below the root
    // (empty: empty space below the nodes) and chooses the entry.
    void onTree(const QStringList& path, const char* entry)
    {
        // With no path the click lands near the bottom of the viewport, in the empty space below
        // the nodes.
        QPoint at(tree().viewport()->width() / 2, tree().viewport()->height() - 2);
        if (!path.isEmpty()) {
            QTreeWidgetItem* node = tree().topLevelItem(0);
            for (const QString& caption : path) {
                // Each node is expanded before its children are searched, so the child found has a
                // place on screen for visualItemRect; with equal captions the last child matched
                // wins.
                tree().expandItem(node);
                QTreeWidgetItem* next = nullptr;
                for (int i = 0; i < node->childCount(); ++i)
                    if (node->child(i)->text(0) == caption)
                        next = node->child(i);
                ASSERT_NE(next, nullptr) << caption.toStdString();
                node = next;
            }
            at = tree().visualItemRect(node).center();
        }
        // choose is set before the click because the menu runner is called during the right-click.
        choose = entry;
        QTest::mouseClick(tree().viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
    void onRow(int row, const char* entry)
    {
        // A left click selects the row first, so the menu that follows acts on that row.
        const QPoint at = list().visualRect(list().model()->index(row, 0)).center();
        QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, at);
        choose = entry;
        QTest::mouseClick(list().viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
    QDialog& dialog()
    {
        QDialog* shown = dialogs.last();
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    template <class W>
    W& in(const char* name)
    {
        W* widget = dialog().findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    void closeDialog()
    {
        QTest::keyClick(&dialog(), Qt::Key_Escape);
        // Deferred deletions are run now, so the closed dialog is destroyed before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString choose;
};

TEST_F(ExplorerMouseSession, ConfigureWriteAndPlotWithTheMouse)
{
    onTree({}, "mnuTreeViewNewServer");
    // The dialog's ConnectServer slot is called directly with the demo prog id and an empty second
    // argument.
    QMetaObject::invokeMethod(&dialog(), "ConnectServer", Q_ARG(QString, SimulationBackend::DemoProgId),
                              Q_ARG(QString, ""));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    onTree({SimulationBackend::DemoProgId}, "mnuTreeViewNewGroup");
    in<QLineEdit>("GroupName").setText("Boilers");
    in<QLineEdit>("UpdateRate").setText("250");
    in<QPushButton>("AddGroup").click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    onTree({SimulationBackend::DemoProgId, "Boilers"}, "mnuTreeViewNewItem");
    auto* browser = qobject_cast<frmAddOPCItem*>(&dialog());
    ASSERT_NE(browser, nullptr);
    auto* itemId = browser->Explorer()->findChild<QLineEdit*>("ItemID");
    // For each id the field is selected and retyped, then validated and added, so the group ends
    // up with two items.
    for (const char* id : {"SimulatePLC.PHASED.Ramp1", "Static.Double"}) {
        itemId->selectAll();
        QTest::keyClicks(itemId, id);
        QTest::mouseClick(browser->Explorer()->findChild<QPushButton*>("cmdValidate"), Qt::LeftButton);
        browser->Explorer()->findChild<QPushButton*>("cmdAddItem")->click();
    }
    closeDialog();
    ASSERT_EQ(configuration(),
              QStringList({QString(SimulationBackend::DemoProgId) +
                           "/Boilers rate 250 deadband 0: SimulatePLC.PHASED.Ramp1, Static.Double"}));
    ASSERT_EQ(list().model()->rowCount(), 2);

    // Row 1 is Static.Double, the second item added; it is written synchronously, and Close hands
    // the edit over before closing.
    onRow(1, "mnuListViewWriteValue");
    in<QCheckBox>("chkSynchronous").click();
    in<QLineEdit>("WriteValue").setText("42.5");
    in<QPushButton>("cmdClose").click();  // hands the edit over, then closes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(demo().tag("Static.Double").valueAt(std::chrono::milliseconds(0)), Variant(42.5));

    control().findChild<QToolButton*>("cmdDisplay")->click();
    onRow(0, "mnuListViewPlot");
    ASSERT_EQ(dialog().objectName(), "frmOPCItemPlot");
    // Three rounds of one display interval each give the plot samples to count.
    for (int i = 0; i < 3; ++i) {
        advance(displayInterval());
        tick(displayInterval());
    }
    EXPECT_GT(control().PlotSampleCounter(), 0);
    closeDialog();

    onTree({SimulationBackend::DemoProgId, "Boilers"}, "mnuTreeViewProperties");
    // Pressing Return in the rate field applies 1000 to the group, and the tree is enabled again
    // once the dialog has closed.
    in<QLineEdit>("txtUpdateRate").setText("1000");
    QTest::keyClick(&in<QLineEdit>("txtUpdateRate"), Qt::Key_Return);
    closeDialog();
    EXPECT_EQ(configuration(),
              QStringList({QString(SimulationBackend::DemoProgId) +
                           "/Boilers rate 1000 deadband 0: SimulatePLC.PHASED.Ramp1, Static.Double"}));
    EXPECT_TRUE(tree().isEnabled());
}

}  // namespace
}  // namespace tagwell::test
