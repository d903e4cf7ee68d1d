/*
 * Checks the keyed tree of servers and groups: nodes are added under a parent key, found again
 * only by their exact key, and forgotten together with their subtree however they leave the tree.
 * A fixture builds one root, two servers and three groups before each test. Requests to select or
 * scroll made between BeginBatch and EndBatch wait for the outermost end, which applies only the
 * last selection, and only if that node still exists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "controls/xopc/XOPCTreeView.h"

namespace tagwell::test {
namespace {

// A root, two servers and their groups, as the data control builds them.
class XOPCTreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Root is added with an empty parent key and so has no parent node; each later call names
        // a parent added before it, since an unknown parent makes AddNode return nullptr.
        tree.AddNode({}, "Root", "OPC Servers", "NetHood");
        tree.AddNode("Root", "Server 0", "A", "Computer");
        tree.AddNode("Root", "Server 1", "B", "Computer");
        // Here the shown text equals the key, while the other nodes carry texts such as "A" or "G"
        // that differ from their keys.
        for (const char* group : {"Group 0 0", "Group 0 1"})
            tree.AddNode("Server 0", group, group, "Cardfile");
        tree.AddNode("Server 1", "Group 1 0", "G", "Cardfile");
    }

    XOPCTreeView tree;
};

TEST_F(XOPCTreeViewTest, FindsEveryNodeByItsExactKey)
{
    for (const char* key : {"Root", "Server 0", "Server 1", "Group 0 0", "Group 0 1", "Group 1 0"}) {
        QTreeWidgetItem* node = tree.Node(key);
        ASSERT_NE(node, nullptr) << key;
        EXPECT_EQ(XOPCTreeView::KeyOf(node), key);
    }
    // Lookup is case sensitive: "group 0 0" differs from an existing key only in case and still
    // finds nothing.
    EXPECT_EQ(tree.Node("group 0 0"), nullptr) << "keys compare exactly";
    EXPECT_EQ(tree.Node("Unknown"), nullptr);
    // An unknown parent does not fall back to a top-level node; AddNode returns nullptr instead.
    EXPECT_EQ(tree.AddNode("Unknown", "X", "X", "Cardfile"), nullptr) << "a node needs a known parent";
    EXPECT_EQ(tree.Node("Group 0 1")->parent(), tree.Node("Server 0"));
}

// However a node leaves the tree, it and everything below it can no longer
// be found, the rest still can, and its keys can be used again.
TEST_F(XOPCTreeViewTest, NodesThatLeaveTheTreeAreNotFoundAnyMore)
{
    // Each case names one way to take Server 0 out of the tree and performs it; SCOPED_TRACE puts
    // that name into any failure.
    struct Case {
        const char* how;
        std::function<void(XOPCTreeView&)> remove;
    };
    const Case cases[] = {
        {"RemoveNode", [](XOPCTreeView& t) { EXPECT_TRUE(t.RemoveNode("Server 0")); }},
        {"deleted", [](XOPCTreeView& t) { delete t.Node("Server 0"); }},
        {"taken", [](XOPCTreeView& t) {
             // takeChild detaches Server 0 with its groups, and the unique_ptr deletes the
             // detached subtree as the lambda returns.
             QTreeWidgetItem* root = t.Node("Root");
             std::unique_ptr<QTreeWidgetItem> taken(root->takeChild(root->indexOfChild(t.Node("Server 0"))));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // clear and a second SetUp rebuild the same six nodes before each case, since the case
        // before removed Server 0.
        tree.clear();
        SetUp();
        c.remove(tree);
        EXPECT_EQ(tree.Node("Server 0"), nullptr);
        EXPECT_EQ(tree.Node("Group 0 0"), nullptr);
        EXPECT_EQ(tree.Node("Group 0 1"), nullptr);
        EXPECT_NE(tree.Node("Server 1"), nullptr);
        EXPECT_NE(tree.Node("Group 1 0"), nullptr);
        // A new node under Server 1 reuses a removed group's key; Node must then return the new
        // item, not the old one.
        QTreeWidgetItem* again = tree.AddNode("Server 1", "Group 0 0", "again", "Cardfile");
        EXPECT_EQ(tree.Node("Group 0 0"), again);
    }
    // After clear nothing is found, and RemoveNode of a missing key reports false.
    tree.clear();
    EXPECT_EQ(tree.Node("Root"), nullptr);
    EXPECT_EQ(tree.Node("Group 1 0"), nullptr);
    EXPECT_FALSE(tree.RemoveNode("Server 1"));
}

// A node answers for its text, key and picture, and a new text or picture
// reaches the tree; other columns keep what they are given.
TEST_F(XOPCTreeViewTest, ANodeShowsItsTextKeyAndPictureAndTellsTheTreeOfChanges)
{
    QTreeWidgetItem* node = tree.Node("Group 0 1");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), "Group 0 1");
    EXPECT_EQ(node->data(0, XOPCTreeView::KeyRole).toString(), "Group 0 1");
    EXPECT_EQ(node->data(0, XOPCTreeView::ImageKeyRole).toString(), "Cardfile");
    // Nodes come without ItemIsEditable, so they cannot be renamed in place.
    EXPECT_FALSE(node->flags() & Qt::ItemIsEditable);

    QList<QTreeWidgetItem*> changed;
    // Records every itemChanged emission in order; the tree is also the context object, so the
    // connection ends with it.
    QObject::connect(&tree, &QTreeWidget::itemChanged, &tree,
                     [&changed](QTreeWidgetItem* item, int) { changed << item; });
    node->setText(0, "Renamed");
    EXPECT_EQ(node->text(0), "Renamed");
    EXPECT_EQ(changed, QList<QTreeWidgetItem*>{node});
    // Changing the picture through ImageKeyRole also emits itemChanged, giving two emissions
    // counted in all.
    node->setData(0, XOPCTreeView::ImageKeyRole, QStringLiteral("Sad"));
    EXPECT_EQ(node->data(0, XOPCTreeView::ImageKeyRole).toString(), "Sad");
    EXPECT_EQ(changed.size(), 2);
    // The tooltip role and a second column keep what they are given and leave column 0's text and
    // the key unchanged.
    node->setData(0, Qt::ToolTipRole, QStringLiteral("tip"));
    node->setText(1, "second column");
    EXPECT_EQ(node->data(0, Qt::ToolTipRole).toString(), "tip");
    EXPECT_EQ(node->text(1), "second column");
    EXPECT_EQ(node->text(0), "Renamed");
    // Renaming changed only the text; Node still finds the item by its key "Group 0 1".
    EXPECT_EQ(tree.Node("Group 0 1"), node) << "the key stays";
}

TEST_F(XOPCTreeViewTest, ABatchAppliesOnlyItsLastSelectionWhenItEnds)
{
    // Root is selected outside any batch, so it applies at once and must stay selected while the
    // batch is open.
    tree.SelectNode(tree.Node("Root"));
    // Batches nest: two begins need two ends before anything applies.
    tree.BeginBatch();
    tree.BeginBatch();
    tree.SelectNode(tree.Node("Group 0 0"));
    // A scroll between the selections does not change which selection wins.
    tree.ScrollToNode(tree.Node("Server 0"));
    tree.SelectNode(tree.Node("Group 1 0"));
    tree.EndBatch();
    EXPECT_EQ(tree.SelectedKey(), "Root") << "nothing applies before the outer batch ends";
    tree.EndBatch();
    EXPECT_EQ(tree.SelectedKey(), "Group 1 0");

    // Group 0 1 is selected and then removed inside the batch; at its end the waiting selection
    // names a gone node and is dropped, leaving Group 1 0.
    tree.BeginBatch();
    tree.SelectNode(tree.Node("Group 0 1"));
    tree.RemoveNode("Group 0 1");
    tree.EndBatch();
    EXPECT_EQ(tree.SelectedKey(), "Group 1 0") << "a node gone before the end is not selected";
    // This end finds no open batch; the next SelectNode, outside any batch, applies at once.
    tree.EndBatch();  // an unmatched end changes nothing
    tree.SelectNode(tree.Node("Server 1"));
    EXPECT_EQ(tree.SelectedKey(), "Server 1");
}

}  // namespace
}  // namespace tagwell::test
