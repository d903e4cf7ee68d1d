// The item-entry dialog: its frame around the item explorer, the events it
// passes on, and how it closes.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "automation/sim/SimulationBackend.h"
#include "controls/explorers/XOPCItemExplorer.h"
#include "core/cOPCServer.h"
#include "dialogs/frmAddOPCItem.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// Installs the manual dispatcher and the recording message-box service, and resets the shared
// simulation backend so that servers and connection counts from earlier tests do not carry over.
class AddItemDialogTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        SimulationBackend::shared()->reset();
        // dialog is a QPointer rather than an owning pointer: it turns null if the dialog is
        // deleted, which the close tests check after closing it.
        dialog = new frmAddOPCItem();
        dialog->show();
    }

    void TearDown() override
    {
        // Deleting through data() does nothing when the pointer is already null. runPending then
        // runs any work the dialog queued on the manual dispatcher while it is still installed.
        delete dialog.data();
        clock.runPending();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    QPointer<frmAddOPCItem> dialog;
};

TEST_F(AddItemDialogTest, IsAFixedToolWindowFilledByTheExplorer)
{
    EXPECT_EQ(dialog->windowTitle(), "OPC Browser and Item Entry");
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed size";
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    XOPCItemExplorer* explorer = dialog->Explorer();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->objectName(), "XOPCItemExplorer");
    // The explorer covers the dialog's whole client area: its geometry equals the dialog's rect.
    EXPECT_EQ(explorer->geometry(), dialog->rect());
}

TEST_F(AddItemDialogTest, SetupConnectsTheExplorerToTheServerAgainEachTime)
{
    dialog->Setup("", SimulationBackend::DemoProgId);
    EXPECT_TRUE(dialog->Explorer()->HasBrowser());
    ASSERT_NE(dialog->Explorer()->Server(), nullptr);
    EXPECT_EQ(dialog->Explorer()->Server()->GetServerName(), SimulationBackend::DemoProgId);

    // After a second Setup with an unknown prog id there is no browser, and the demo server's
    // connection count is zero. Setup therefore drops the earlier connection before it tries the
    // new server.
    dialog->Setup("", "No.Such.Server");
    EXPECT_FALSE(dialog->Explorer()->HasBrowser());
    EXPECT_EQ(SimulationBackend::shared()->server(SimulationBackend::DemoProgId).connectionCount(), 0)
        << "the first connection was dropped";
}

TEST_F(AddItemDialogTest, PassesTheExplorersEventsOnWithTheirArguments)
{
    QSignalSpy added(dialog, &frmAddOPCItem::AddItem);
    QSignalSpy validated(dialog, &frmAddOPCItem::ValidateItem);
    QSignalSpy errors(dialog, &frmAddOPCItem::BrowserError);
    XOPCItemExplorer* explorer = dialog->Explorer();
    // The signals are emitted straight from the explorer. The spies check that the dialog
    // re-raises each one once, with its arguments and their qint16 and bool types unchanged.
    emit explorer->AddItem("Static.Long", qint16(3), true, false);
    emit explorer->ValidateItem("Static.Short", qint16(2), false);
    emit explorer->BrowserError("OPC function 'MoveDown' returned an error");

    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added[0], (QList<QVariant>{"Static.Long", qint16(3), true, false}));
    ASSERT_EQ(validated.count(), 1);
    EXPECT_EQ(validated[0], (QList<QVariant>{"Static.Short", qint16(2), false}));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), "OPC function 'MoveDown' returned an error");
}

// One way of closing the dialog. name labels the case in printouts and in the parameterised test
// names.
struct CloseCase {
    const char* name;
    std::function<void(frmAddOPCItem&)> close;
};

// Lets gtest print a case by its name instead of dumping the bytes of the struct and its
// std::function.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class AddItemDialogCloseTest : public AddItemDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AddItemDialogCloseTest, UnloadsOnceAndOutlivesItsClosedSignal)
{
    QSignalSpy closed(dialog, &frmAddOPCItem::Closed);
    bool aliveInside = false;
    // This lambda runs while Closed is being raised, so isHidden at that moment shows whether the
    // dialog was hidden before the signal went out.
    QObject::connect(dialog, &frmAddOPCItem::Closed, dialog, [&] { aliveInside = dialog->isHidden(); });

    // The dialog is closed twice. The second close must raise no further Closed, and the dialog
    // must not be deleted, because the QPointer has to stay non-null.
    GetParam().close(*dialog);
    GetParam().close(*dialog);

    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(aliveInside) << "hidden before Closed is raised";
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->Unloaded());
    EXPECT_FALSE(dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    AddItemDialog, AddItemDialogCloseTest,
    ::testing::Values(
        CloseCase{"ExplorersDone", [](frmAddOPCItem& d) { emit d.Explorer()->Closed(); }},
        CloseCase{"EscapeOnTheDialog", [](frmAddOPCItem& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        CloseCase{"EscapeInsideTheExplorer",
                  [](frmAddOPCItem& d) {
                      // Escape goes to the explorer's first line edit if it has one, and otherwise
                      // to the explorer itself, so either way the key starts inside the explorer.
                      QWidget* inner = d.Explorer()->findChild<QLineEdit*>();
                      QTest::keyClick(inner ? inner : d.Explorer(), Qt::Key_Escape);
                  }},
        CloseCase{"WindowClosed", [](frmAddOPCItem& d) { d.close(); }},
        CloseCase{"Rejected", [](frmAddOPCItem& d) { d.reject(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddItemDialogTest, OtherKeysDoNotClose)
{
    QSignalSpy closed(dialog, &frmAddOPCItem::Closed);
    QTest::keyClick(dialog, Qt::Key_A);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace tagwell::test
