// Renders the data control's three context menus and each dialog its
// commands open into PNG files in the folder of the test program, as a new
// user meets them: a group chosen by a right click, items added through the
// item dialog, a value written, the plot opened, the group's rate changed.
// The help pages show copies of these pictures.

#include "XOPCFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include "controls/explorers/XOPCItemExplorer.h"
#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCTreeView.h"
#include "core/cOPCGroup.h"
#include "core/cOPCServer.h"
#include "dialogs/frmAbout.h"
#include "dialogs/frmAddOPCItem.h"
#include "dialogs/frmOPCGroupProperties.h"
#include "dialogs/frmWriteOPCItem.h"
#include "platform/qt/MemoryPropertyBag.h"

namespace tagwell::test {
namespace {

class XOPCDialogScreenshots : public XOPCFixture {
protected:
    void SetUp() override
    {
        XOPCFixture::SetUp();
        // Installed after the base SetUp so it replaces the fixture's recording runner. Each menu
        // is saved as "menu-" plus its object name, then the entry whose object name equals choose
        // is triggered. With choose empty the menu is only pictured and nothing runs.
        XOPCCommands::setMenuRunner([this](QMenu& menu, const QPoint&) {
            // The menu is never shown, so it is sized here to give grab() a real size.
            menu.adjustSize();
            save(menu, "menu-" + menu.objectName());
            for (QAction* entry : menu.actions())
                if (!choose.isEmpty() && entry->objectName() == choose) {
                    // Cleared before the trigger, so a menu opened by the chosen command is only
                    // saved, not driven by the same name again.
                    choose.clear();
                    entry->trigger();
                    return;
                }
        });
    }

    // Saves the widget's picture; checks that it shows more than a blank.
    void save(QWidget& widget, const QString& name)
    {
        // The grab must give at least three colours, or the picture counts as blank. Every third
        // pixel in each direction is sampled; a 300 x 200 widget gives 100 x 67 samples.
        const QImage image = widget.grab().toImage();
        // The file goes next to the test program as name + ".png". A later save under the same
        // name overwrites it.
        const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name + ".png");
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 2) << name.toStdString();
        // Collected here so the test's last step can check that every expected picture was
        // written.
        saved << name;
    }
    void saveOpenedDialog(const QString& name)
    {
        // An ASSERT in a void helper leaves only this helper. The caller keeps going unless it
        // checks for a fatal failure.
        ASSERT_NE(dialogs.last(), nullptr) << name.toStdString();
        save(*dialogs.last(), name);
    }
    void closeOpenedDialog()
    {
        QTest::keyClick(dialogs.last(), Qt::Key_Escape);
        // No event loop runs between steps, so pending deferred deletions are carried out now,
        // before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    XOPCTreeView& tree() { return *control->findChild<XOPCTreeView*>("tvTreeView"); }
    XOPCItemListView& listView() { return *control->findChild<XOPCItemListView*>("lvListView"); }
    void rightClick(QWidget* viewport, const QPoint& at, const char* entry)
    {
        // Set before the click, because the test reads the opened dialog as soon as the click
        // returns. The menu runner must therefore see choose during the click itself.
        choose = entry;
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
    }

    QString choose;
    QStringList saved;
};

TEST_F(XOPCDialogScreenshots, AGroupEditedWithTheMouseRendersEveryMenuAndDialog)
{
    MemoryPropertyBag form;  // a form saved with the control's defaults
    control->ReadProperties(form);
    const qint16 server = addServer();
    // The server's node is found by this key, the group's node by the key addGroup returns.
    const QString serverKey = QString::fromStdString(collector().SelectedOPCServer->GetOPCServerKey());
    const QString group = addGroup(server, "Demo", 250);
    tree().expandAll();
    // Both centres are taken once, after expandAll, and reused for every later right click. This
    // holds only while the tree's layout stays as it is now.
    const QPoint groupNode = tree().visualItemRect(tree().Node(group)).center();
    const QPoint serverNode = tree().visualItemRect(tree().Node(serverKey)).center();

    // Items through the item dialog.
    rightClick(tree().viewport(), groupNode, "mnuTreeViewNewItem");
    saveOpenedDialog("dialog-frmAddOPCItem");
    auto* itemDialog = qobject_cast<frmAddOPCItem*>(dialogs.last());
    ASSERT_NE(itemDialog, nullptr);
    auto* itemId = itemDialog->Explorer()->findChild<QLineEdit*>("ItemID");
    auto* add = itemDialog->Explorer()->findChild<QPushButton*>("cmdAddItem");
    auto* validate = itemDialog->Explorer()->findChild<QPushButton*>("cmdValidate");
    ASSERT_TRUE(itemId && add && validate);
    // selectAll makes each typed id replace the one before. Add must be enabled after Validate, or
    // the id was refused.
    for (const char* id : {Ramp1, Ramp2, BoolIn1, StaticDouble}) {
        itemId->selectAll();
        QTest::keyClicks(itemId, id);
        QTest::mouseClick(validate, Qt::LeftButton);
        ASSERT_TRUE(add->isEnabled()) << id;
        add->click();
    }
    closeOpenedDialog();
    // One row for each of the four ids added in the loop.
    ASSERT_EQ(list().RowCount(), 4);
    ASSERT_TRUE(control->StartDisplayUpdate(250));
    // Four rounds of 250 ms move both the simulation and the timer, so the list shows values
    // before it is pictured.
    for (int i = 0; i < 4; ++i) {
        advance(250);
        tick(250);
    }

    // The list menu over an item, then a value written to it.
    const QPoint doubleRow = listView().visualRect(list().index(3, 0)).center();
    // The row is selected by a left click before the right click that opens the menu.
    QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier, doubleRow);
    rightClick(listView().viewport(), doubleRow, "mnuListViewWriteValue");
    auto* write = qobject_cast<frmWriteOPCItem*>(dialogs.last());
    ASSERT_NE(write, nullptr);
    // The text is set before the picture, so the dialog is saved with a value in it.
    write->findChild<QLineEdit*>("WriteValue")->setText("42.5");
    saveOpenedDialog("dialog-frmWriteOPCItem");
    write->findChild<QPushButton*>("cmdClose")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The same row is selected again for each entry. Eight rounds, or 2000 ms, run before the
    // grab; the picture's name comes from the dialog that was opened, for example
    // "dialog-frmOPCItemPlot".
    for (const char* entry : {"mnuListViewItemProperties", "mnuListViewPlot"}) {
        const QPoint rampRow = listView().visualRect(list().index(0, 0)).center();
        QTest::mouseClick(listView().viewport(), Qt::LeftButton, Qt::NoModifier, rampRow);
        rightClick(listView().viewport(), rampRow, entry);
        for (int i = 0; i < 8; ++i) {
            advance(250);
            tick(250);
        }
        saveOpenedDialog("dialog-" + dialogs.opened.back().objectName);
        closeOpenedDialog();
    }

    // The group's rate changed, and the server's dialogs.
    rightClick(tree().viewport(), groupNode, "mnuTreeViewProperties");
    // The rate field is changed before the picture, and Return then accepts it. The collector's
    // group must afterwards report 500.
    dialogs.last()->findChild<QLineEdit*>("txtUpdateRate")->setText("500");
    saveOpenedDialog("dialog-frmOPCGroupProperties");
    QTest::keyClick(dialogs.last(), Qt::Key_Return);
    closeOpenedDialog();
    int32_t rate = 0;
    ASSERT_TRUE(collector().GroupOf(collector().SelectedOPCServer, group.toStdString())->GetGroupUpdateRate(rate));
    EXPECT_EQ(rate, 500);

    for (const char* entry : {"mnuTreeViewNewGroup", "mnuTreeViewProperties"}) {
        rightClick(tree().viewport(), serverNode, entry);
        saveOpenedDialog("dialog-" + dialogs.opened.back().objectName);
        closeOpenedDialog();
    }
    // A point two pixels above the viewport's bottom edge, below the tree's nodes, where the menu
    // offers a new server.
    rightClick(tree().viewport(), QPoint(tree().viewport()->width() / 2, tree().viewport()->height() - 2),
               "mnuTreeViewNewServer");
    saveOpenedDialog("dialog-frmSelectOPCServer");
    closeOpenedDialog();
    {
        frmAbout about(control);  // About() shows it only while it runs
        about.show();
        // Not opened by the menu runner, so it is saved directly rather than through
        // saveOpenedDialog.
        save(about, "dialog-frmAbout");
    }

    // The menus once more, each as offered over a group, an item and the log.
    rightClick(tree().viewport(), groupNode, "");
    rightClick(listView().viewport(), listView().visualRect(list().index(0, 0)).center(), "");
    auto* log = control->findChild<QWidget*>("lstInfo");
    // The log has no right-click helper, so a context menu request at (5, 5) is sent straight to
    // its viewport.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(qobject_cast<QAbstractScrollArea*>(log)->viewport(), &request);
    save(*host, "xopc-edited");

    // Twelve pictures must exist: three menus and nine dialogs, whichever step produced them.
    for (const char* name : {"menu-TreeViewContext", "menu-ListViewContext", "menu-lstInfoContext",
                             "dialog-frmAddOPCItem", "dialog-frmWriteOPCItem", "dialog-frmOPCItemProperties",
                             "dialog-frmOPCItemPlot", "dialog-frmOPCGroupProperties", "dialog-frmAddOPCGroup",
                             "dialog-frmOPCServerProperties", "dialog-frmSelectOPCServer", "dialog-frmAbout"})
        EXPECT_TRUE(saved.contains(name)) << name;
}

}  // namespace
}  // namespace tagwell::test
