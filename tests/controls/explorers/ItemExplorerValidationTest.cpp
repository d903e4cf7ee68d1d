// Validating, adding and the details report of the item explorer.

#include "ItemExplorerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/cOPCGroup.h"

namespace tagwell::test {
namespace {

// Fixture for the item explorer's validation tests: every test starts connected to the
// simulation's demonstration server on this computer, and reportTail lets a test check only the
// newest report lines.
class ItemExplorerValidation : public ItemExplorerFixture {
protected:
    void SetUp() override
    {
        ItemExplorerFixture::SetUp();
        // The empty node stands for this computer. A test that needs another server calls Connect
        // again itself.
        explorer->Connect("", SimulationBackend::DemoProgId);
    }

    QStringList reportTail(int lines) const
    {
        const QStringList all = explorer->ReportLines();
        return all.mid(std::max<qsizetype>(0, all.size() - lines));
    }
};

TEST_F(ItemExplorerValidation, ValidateAnswersForTheTypedIdByMouseAndByKeyboard)
{
    struct Case {
        const char* itemId;
        const char* dataType;
        const char* status;
    };
    // Covers one accepted pair, an ID the server lacks, and a string item asked for as Long. Each
    // case runs once by mouse and once by keyboard.
    const Case cases[] = {
        {"Static.Double", "Native", "ItemID and Datatype Accepted"},
        {"Static.Nothing", "Native", "Error - Check ItemID or Datatype"},
        {"Static.String", "Long", "Error - Check ItemID or Datatype"},
    };
    auto* validate = part<QPushButton>("cmdValidate");
    auto* dataType = part<QComboBox>("DataType");
    for (const Case& c : cases) {
        for (bool byKeyboard : {false, true}) {
            SCOPED_TRACE(std::string(c.itemId) + (byKeyboard ? " by keyboard" : " by mouse"));
            // Connecting again before each round puts Add back to disabled, so the next assertion
            // sees a fresh state and not one left by the previous round.
            explorer->Connect("", SimulationBackend::DemoProgId);
            ASSERT_FALSE(part<QPushButton>("cmdAddItem")->isEnabled());
            dataType->setCurrentIndex(dataType->findText(c.dataType));
            itemId()->clear();
            itemId()->setText(c.itemId);
            ASSERT_TRUE(validate->isEnabled());
            if (byKeyboard) {
                // The button needs focus first, because Space only presses the focused button.
                validate->setFocus();
                QTest::keyClick(validate, Qt::Key_Space);
            } else {
                QTest::mouseClick(validate, Qt::LeftButton);
            }
            EXPECT_EQ(explorer->LastStatus(), c.status);
            // Each validation adds exactly two report lines: "Validating Item <id>", then the same
            // status text that LastStatus gives.
            EXPECT_EQ(reportTail(2), (QStringList{QString("Validating Item ") + c.itemId, c.status}));
            // Add is enabled after a refusal as well as after an acceptance.
            EXPECT_TRUE(part<QPushButton>("cmdAddItem")->isEnabled());
        }
    }
    // Validating through the button raises neither of the host events counted by the fixture's
    // validated and added recorders.
    EXPECT_EQ(validated->count(), 0);
    EXPECT_EQ(added->count(), 0);
}

TEST_F(ItemExplorerValidation, AnyMouseButtonOnValidateEnablesAdd)
{
    itemId()->setText("Static.Double");
    // Only a right-button press is sent, with no release. Add is enabled anyway, yet no status is
    // set, so enabling Add does not wait for a validation result.
    QTest::mousePress(part<QPushButton>("cmdValidate"), Qt::RightButton);
    EXPECT_TRUE(part<QPushButton>("cmdAddItem")->isEnabled());
    EXPECT_TRUE(explorer->LastStatus().isEmpty());
}

TEST_F(ItemExplorerValidation, AddHandsTheTypedItemToTheHostWithTheChosenSettings)
{
    itemId()->setText("Plant.Area1.Line1.Counter");
    auto* dataType = part<QComboBox>("DataType");
    dataType->setCurrentIndex(dataType->findText("Long"));
    part<QCheckBox>("ActiveState")->setChecked(false);
    click("cmdValidate");
    click("cmdAddItem");

    ASSERT_EQ(added->count(), 1);
    const QList<QVariant> event = added->at(0);
    EXPECT_EQ(event.at(0).toString(), "Plant.Area1.Line1.Counter");
    // The second argument carries the code for the chosen "Long" type. The third follows the
    // unchecked ActiveState box.
    EXPECT_EQ(event.at(1).value<qint16>(), 3);
    EXPECT_FALSE(event.at(2).toBool());
    EXPECT_FALSE(event.at(3).toBool());
}

TEST_F(ItemExplorerValidation, SelectAndValidateAcceptsEntriesInListOrderAndAddItemsHandsThemOn)
{
    listBranch({"Access"});
    auto* dataType = part<QComboBox>("DataType");
    dataType->setCurrentIndex(dataType->findText("Boolean"));
    // The entries are selected in reverse order. Both the Validated events and the selected list
    // still follow the list's own order, ReadOnly before ReadWrite. The current row and the status
    // name the last entry handled.
    selectAvailable({"ReadWrite", "ReadOnly"});
    click("cmdAddToList");
    ASSERT_EQ(validated->count(), 2);
    EXPECT_EQ(validated->at(0).at(0).toString(), "Access.ReadOnly");
    EXPECT_EQ(validated->at(1).at(0).toString(), "Access.ReadWrite");
    EXPECT_EQ(validated->at(0).at(1).value<qint16>(), 11);
    EXPECT_EQ(selectedTexts(), (QStringList{"ReadOnly", "ReadWrite"}));
    EXPECT_EQ(selected()->currentIndex().row(), 1);
    EXPECT_EQ(explorer->LastStatus(), "ReadWrite ItemID and Datatype Accepted");

    // Adding hands on every selected entry, in list order, and then empties the selected list. A
    // second click with nothing selected raises no event and only adds a report line.
    click("cmdAddToGroup");
    ASSERT_EQ(added->count(), 2);
    EXPECT_EQ(added->at(0).at(0).toString(), "Access.ReadOnly");
    EXPECT_EQ(added->at(1).at(0).toString(), "Access.ReadWrite");
    EXPECT_TRUE(selectedTexts().isEmpty());

    click("cmdAddToGroup");
    EXPECT_EQ(added->count(), 2);
    EXPECT_EQ(explorer->ReportLines().last(), "Add attempt failed  - no items selected");
}

TEST_F(ItemExplorerValidation, ARefusedEntryIsReportedAndNotSelected)
{
    listBranch({"Static"});
    // Only the next Validate call fails. The refused entry raises no event, stays out of the
    // selected list, and is named in both the status and the report.
    demo().faults().fail("Validate", errors::E_FAIL_, 1);
    selectAvailable({"Double"});
    click("cmdAddToList");

    EXPECT_EQ(validated->count(), 0);
    EXPECT_TRUE(selectedTexts().isEmpty());
    EXPECT_EQ(explorer->LastStatus(), "Error - Check ItemID or Datatype  of Double");
    EXPECT_EQ(explorer->ReportLines().last(), "Error - Check ItemID or Datatype of Double");
}

TEST_F(ItemExplorerValidation, DoubleClickValidatesWithoutAnEventAndListsTheProperties)
{
    listBranch({"Static", "Analog"});
    const QModelIndex level = available()->model()->index(availableRow("Level"), 0);
    // The single click selects Level first, so the double-click acts on it. The double-click moves
    // it to the selected list without a Validated event.
    QTest::mouseClick(available()->viewport(), Qt::LeftButton, {}, available()->visualRect(level).center());
    QTest::mouseDClick(available()->viewport(), Qt::LeftButton, {}, available()->visualRect(level).center());

    EXPECT_EQ(validated->count(), 0);
    EXPECT_EQ(selectedTexts(), QStringList{"Level"});
    const QStringList report = explorer->ReportLines();
    // The report puts a rule of 67 dashes between the acceptance line and the properties block.
    // The neighbours on each side are checked by their position relative to the rule.
    const qsizetype rule = report.indexOf(QString(67, '-'));
    ASSERT_GE(rule, 0);
    EXPECT_EQ(report.at(rule - 1), "Level ItemID and Datatype Accepted");
    EXPECT_EQ(report.at(rule + 1), "Item properties obtained for Static.Analog.Level:");
    EXPECT_TRUE(report.contains("Item Value = 250"));
    EXPECT_TRUE(report.contains("EU Units = m"));
}

TEST_F(ItemExplorerValidation, PropertiesOfAnArrayListEveryElementFromItsLowerBound)
{
    itemId()->setText("Static.Arrays.ShortArray");
    click("cmdProperties");
    const QStringList report = explorer->ReportLines();
    QString valueLine;
    // Keeps the last line that starts with "Item Value = ", in case the report holds more than
    // one.
    for (const QString& line : report)
        if (line.startsWith("Item Value = "))
            valueLine = line;
    // The server's arrays run from 1.
    EXPECT_EQ(valueLine, "Item Value = 1, -2, 3, ") << report.join('\n').toStdString();
}

TEST_F(ItemExplorerValidation, HiddenDetailsComeBackForPropertiesAndFailuresAreSaid)
{
    auto* report = part<QListWidget>("lstReport");
    auto* toggle = part<QPushButton>("cmdShowReport");
    // The first click hides the report and shrinks the control to the checked size. Asking for
    // properties shows the report again, says that they could not be obtained, and scrolls the
    // report to its last row.
    click("cmdShowReport");
    EXPECT_FALSE(report->isVisible());
    EXPECT_EQ(toggle->text(), "Show Details >>>");
    EXPECT_EQ(explorer->size(), QSize(464, 627));

    itemId()->setText("Static.Nothing");
    click("cmdProperties");
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(toggle->text(), "Hide Details <<<");
    EXPECT_EQ(explorer->ReportLines().last(), "Item properties could not be obtained for Static.Nothing");
    EXPECT_EQ(report->currentRow(), report->count() - 1);
}

TEST_F(ItemExplorerValidation, DraggingASelectedEntryOutOfTheListRemovesIt)
{
    listBranch({"SimulatePLC", "BOOL"});
    selectAvailable({"In1", "In2"});
    click("cmdAddToList");
    ASSERT_EQ(selectedTexts(), (QStringList{"In1", "In2"}));

    QWidget* viewport = selected()->viewport();
    const QRect first = selected()->visualRect(selected()->model()->index(0, 0));
    // A press and release at the same spot keeps the entry.
    QTest::mousePress(viewport, Qt::LeftButton, {}, first.center());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, first.center());
    EXPECT_EQ(selectedTexts().size(), 2);  // released inside: kept

    QTest::mousePress(viewport, Qt::LeftButton, {}, first.center());
    // A release at y = -40 lies above the viewport, outside the list, so the entry under the press
    // is removed.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(first.center().x(), -40));
    EXPECT_EQ(selectedTexts(), QStringList{"In2"});
}

TEST_F(ItemExplorerValidation, DoneTellsTheHostWhichMayDeleteTheControlLater)
{
    QSignalSpy closed(explorer, &XOPCItemExplorer::Closed);
    QPointer<XOPCItemExplorer> watched(explorer);
    // deleteLater only queues the deletion, so the control still exists right after Abort. It goes
    // away when the deferred deletes are processed.
    QObject::connect(explorer, &XOPCItemExplorer::Closed, explorer, &QObject::deleteLater);
    click("Abort");
    EXPECT_EQ(closed.count(), 1);
    ASSERT_FALSE(watched.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    // Cleared because the widget it pointed at no longer exists.
    explorer = nullptr;
}

TEST_F(ItemExplorerValidation, AHostThatDeletesTheControlInsideAddItemEndsTheRun)
{
    listBranch({"SimulatePLC", "BOOL"});
    selectAvailable({"In1", "In2", "Out1"});
    click("cmdAddToList");
    QPointer<XOPCItemExplorer> watched(explorer);
    int events = 0;
    // The handler deletes the control during the first AddItem. Three entries are selected but
    // only one event arrives, so the explorer stops handing on items once it is gone.
    QObject::connect(explorer, &XOPCItemExplorer::AddItem, host.get(), [&] {
        ++events;
        delete watched.data();
    });
    click("cmdAddToGroup");
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(watched.isNull());
    explorer = nullptr;
}

TEST_F(ItemExplorerValidation, WithoutAServerValidationOnlySaysItIsTesting)
{
    // An unknown ProgId leaves no temporary group. Validating then stops after the report line and
    // the "Testing Item" status, and adding an empty selection raises nothing.
    explorer->Connect("", "Nobody.Here.1");
    ASSERT_EQ(explorer->TempGroup(), nullptr);
    itemId()->clear();
    itemId()->setText("Static.Double");
    click("cmdValidate");

    EXPECT_EQ(explorer->LastStatus(), "Testing Item");
    EXPECT_EQ(explorer->ReportLines().last(), "Validating Item Static.Double");
    selectAvailable({});
    click("cmdAddToList");
    EXPECT_EQ(validated->count(), 0);

    // About still opens its dialog through the recording dialog runner, even without a server.
    explorer->About();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmAbout");
}

TEST_F(ItemExplorerValidation, BrowserFailuresReachTheHostAsBrowserError)
{
    listBranch({"Static"});
    // The fault hits only one GetItemID call. The first click reaches the host as a browser error
    // whose text gives the code in decimal and hex, and it leaves the ID box empty.
    demo().faults().fail("GetItemID", errors::OPC_E_UNKNOWNITEMID, 1);
    clickAvailable("Double");

    ASSERT_EQ(browserErrors->count(), 1);
    EXPECT_EQ(browserErrors->at(0).at(0).toString(),
              "OPC function 'GetItemID' returned an error of -1073479673 or Hex 0xC0040007");
    EXPECT_EQ(itemId()->text(), "");
    // Asked again, the ID comes.
    clickAvailable("Double");
    // The second click gets the ID because the fault has been used up.
    EXPECT_EQ(itemId()->text(), "Static.Double");
}

}  // namespace
}  // namespace tagwell::test
