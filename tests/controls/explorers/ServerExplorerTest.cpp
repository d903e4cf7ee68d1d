// The server explorer: a node's servers, the node box and the choice handed
// to the host.

#include "ServerExplorerFixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "automation/AutomationRegistry.h"
#include "controls/explorers/NodeHistory.h"
#include "controls/explorers/frmSelectNode.h"
#include "graph/Twips.h"
#include "platform/PointerService.h"

namespace tagwell::test {
namespace {

using ServerExplorer = ServerExplorerFixture;

// The ProgIds that the automation registry lists for the empty node, meaning this computer. This
// is what a new explorer should show.
QStringList localServers()
{
    QStringList servers;
    for (const std::string& progId : AutomationRegistry::instance().serverList(""))
        servers << QString::fromStdString(progId);
    return servers;
}

TEST_F(ServerExplorer, StartsWithThisComputersServersTheFirstChosen)
{
    make();

    // The expected size is given in twips and converted to pixels.
    EXPECT_EQ(explorer->size(), QSize(twips::toPixels(4785), twips::toPixels(1800)));
    EXPECT_EQ(explorer->findChild<QGroupBox*>("fraServers")->title(), "OPC Server Explorer");
    EXPECT_EQ(button("cmdNode")->text(), "&Browse...");
    EXPECT_EQ(button("cmdConnectToOPCServer")->text(), "&Connect");
    EXPECT_EQ(button("cmdAbortConnection")->text(), "C&ancel");
    EXPECT_EQ(nodeBox()->currentText(), localName());
    EXPECT_EQ(explorer->CurrentNode(), localName());
    ASSERT_FALSE(localServers().isEmpty());
    EXPECT_EQ(explorer->ListedServers(), localServers());
    EXPECT_EQ(serverBox()->currentText(), localServers().first());
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(ServerExplorer, ConnectHandsOnTheServerTextUnchangedWithTheNode)
{
    SimulationBackend::shared()->addNode("PLANT7");
    struct Case {
        const char* server;
        const char* node;  // typed into the node box
        QString expectedNode;
    };
    // The server text is handed on as typed, even an unlisted ProgId or a ClassId. The node is
    // trimmed, and an empty node becomes this computer's name. An all-blank server raises no
    // event.
    const Case cases[] = {
        {SimulationBackend::FlatProgId, "", localName()},
        {"   ", "", {}},
        {"Some.Unlisted.ProgId", "PLANT7", "PLANT7"},
        {SimulationBackend::DemoClassId, "  PLANT7 ", "PLANT7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        make();
        nodeBox()->setEditText(c.node);
        serverBox()->setEditText(c.server);
        click("cmdConnectToOPCServer");
        // An empty expected node marks the case where no event should be raised.
        if (c.expectedNode.isEmpty()) {
            EXPECT_EQ(connects->count(), 0);
            continue;
        }
        ASSERT_EQ(connects->count(), 1);
        EXPECT_EQ(connects->at(0).at(0).toString(), c.server);
        EXPECT_EQ(connects->at(0).at(1).toString(), c.expectedNode);
    }
}

TEST_F(ServerExplorer, NothingChosenAsksForAServerInsteadOfConnecting)
{
    make();
    // The placeholder text and an empty box both count as no choice. Each click shows the same
    // message box instead of connecting.
    for (const char* text : {"No Server Selected", ""}) {
        serverBox()->setEditText(text);
        click("cmdConnectToOPCServer");
    }
    EXPECT_EQ(connects->count(), 0);
    EXPECT_EQ(shownBoxes(), (std::vector<std::string>(
                                 2, "Please select an OPC Server from the list or enter a known ProgID.")));
}

TEST_F(ServerExplorer, ACancelledNetworkChooserListsThisComputerAgain)
{
    SimulationBackend::shared()->addNode("PLANT7");
    make();
    nodeBox()->setEditText("PLANT7");
    // The script stands in for the user and cancels the chooser. Afterwards the box is back on
    // this computer and its servers, even though PLANT7 had been typed.
    dialogs.script = [](QDialog& chooser) {
        chooser.reject();
        return int(QDialog::Rejected);
    };
    click("cmdNode");

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].windowTitle, "Select a network computer.");
    EXPECT_EQ(nodeBox()->currentText(), localName());
    EXPECT_EQ(explorer->ListedServers(), localServers());
    // The hourglass showed while the list was read, and went again.
    EXPECT_NE(std::find(pointer.changes.begin(), pointer.changes.end(), int(pointer::Hourglass)),
              pointer.changes.end());
    EXPECT_EQ(pointer.shape, int(pointer::Default));
}

TEST_F(ServerExplorer, AChosenNetworkComputerBecomesTheNodeWithItsServers)
{
    SimulationBackend::shared()->addNode("PLANT7");
    make();
    // The script types the node into the chooser's name field and accepts. The explorer then lists
    // the simulation's three servers for that node, in the order checked.
    dialogs.script = [](QDialog& chooser) {
        chooser.findChild<QLineEdit*>("txtNodeName")->setText("PLANT7");
        chooser.accept();
        return int(QDialog::Accepted);
    };
    click("cmdNode");

    EXPECT_EQ(explorer->CurrentNode(), "PLANT7");
    EXPECT_EQ(explorer->ListedServers(),
              (QStringList{SimulationBackend::DemoProgId, SimulationBackend::FlatProgId,
                           SimulationBackend::NoBrowserProgId}));
    click("cmdConnectToOPCServer");
    ASSERT_EQ(connects->count(), 1);
    EXPECT_EQ(connects->at(0).at(1).toString(), "PLANT7");
}

TEST_F(ServerExplorer, ANodeWhoseListCannotBeReadLeavesAnEmptyBoxForTyping)
{
    SimulationBackend::shared()->addNode("PLANT7");
    // PLANT7 is known but unreachable. Its server list is empty, yet the box stays editable with a
    // placeholder, and typed text is handed on as the server.
    SimulationBackend::shared()->setNodeReachable("PLANT7", false);
    make();
    dialogs.script = [](QDialog& chooser) {
        chooser.findChild<QLineEdit*>("txtNodeName")->setText("PLANT7");
        chooser.accept();
        return int(QDialog::Accepted);
    };
    click("cmdNode");

    EXPECT_TRUE(explorer->ListedServers().isEmpty());
    EXPECT_EQ(serverBox()->currentText(), "");
    EXPECT_TRUE(serverBox()->isEditable());
    EXPECT_EQ(serverBox()->lineEdit()->placeholderText(), "No Server Selected");
    serverBox()->setFocus();
    QTest::keyClicks(serverBox()->lineEdit(), "Typed.Server.1");
    click("cmdConnectToOPCServer");
    ASSERT_EQ(connects->count(), 1);
    EXPECT_EQ(connects->at(0).at(0).toString(), "Typed.Server.1");
}

TEST_F(ServerExplorer, AListThatFailsAtStartUpLeavesAUsableExplorer)
{
    // Reading the server list fails while the explorer is built. No initialisation failure box may
    // appear, and connecting with a typed ProgId still works.
    SimulationBackend::shared()->faults().fail("GetOPCServers", errors::E_FAIL_);
    make();

    EXPECT_TRUE(explorer->ListedServers().isEmpty());
    EXPECT_EQ(nodeBox()->currentText(), localName());
    for (const std::string& text : shownBoxes())
        EXPECT_EQ(text.find("could not initialise"), std::string::npos) << text;
    serverBox()->setEditText(SimulationBackend::DemoProgId);
    click("cmdConnectToOPCServer");
    EXPECT_EQ(connects->count(), 1);
}

TEST_F(ServerExplorer, NodesUsedBeforeAreOfferedAgainInTheBoxAndTheChooser)
{
    SimulationBackend::shared()->addNode("PLANT7");
    SimulationBackend::shared()->addNode("plant9");
    // Each connect remembers its node. PLANT7, used twice, is kept once and comes first as the
    // most recent.
    for (const char* node : {"PLANT7", "plant9", "PLANT7"}) {
        make();
        nodeBox()->setEditText(node);
        click("cmdConnectToOPCServer");
    }
    EXPECT_EQ(NodeHistory::Shared().Hosts(), (QStringList{"PLANT7", "plant9"}));

    make();
    QStringList offered;
    for (int i = 0; i < nodeBox()->count(); ++i)
        offered << nodeBox()->itemText(i);
    // A new explorer offers this computer first, then the remembered nodes.
    EXPECT_EQ(offered, (QStringList{localName(), "PLANT7", "plant9"}));

    QStringList inChooser;
    dialogs.script = [&](QDialog& chooser) {
        inChooser = static_cast<frmSelectNode&>(chooser).ListedHosts();
        chooser.reject();
        return int(QDialog::Rejected);
    };
    click("cmdNode");
    // Only the first two of the chooser's hosts are checked, because more may follow them.
    EXPECT_EQ(inChooser.mid(0, 2), (QStringList{"PLANT7", "plant9"}));
}

TEST_F(ServerExplorer, ChoosingANodeInTheBoxListsItsServers)
{
    SimulationBackend::shared()->addNode("PLANT7");
    SimulationBackend::shared()->server(SimulationBackend::DemoProgId, "PLANT7");
    NodeHistory::Shared().Remember("PLANT7");
    // The node is remembered but unreachable, so choosing it changes the node and lists nothing.
    SimulationBackend::shared()->setNodeReachable("PLANT7", false);
    make();
    const int plant = nodeBox()->findText("PLANT7");
    ASSERT_GT(plant, 0);
    nodeBox()->setCurrentIndex(plant);
    // setCurrentIndex does not emit textActivated, which Qt emits only on user activation, so the
    // test emits it to stand in for the user's choice.
    emit nodeBox()->textActivated("PLANT7");
    QCoreApplication::processEvents();
    EXPECT_EQ(explorer->CurrentNode(), "PLANT7");
    EXPECT_TRUE(explorer->ListedServers().isEmpty());

    SimulationBackend::shared()->setNodeReachable("PLANT7", true);
    nodeBox()->setFocus();
    // Once the node is reachable again, Return in the node box reads its list again.
    QTest::keyClick(nodeBox()->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(explorer->ListedServers().isEmpty());
}

TEST_F(ServerExplorer, CancelRaisesAbortAndAboutShowsTheAboutBox)
{
    make();
    // Cancel raises Abort and no ConnectServer.
    click("cmdAbortConnection");
    EXPECT_EQ(aborts->count(), 1);
    EXPECT_EQ(connects->count(), 0);

    explorer->About();
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].objectName, "frmAbout");
}

}  // namespace
}  // namespace tagwell::test
