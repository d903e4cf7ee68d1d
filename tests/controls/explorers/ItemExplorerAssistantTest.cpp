// The typing assistant: "." in the item ID box offers the next level.

#include "ItemExplorerFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "automation/sim/SimAddressSpace.h"

namespace tagwell::test {
namespace {

// Every test starts connected to the demonstration server with an empty, focused item ID box, so a
// typed dot asks for the root level.
class ItemExplorerAssistant : public ItemExplorerFixture {
protected:
    void SetUp() override
    {
        ItemExplorerFixture::SetUp();
        explorer->Connect("", SimulationBackend::DemoProgId);
        itemId()->clear();
        itemId()->setFocus();
    }

    // Sends a real key press to the line edit, which is what brings up the assistant; setting the
    // text directly would not.
    void typeDot() { QTest::keyClick(itemId(), '.'); }

    // Highlights the entry shown with that text and presses the key on it.
    void accept(const QString& text, Qt::Key key = Qt::Key_Return)
    {
        // indexOf gives -1 for a text that is not shown, and the assertion below turns that into a
        // failure naming the text.
        const int row = int(assistantTexts().indexOf(text));
        ASSERT_GE(row, 0) << text.toStdString();
        assistant()->setCurrentIndex(assistant()->model()->index(row, 0));
        QTest::keyClick(assistant(), key);
    }

    // Adds a tag with only its item ID set to the demonstration address space; the next listing
    // already shows it, as the root-level test checks.
    void addTag(const std::string& itemId)
    {
        SimTag::Definition tag;
        tag.itemId = itemId;
        demo().addressSpace().add(tag);
    }
};

TEST_F(ItemExplorerAssistant, DotInAnEmptyBoxOffersTheRootBranchesFirstThenItsLeaves)
{
    addTag("TopLevelLeaf");
    typeDot();

    EXPECT_TRUE(assistant()->isVisible());
    EXPECT_TRUE(assistant()->isEnabled());
    EXPECT_TRUE(assistant()->hasFocus());
    // Branches carry a leading "+" and come before leaves, and the box keeps the dot that opened
    // the list.
    EXPECT_EQ(assistantTexts(),
              (QStringList{"+SimulatePLC", "+Static", "+Access", "+Plant", "TopLevelLeaf"}));
    EXPECT_EQ(itemId()->text(), ".");
}

TEST_F(ItemExplorerAssistant, AcceptedBranchLeavesItsBareNameAndTheNextDotGoesOneLevelDeeper)
{
    typeDot();
    accept("+SimulatePLC");

    // Accepting a branch drops the "+" and the typed dot, so the bare name replaces the text; the
    // cursor sits after its 11 characters with nothing selected, ready for the next dot.
    EXPECT_EQ(itemId()->text(), "SimulatePLC");
    EXPECT_FALSE(assistant()->isVisible());
    EXPECT_TRUE(itemId()->hasFocus());
    EXPECT_EQ(itemId()->cursorPosition(), 11);
    EXPECT_FALSE(itemId()->hasSelectedText());

    typeDot();
    EXPECT_EQ(assistantTexts(),
              (QStringList{"+PHASED", "+BOOL", "+RAMP", "+SINE", "+RANDOM", "+ARRAY", "+STRING"}));
    // Space accepts an entry as Return does.
    accept("+BOOL", Qt::Key_Space);
    typeDot();
    EXPECT_EQ(assistantTexts(), (QStringList{"In1", "In2", "Out1", "Out2"}));
    assistant()->setCurrentIndex(assistant()->model()->index(2, 0));
    settle();  // the list lays its rows out when it is first shown
    const QPoint out1 = assistant()->visualRect(assistant()->currentIndex()).center();
    // Both clicks land on the centre of Out1's row; afterwards the leaf has joined the path typed
    // so far and the cursor is at its end.
    QTest::mouseClick(assistant()->viewport(), Qt::LeftButton, {}, out1);
    QTest::mouseDClick(assistant()->viewport(), Qt::LeftButton, {}, out1);
    EXPECT_EQ(itemId()->text(), "SimulatePLC.BOOL.Out1");
    EXPECT_EQ(itemId()->cursorPosition(), itemId()->text().size());
}

TEST_F(ItemExplorerAssistant, EscapeClosesTheListAndKeepsWhatWasTyped)
{
    itemId()->setText("Static");
    itemId()->setFocus();
    typeDot();
    ASSERT_TRUE(assistant()->isVisible());

    // Escape goes to the list because the list holds the focus while it is shown.
    QTest::keyClick(assistant(), Qt::Key_Escape);

    EXPECT_FALSE(assistant()->isVisible());
    EXPECT_FALSE(assistant()->isEnabled());
    EXPECT_TRUE(itemId()->hasFocus());
    EXPECT_EQ(itemId()->text(), "Static.");
}

TEST_F(ItemExplorerAssistant, NamesWithAPlusKeepItOnlyTheBranchMarkerGoes)
{
    addTag("Odd.A+B.Leaf");
    addTag("Odd.+X");
    itemId()->setText("Odd");
    itemId()->setFocus();
    typeDot();
    // Only a leading "+" marks a branch. "A+B" is a branch whose name contains a plus and is shown
    // as "+A+B"; "+X" is a leaf whose own name starts with one and is shown as it is.
    EXPECT_EQ(assistantTexts(), (QStringList{"+A+B", "+X"}));

    accept("+A+B");
    EXPECT_EQ(itemId()->text(), "Odd.A+B");
    typeDot();
    EXPECT_EQ(assistantTexts(), QStringList{"Leaf"});
    QTest::keyClick(assistant(), Qt::Key_Escape);

    itemId()->setText("Odd");
    itemId()->setFocus();
    typeDot();
    // The branch role, not the text, tells this leaf from a branch, so accepting it keeps its own
    // "+" in the item ID.
    const int leaf = int(assistantTexts().lastIndexOf("+X"));
    ASSERT_EQ(leaf, 1);
    EXPECT_FALSE(assistant()->model()->index(leaf, 0).data(BrowseEntryListModel::BranchRole).toBool());
    assistant()->setCurrentIndex(assistant()->model()->index(leaf, 0));
    QTest::keyClick(assistant(), Qt::Key_Return);
    EXPECT_EQ(itemId()->text(), "Odd.+X");
}

TEST_F(ItemExplorerAssistant, APathThatLeadsNowhereOffersNothing)
{
    // The cases are an unknown first name, an unknown name under a known branch and an empty name
    // between two dots; none of them opens the list, and the typed dot stays.
    for (const char* typed : {"Foo.Static", "Static.Nothing", "Static..Arrays"}) {
        SCOPED_TRACE(typed);
        itemId()->setText(typed);
        itemId()->setFocus();
        typeDot();
        EXPECT_FALSE(assistant()->isVisible());
        EXPECT_EQ(itemId()->text(), QString(typed) + ".");
    }
}

TEST_F(ItemExplorerAssistant, TheListGoesWhenItLosesTheFocusAndStaysAwayWhenSwitchedOff)
{
    typeDot();
    ASSERT_TRUE(assistant()->isVisible());
    // Moving the focus to another control hides the list.
    part<QLineEdit>("ItemNameFilter")->setFocus();
    EXPECT_FALSE(assistant()->isVisible());

    // With the intellisense box unchecked, a dot is typed as plain text and no list appears.
    part<QCheckBox>("chkIntellisense")->setChecked(false);
    itemId()->clear();
    itemId()->setFocus();
    typeDot();
    EXPECT_FALSE(assistant()->isVisible());
    EXPECT_EQ(itemId()->text(), ".");
}

TEST_F(ItemExplorerAssistant, TypingEmptiesTheStatusAndEnablesValidate)
{
    itemId()->setText("Static.Double");
    // Validating an existing item leaves a status, which the next keystroke in the box clears
    // while the validate button stays usable.
    click("cmdValidate");
    ASSERT_FALSE(explorer->LastStatus().isEmpty());
    QTest::keyClick(itemId(), Qt::Key_Backspace);
    EXPECT_TRUE(explorer->LastStatus().isEmpty());
    EXPECT_TRUE(part<QPushButton>("cmdValidate")->isEnabled());
}

}  // namespace
}  // namespace tagwell::test
