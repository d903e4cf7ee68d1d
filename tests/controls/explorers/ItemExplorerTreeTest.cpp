// The branch tree: read level by level as branches open, read again after
// they close.

#include "ItemExplorerFixture.h"

#include <QSet>
#include <QTest>
#include <QTreeWidget>

namespace tagwell::test {
namespace {

using ItemExplorerTree = ItemExplorerFixture;

// Gives the children's texts in order, placeholders included.
QStringList childTexts(const QTreeWidgetItem* at)
{
    QStringList texts;
    for (int i = 0; i < at->childCount(); ++i)
        texts << at->child(i)->text(0);
    return texts;
}

TEST_F(ItemExplorerTree, OpeningABranchAsksTheServerOnceAndMakesEachChildOpenable)
{
    connectRecording();
    QTreeWidgetItem* plc = expand({"SimulatePLC"});
    ASSERT_NE(plc, nullptr);

    EXPECT_EQ(childTexts(node()), (QStringList{"SimulatePLC", "Static", "Access", "Plant"}));
    EXPECT_EQ(childTexts(plc),
              (QStringList{"PHASED", "BOOL", "RAMP", "SINE", "RANDOM", "ARRAY", "STRING"}));
    EXPECT_EQ(calls("ShowBranches"), 2);  // the root, then SimulatePLC
    EXPECT_EQ(calls("ShowLeafs"), 0);
    const QTreeWidgetItem* phased = node({"SimulatePLC", "PHASED"});
    // An unopened branch holds one placeholder child with empty text, which keeps it openable
    // without asking the server.
    ASSERT_EQ(phased->childCount(), 1);
    EXPECT_TRUE(XOPCItemExplorer::IsPlaceholder(phased->child(0)));
    EXPECT_EQ(phased->child(0)->text(0), "");
    // A node's key joins the server key and each name on its path with the QChar(2) separator.
    EXPECT_EQ(XOPCItemExplorer::NodeKey(phased),
              QString("Server 99") + QChar(2) + "SimulatePLC" + QChar(2) + "PHASED");

    // Opened again without closing, a branch is not asked again; a leafless
    // branch ends without children.
    plc->setExpanded(false);
    recording->calls->clear();
    tree()->expandItem(node({"SimulatePLC"}));
    tree()->expandItem(node({"SimulatePLC"}));
    // Two expands in a row cost a single read.
    EXPECT_EQ(calls("ShowBranches"), 1);
    expand({"SimulatePLC", "PHASED"});
    // PHASED has no branches below it, so opening it leaves no children, not even a placeholder.
    EXPECT_EQ(node({"SimulatePLC", "PHASED"})->childCount(), 0);
}

TEST_F(ItemExplorerTree, ClosingAndOpeningAgainReadsTheBranchAgainWithFreshUniqueKeys)
{
    connectRecording();
    expand({"Static"});
    QTreeWidgetItem* stat = node({"Static"});
    const QStringList firstChildren = childTexts(stat);
    const QStringList firstKeys = keysBelow(stat);

    stat->setExpanded(false);
    // Closing a branch replaces its children with a single placeholder.
    ASSERT_EQ(stat->childCount(), 1);
    EXPECT_TRUE(XOPCItemExplorer::IsPlaceholder(stat->child(0)));
    recording->calls->clear();
    stat->setExpanded(true);

    EXPECT_EQ(calls("ShowBranches"), 1);
    EXPECT_EQ(childTexts(stat), firstChildren);
    const QStringList keys = keysBelow(node());
    // Every key in the whole tree must be distinct.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << keys.join(',').toStdString();
    // Placeholder keys made on the second read must be new ones, never reused from the first read.
    for (const QString& key : keysBelow(stat)) {
        if (key.contains(XOPCItemExplorer::PlaceholderKey)) {
            EXPECT_FALSE(firstKeys.contains(key)) << key.toStdString();
        }
    }
}

TEST_F(ItemExplorerTree, PlaceholderKeysStayUniquePastTheSixteenBitRange)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    // A branch without branches below: every close makes one placeholder.
    QTreeWidgetItem* access = expand({"Access"});
    // 33000 close and open cycles push the node counter past 32767, the largest signed 16-bit
    // value.
    for (int i = 0; i < 33000; ++i) {
        tree()->collapseItem(access);
        tree()->expandItem(access);
    }
    EXPECT_GT(explorer->NodeCounter(), 33000);
    expand({"Plant", "Area1"});
    const QStringList keys = keysBelow(node());
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    for (const QString& key : keys)
        EXPECT_FALSE(key.contains("TestDummyNode-")) << key.toStdString();
}

TEST_F(ItemExplorerTree, ABranchThatCannotBeReachedStaysOpenableAndIsReportedToTheHost)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    expand({});
    demo().faults().fail("MoveDown", errors::E_FAIL_, 1);

    QTreeWidgetItem* stat = node({"Static"});
    stat->setExpanded(true);

    // The failed open keeps the placeholder, so the branch can be opened again, and the second try
    // reads Static's three branches.
    ASSERT_EQ(stat->childCount(), 1);
    EXPECT_TRUE(XOPCItemExplorer::IsPlaceholder(stat->child(0)));
    ASSERT_EQ(browserErrors->count(), 1);
    EXPECT_TRUE(browserErrors->at(0).at(0).toString().contains("MoveDown"));
    stat->setExpanded(false);
    stat->setExpanded(true);
    EXPECT_EQ(childTexts(stat), (QStringList{"Arrays", "Wide", "Analog"}));
}

TEST_F(ItemExplorerTree, ClickingAndKeyingThroughTheTreeListsTheChosenBranchesLeaves)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"SimulatePLC", "BOOL"});
    EXPECT_EQ(availableTexts(), (QStringList{"In1", "In2", "Out1", "Out2"}));

    // Down to the next branch by keyboard: its leaves follow on key release.
    tree()->setFocus();
    // Key Down moves from BOOL to RAMP, and RAMP's leaves are listed without a click.
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_EQ(tree()->currentItem()->text(0), "RAMP");
    EXPECT_EQ(availableTexts(), (QStringList{"Byte", "Short", "Long", "Float", "Double"}));
}

}  // namespace
}  // namespace tagwell::test
