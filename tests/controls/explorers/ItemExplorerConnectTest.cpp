// Start-up, layout, Connect and Disconnect of the item explorer.

#include "ItemExplorerFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "core/cOPCGroup.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"

namespace tagwell::test {
namespace {

using ItemExplorerConnect = ItemExplorerFixture;

// The explorer keeps its designed size, given in twips and converted to pixels; resizing it to 100
// by 100 has no effect.
TEST_F(ItemExplorerConnect, StartsAtItsFixedSizeWithTheDesignedParts)
{
    EXPECT_EQ(explorer->size(), QSize(twips::toPixels(6960), twips::toPixels(9405)));
    explorer->resize(100, 100);
    EXPECT_EQ(explorer->size(), QSize(twips::toPixels(6960), twips::toPixels(9405)));

    // These are the defaults of the controls before any connection.
    EXPECT_EQ(itemId()->text(), "Controller1.PV");
    EXPECT_EQ(part<QLineEdit>("ItemNameFilter")->text(), "*");
    EXPECT_EQ(part<QComboBox>("DataType")->currentText(), "Native");
    EXPECT_EQ(part<QComboBox>("DataTypeFilter")->currentText(), "Native");
    EXPECT_EQ(part<QComboBox>("AccessFilter")->currentText(), "Any");
    EXPECT_TRUE(part<QCheckBox>("chkIntellisense")->isChecked());
    EXPECT_TRUE(part<QCheckBox>("ActiveState")->isChecked());
    EXPECT_FALSE(part<QCheckBox>("chkLogged")->isChecked());
    EXPECT_FALSE(part<QCheckBox>("chkLogged")->isEnabled());
    EXPECT_FALSE(part<QPushButton>("cmdValidate")->isEnabled());
    EXPECT_FALSE(part<QPushButton>("cmdAddItem")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("cmdProperties")->isVisible());
    EXPECT_TRUE(part<QPushButton>("cmdProperties")->isEnabled());
    EXPECT_FALSE(assistant()->isVisible());
    EXPECT_TRUE(part<QListWidget>("lstReport")->isVisible());
    EXPECT_TRUE(explorer->DetailsShown());
    EXPECT_EQ(part<QGroupBox>("Frame1")->title(), "OPC ItemID Entry - Single ItemID");
    EXPECT_EQ(part<QGroupBox>("Browsing")->title(), "OPC Item Browser - Multiple ItemIDs");
    EXPECT_EQ(available()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(selected()->selectionMode(), QAbstractItemView::SingleSelection);

    // The data type boxes carry the variant codes, in order.
    const QList<int> codes{0,  11, 17,   8209, 2,  8194, 3,  8195, 4,  8196, 8,
                           16, 8208, 18, 8210, 19, 8211, 20, 8212, 21, 8213};
    // Both data type boxes must hold the same codes in the same order, compared by position; a
    // count that differs ends the test before any entry is compared.
    for (const char* name : {"DataType", "DataTypeFilter"}) {
        auto* box = part<QComboBox>(name);
        ASSERT_EQ(box->count(), codes.size()) << name;
        for (int i = 0; i < box->count(); ++i)
            EXPECT_EQ(box->itemData(i).toInt(), codes[i]) << name << " " << i;
    }
    // The access filter has four entries, and the fourth is Read/Write with data 3.
    auto* access = part<QComboBox>("AccessFilter");
    ASSERT_EQ(access->count(), 4);
    EXPECT_EQ(access->itemText(3), "Read/Write");
    EXPECT_EQ(access->itemData(3).toInt(), 3);
}

TEST_F(ItemExplorerConnect, HierarchicalServerShowsItsRootReadyToOpen)
{
    explorer->Connect("", SimulationBackend::DemoProgId);

    EXPECT_TRUE(explorer->HasBrowser());
    ASSERT_NE(explorer->TempGroup(), nullptr);
    EXPECT_EQ(explorer->TempGroup()->GetGroupName(), "TempGroup");
    // active starts as true so that the check below proves the call wrote false: the temporary
    // group is created inactive.
    bool active = true;
    ASSERT_TRUE(explorer->TempGroup()->GetGroupActiveState(active));
    EXPECT_FALSE(active);
    EXPECT_EQ(explorer->ServerKey(), "Server 99");

    // Nothing has been browsed yet: the root holds a single child named Test, and no leaves are
    // listed.
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = node();
    EXPECT_EQ(root->text(0), SimulationBackend::DemoProgId);
    EXPECT_EQ(XOPCItemExplorer::NodeKey(root), "Server 99");
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(XOPCItemExplorer::NodeKey(root->child(0)), "TestDummyNode 1");
    EXPECT_EQ(root->child(0)->text(0), "Test");
    EXPECT_EQ(explorer->NodeCounter(), 2);
    EXPECT_TRUE(availableTexts().isEmpty());
    EXPECT_EQ(explorer->ReportLines(), QStringList{"Server supports browsing"});
}

TEST_F(ItemExplorerConnect, FlatServerListsEveryLeafAtOnceUnderABareRoot)
{
    // A flat server's leaves go straight into the available list with no branch nodes, and
    // clicking one puts its bare name into the item ID box.
    explorer->Connect("", SimulationBackend::FlatProgId);

    ASSERT_NE(node(), nullptr);
    EXPECT_EQ(node()->childCount(), 0);
    EXPECT_EQ(availableTexts(), (QStringList{"Ramp1", "Ramp2", "Sine1", "Random1", "Switch1",
                                            "Setpoint1", "Text1", "Counts"}));
    clickAvailable("Setpoint1");
    EXPECT_EQ(itemId()->text(), "Setpoint1");
}

TEST_F(ItemExplorerConnect, ServerWithoutBrowserOrConnectionSaysSoAndShowsNoTree)
{
    struct Case {
        const char* progId;
        bool hasGroup;
    };
    // The first case has a server without a browser, so a temporary group still exists; the second
    // names no server at all, so no group is made.
    for (const Case& c : {Case{SimulationBackend::NoBrowserProgId, true},
                          Case{"Nobody.Here.1", false}}) {
        SCOPED_TRACE(c.progId);
        explorer->Connect("", c.progId);
        EXPECT_FALSE(explorer->HasBrowser());
        EXPECT_EQ(explorer->TempGroup() != nullptr, c.hasGroup);
        EXPECT_EQ(tree()->topLevelItemCount(), 0);
        // Both cases end their report with the same line.
        EXPECT_EQ(explorer->ReportLines().last(), "Server does not support browsing");
        EXPECT_FALSE(part<QPushButton>("cmdValidate")->isEnabled());
    }
    // The browser's failure to appear is not a browser error.
    EXPECT_EQ(browserErrors->count(), 0);
}

TEST_F(ItemExplorerConnect, ConnectAgainReplacesTheConnectionAndKeepsTheSelectedListAndReport)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"Static"});
    selectAvailable({"Double"});
    click("cmdAddToList");
    ASSERT_EQ(selectedTexts(), QStringList{"Double"});
    // Kept to prove that the second Connect makes a new server object.
    cOPCServer* first = explorer->Server();

    explorer->Connect("", SimulationBackend::FlatProgId);

    EXPECT_NE(explorer->Server(), first);
    // The selected list and the report survive, while the available list now shows the flat
    // server's leaves.
    EXPECT_EQ(selectedTexts(), QStringList{"Double"});
    EXPECT_EQ(availableTexts().first(), "Ramp1");
    EXPECT_EQ(explorer->ReportLines().first(), "Server supports browsing");
    // What was validated on the first server is added as it was.
    click("cmdAddToGroup");
    // The item ID is the signal's first argument.
    ASSERT_EQ(added->count(), 1);
    EXPECT_EQ(added->at(0).at(0).toString(), "Static.Double");
}

TEST_F(ItemExplorerConnect, DisconnectRemovesTheGroupAndLeavesTheListsAsTheyAre)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"Static"});
    const QStringList listed = availableTexts();
    ASSERT_FALSE(listed.isEmpty());
    cOPCServer* server = explorer->Server();
    // Connect made exactly one group on the server, the temporary one.
    ASSERT_EQ(server->GetOPCServerGroupCollection().count(), 1u);

    explorer->Disconnect();

    EXPECT_FALSE(explorer->HasBrowser());
    // Disconnect removes that group and releases the server object, but both lists keep what they
    // showed.
    EXPECT_EQ(server->GetOPCServerGroupCollection().count(), 0u);
    EXPECT_EQ(server->GetOPCServerObject(), nullptr);
    EXPECT_EQ(availableTexts(), listed);
    ASSERT_NE(node(), nullptr);
    // Nothing is asked of a server that is gone.
    node({"Static"})->setExpanded(false);
    node({"Static"})->setExpanded(true);
    EXPECT_EQ(browserErrors->count(), 0);
    // The second Disconnect runs with nothing connected.
    explorer->Disconnect();
}

}  // namespace
}  // namespace tagwell::test
