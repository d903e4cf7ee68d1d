// The leaf list: filters, item IDs that stay with their entries, large
// branches.

#include "ItemExplorerFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTreeWidget>

#include "automation/sim/SimTag.h"

namespace tagwell::test {
namespace {

using ItemExplorerListing = ItemExplorerFixture;

// The name becomes the suffix of the test's name, so it must be a valid identifier and unique
// among the cases.
struct FilterCase {
    const char* name;
    const char* branch;  // below the root, "." between names
    const char* pattern;
    const char* dataType;  // text of the data type filter's entry
    const char* access;    // text of the access filter's entry
    QStringList expected;
};

class ItemExplorerFilters : public ItemExplorerFixture,
                            public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ItemExplorerFilters, ListsTheLeavesThatPassEveryFilter)
{
    const FilterCase& c = GetParam();
    explorer->Connect("", SimulationBackend::DemoProgId);
    // The branch path is split on "." into tree node names.
    listBranch(QString(c.branch).split('.'));

    auto* types = part<QComboBox>("DataTypeFilter");
    ASSERT_GE(types->findText(c.dataType), 0);
    // Setting the index in code does not emit activated, so the test emits it itself, as a user's
    // pick would.
    types->setCurrentIndex(types->findText(c.dataType));
    emit types->activated(types->currentIndex());
    auto* access = part<QComboBox>("AccessFilter");
    ASSERT_GE(access->findText(c.access), 0);
    access->setCurrentIndex(access->findText(c.access));
    emit access->activated(access->currentIndex());
    QLineEdit* pattern = part<QLineEdit>("ItemNameFilter");
    // Typing over the selected text replaces the whole pattern rather than adding to it.
    pattern->selectAll();
    QTest::keyClicks(pattern, c.pattern);
    // The listing started by typing runs queued, so events must run before the list is read.
    settle();

    EXPECT_EQ(availableTexts(), c.expected);
}

// "*" matches any run of characters and "?" exactly one; the Read Only and Write Only filters also
// pass read/write items, while Read/Write passes only those.
INSTANTIATE_TEST_SUITE_P(
    , ItemExplorerFilters,
    ::testing::Values(
        FilterCase{"AllOfABranch", "SimulatePLC.PHASED", "*", "Native", "Any",
                   {"Ramp1", "Ramp2", "Ramp3", "Ramp4", "Ramp5"}},
        FilterCase{"NamePattern", "SimulatePLC.PHASED", "*3", "Native", "Any", {"Ramp3"}},
        FilterCase{"NothingMatches", "SimulatePLC.PHASED", "Sine*", "Native", "Any", {}},
        FilterCase{"NameWithOneUnknownCharacter", "SimulatePLC.BOOL", "?n1", "Native", "Any",
                   {"In1"}},
        FilterCase{"DataType", "Static", "*", "Float", "Any", {"Float"}},
        FilterCase{"ReadOnly", "Access", "*", "Native", "Read Only", {"ReadOnly", "ReadWrite"}},
        FilterCase{"WriteOnly", "Access", "*", "Native", "Write Only", {"WriteOnly", "ReadWrite"}},
        FilterCase{"ReadWrite", "Access", "*", "Native", "Read/Write", {"ReadWrite"}},
        FilterCase{"AllTogether", "SimulatePLC.BOOL", "Out*", "Boolean", "Read/Write",
                   {"Out1", "Out2"}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST_F(ItemExplorerListing, ATypedDataTypeThatIsNotListedCountsAsAny)
{
    // Edit text that matches no entry gives code 0, and picking Long gives its listed code 3.
    auto* box = part<QComboBox>("DataType");
    box->setEditText("Quadruple");
    EXPECT_EQ(XOPCItemExplorer::BoxCode(*box), 0);
    box->setCurrentIndex(box->findText("Long"));
    EXPECT_EQ(XOPCItemExplorer::BoxCode(*box), 3);

    explorer->Connect("", SimulationBackend::DemoProgId);
    itemId()->setText("Static.Long");
    box->setEditText("Quadruple");
    click("cmdValidate");
    click("cmdAddItem");
    ASSERT_EQ(added->count(), 1);
    // The data type is the signal's second argument, and it is 0 for the unlisted typed text.
    EXPECT_EQ(added->at(0).at(1).value<qint16>(), 0);
}

TEST_F(ItemExplorerListing, EntriesKeepTheItemIdsOfTheirBranchWhereverTheBrowserWent)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"SimulatePLC", "BOOL"});
    selectAvailable({"In1", "Out2"});
    click("cmdAddToList");

    // Another branch opened, and the typing assistant walked elsewhere.
    expand({"Plant", "Area1", "Line1", "Motor1"});
    itemId()->setText("Static");
    itemId()->setFocus();
    QTest::keyClick(itemId(), '.');
    QTest::keyClick(assistant(), Qt::Key_Escape);

    clickAvailable("In2");
    // A clicked entry builds its full ID from the branch it was listed under, not from the branch
    // opened last or the path the assistant walked.
    EXPECT_EQ(itemId()->text(), "SimulatePLC.BOOL.In2");
    click("cmdAddToGroup");
    ASSERT_EQ(added->count(), 2);
    EXPECT_EQ(added->at(0).at(0).toString(), "SimulatePLC.BOOL.In1");
    EXPECT_EQ(added->at(1).at(0).toString(), "SimulatePLC.BOOL.Out2");

    // A filter reads the branch the list shows, not where the browser is.
    expand({"Static"});
    QLineEdit* pattern = part<QLineEdit>("ItemNameFilter");
    pattern->selectAll();
    QTest::keyClicks(pattern, "Out*");
    settle();
    EXPECT_EQ(availableTexts(), (QStringList{"Out1", "Out2"}));
    selectAvailable({"Out1"});
    click("cmdAddToList");
    // The first add gave two validations and this one the third, which still uses the BOOL branch.
    ASSERT_EQ(validated->count(), 3);
    EXPECT_EQ(validated->at(2).at(0).toString(), "SimulatePLC.BOOL.Out1");
}

TEST_F(ItemExplorerListing, FilterKeystrokesArrivingTogetherGiveOneListing)
{
    connectRecording();
    listBranch({"Static"});
    // Clears the counts from listing Static, so only the filter's own listing is counted.
    recording->calls->clear();

    QLineEdit* pattern = part<QLineEdit>("ItemNameFilter");
    pattern->selectAll();
    QTest::keyClicks(pattern, "Dou*");
    // The four keystrokes only schedule a listing; a single one runs when events are processed.
    EXPECT_EQ(calls("ShowLeafs"), 0);
    settle();
    EXPECT_EQ(calls("ShowLeafs"), 1);
    EXPECT_EQ(availableTexts(), QStringList{"Double"});
}

TEST_F(ItemExplorerListing, ABranchOfAHundredThousandLeavesListsInFullAndFilters)
{
    constexpr int Leaves = 100000;
    demo().addGeneratedTags("Bulk", Leaves, SimSignal::Static);
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"Bulk"});

    // The list model holds every leaf, even though only the visible rows are laid out.
    ASSERT_EQ(explorer->AvailableList()->Count(), Leaves);
    EXPECT_EQ(available()->model()->index(Leaves - 1, 0).data().toString(), "Tag100000");
    // Only what is on screen is laid out as rows.
    EXPECT_EQ(available()->indexAt(QPoint(2, 2)).row(), 0);

    QLineEdit* pattern = part<QLineEdit>("ItemNameFilter");
    pattern->selectAll();
    // "?" stands for one character, so exactly the ten names Tag99990 to Tag99999 match, and
    // Tag9999 and Tag100000 do not.
    QTest::keyClicks(pattern, "Tag9999?");
    settle();
    EXPECT_EQ(availableTexts(), (QStringList{"Tag99990", "Tag99991", "Tag99992", "Tag99993",
                                            "Tag99994", "Tag99995", "Tag99996", "Tag99997",
                                            "Tag99998", "Tag99999"}));
    clickAvailable("Tag99995");
    EXPECT_EQ(itemId()->text(), "Bulk.Tag99995");
}

TEST_F(ItemExplorerListing, AListingThatCannotBeReadLeavesTheListEmptyAndTellsTheHost)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    listBranch({"Static"});
    ASSERT_FALSE(availableTexts().isEmpty());
    demo().faults().fail("ShowLeafs", errors::E_FAIL_, 1);

    clickNode(node({"Static"}));

    // The earlier listing is cleared rather than kept, and the error reported names the call that
    // failed.
    EXPECT_TRUE(availableTexts().isEmpty());
    ASSERT_EQ(browserErrors->count(), 1);
    EXPECT_TRUE(browserErrors->at(0).at(0).toString().contains("ShowLeafs"));
}

TEST_F(ItemExplorerListing, ANameThatCannotBeReadEndsTheListingThere)
{
    explorer->Connect("", SimulationBackend::DemoProgId);
    QTreeWidgetItem* phased = expand({"SimulatePLC", "PHASED"});
    demo().faults().fail("Item", errors::E_FAIL_, 1);
    clickNode(phased);
    // Failing to read a name leaves no entries listed and reports one error.
    EXPECT_TRUE(availableTexts().isEmpty());
    EXPECT_EQ(browserErrors->count(), 1);
}

}  // namespace
}  // namespace tagwell::test
