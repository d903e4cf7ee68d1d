// "&Browse All OPC Servers": the server selection dialog, and the server the
// user chooses there connected by the control.
#include "ExplorerFixture.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "controls/explorers/NodeHistory.h"
#include "controls/explorers/frmSelectOPCServer.h"

namespace tagwell::test {
namespace {

// Points NodeHistory at a file in this test's own temporary folder after the base fixture is set
// up, and hands back the empty path before the base fixture is torn down.
class ExplorerServerSelection : public ExplorerFixture {
protected:
    void SetUp() override
    {
        ExplorerFixture::SetUp();
        NodeHistory::UseSharedFile(folder.filePath("nodes"));
    }

    void TearDown() override
    {
        NodeHistory::UseSharedFile({});
        ExplorerFixture::TearDown();
    }

    // Runs the command; the user types the server and presses the button.
    void chooseServer(const QString& server, const char* button)
    {
        // Used by the fixture's dialog runner in place of a user. It keeps the dialog in a
        // QPointer so that its deletion shows, counts the entries in cboServerList before typing
        // the server over them, clicks the named button and returns the dialog's result.
        dialogs.script = [&](QDialog& dialog) {
            seen = &dialog;
            auto* box = dialog.findChild<QComboBox*>("cboServerList");
            listed = box->count();
            box->setEditText(server);
            QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
            return dialog.result();
        };
        trigger("mnuBrowseServers");
    }

    QTemporaryDir folder;
    QPointer<QDialog> seen;
    // Stays -1 unless the script ran, so a dialog that was never shown is told apart from an empty
    // server list.
    int listed = -1;
};

TEST_F(ExplorerServerSelection, TheChosenServerIsConnectedAndReported)
{
    chooseServer(SimulationBackend::FlatProgId, "cmdConnectToOPCServer");

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmSelectOPCServer");
    EXPECT_EQ(dialogs.opened[0].windowTitle, "Select Local OPC Server");
    EXPECT_GT(listed, 0);
    // The first server added takes index 0, and the report names its ProgId.
    EXPECT_EQ(form->UpdateLines(), QStringList{"Server Added: Server 0, Tagwell.FlatSimulator.1"});
    EXPECT_EQ(SimulationBackend::shared()->server(SimulationBackend::FlatProgId).connectionCount(), 1);

    // The dialog went once its signal had returned, and the command can run again.
    ASSERT_FALSE(seen.isNull());
    // Runs the deletions queued with deleteLater; the pointer clears only if the dialog was queued
    // for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
    chooseServer(SimulationBackend::DemoProgId, "cmdConnectToOPCServer");
    EXPECT_EQ(dialogs.opened.size(), 2u);
    // The second server takes the next index, 1.
    EXPECT_EQ(form->UpdateLines().last(), "Server Added: Server 1, ICONICS.Simulator.1");
}

TEST_F(ExplorerServerSelection, CancelAddsNothing)
{
    chooseServer(SimulationBackend::DemoProgId, "cmdAbortConnection");

    EXPECT_TRUE(form->UpdateLines().isEmpty());
    EXPECT_EQ(demo().connectionCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seen.isNull());
}

TEST_F(ExplorerServerSelection, AServerListThatCannotBeReadStillTakesATypedProgId)
{
    // Fails the server list query, so the combo box lists nothing; the ProgId typed over it is
    // still connected and the form stays open.
    SimulationBackend::shared()->faults().fail("GetOPCServers", errors::E_FAIL_);

    chooseServer(SimulationBackend::DemoProgId, "cmdConnectToOPCServer");

    EXPECT_EQ(listed, 0);
    EXPECT_EQ(form->UpdateLines(), QStringList{"Server Added: Server 0, ICONICS.Simulator.1"});
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace tagwell::test
