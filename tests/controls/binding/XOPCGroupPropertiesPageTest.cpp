// The binding control's "OPC Items" page: what it shows of the control and
// its form, how edits survive moving between items, New and Remove, the
// item browser, and Apply.

#include "BindingFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "controls/binding/XOPCGroupProperties.h"
#include "controls/binding/cMember.h"
#include "controls/explorers/XOPCItemExplorer.h"
#include "dialogs/frmAddOPCItem.h"

namespace tagwell::test {
namespace {

class ItemsPageTest : public BindingFixture {
protected:
    void SetUp() override
    {
        BindingFixture::SetUp();
        addWidget<QLabel>("lblValue");
        addWidget<QLineEdit>("txtEntry");
        addWidget<QSlider>("sldLevel");
        (new XOPCGroup(form.get()))->setObjectName("XOPCGroup2");
        // Each row gives item ID, Bound, buddy control, buddy property and scaling, as the first
        // item's shown values confirm; item 2 has only an ID and is unbound, and item 3 names
        // "lblMissing", which is not on the form.
        setItems({{"Static.Double", true, "txtEntry", "text", 2},
                  {"Static.Long"},
                  {"Static.Short", true, "lblMissing", "caption", 1}});
        page = std::make_unique<XOPCGroupProperties>();
        // The page loads the control's items when handed the selection, so it must come after
        // setItems.
        page->SetSelectedControls({control});
        page->show();
    }

    void TearDown() override
    {
        // The page is released while the control it was given is still alive, before the fixture's
        // own teardown runs.
        page.reset();
        BindingFixture::TearDown();
    }

public:
    template <class W>
    W* part(const char* name) const
    {
        // A missing part records a non-fatal failure that names it and returns null.
        W* found = page->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLineEdit* itemId() const { return part<QLineEdit>("txtItemID"); }
    QLineEdit* index() const { return part<QLineEdit>("txtItemIndex"); }
    QLineEdit* scaling() const { return part<QLineEdit>("txtScaling"); }
    QCheckBox* bound() const { return part<QCheckBox>("chkBound"); }
    QComboBox* buddies() const { return part<QComboBox>("cboBuddyControls"); }
    QComboBox* properties() const { return part<QComboBox>("cboBuddyProperty"); }

    // Replaces a box's text the way a user types it.
    static void type(QLineEdit* box, const QString& text)
    {
        // Selecting all and deleting, then sending each key, edits the box through the keyboard
        // rather than setText, so the page reacts as it does to a user.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    void click(const char* button) const { part<QAbstractButton>(button)->click(); }
    // Types a number into the index box and presses Enter.
    void enterIndex(const QString& text) const
    {
        type(index(), text);
        QTest::keyClick(index(), Qt::Key_Return);
    }

    static QStringList entries(const QComboBox* box)
    {
        QStringList all;
        for (int i = 0; i < box->count(); ++i)
            all << box->itemText(i);
        return all;
    }

    QStringList controlItemIds() const
    {
        QStringList ids;
        // Control item numbers are 1-based and taken as qint16.
        for (int i = 1; i <= control->ItemCount(); ++i)
            ids << control->ItemID(qint16(i));
        return ids;
    }

    std::unique_ptr<XOPCGroupProperties> page;
};

// ------------------------------------------------------------ layout

struct TextCase {
    const char* objectName;
    const char* text;
};

TEST_F(ItemsPageTest, ShowsItsPartsWithTheirTexts)
{
    EXPECT_EQ(page->windowTitle(), "OPC Items");
    // 5850 twips at 15 twips per pixel is 390 pixels.
    EXPECT_EQ(page->width(), 390) << "5850 twips";
    for (const TextCase& c : {TextCase{"cmdAdd", "New"}, TextCase{"cmdRemove", "Remove"},
                              TextCase{"cmdBrowseItems", "Browse..."}, TextCase{"chkBound", "Bound"}}) {
        EXPECT_EQ(part<QAbstractButton>(c.objectName)->text(), c.text) << c.objectName;
    }
    for (const TextCase& c : {TextCase{"lblItemIndex", "Item Index:"}, TextCase{"lblItemID", "ItemID:"},
                              TextCase{"lblBuddyControls", "BuddyControl:"},
                              TextCase{"lblBuddyProperty", "BuddyProperty:"},
                              TextCase{"lblScaling", "BuddyScaling:"}}) {
        EXPECT_EQ(part<QLabel>(c.objectName)->text(), c.text) << c.objectName;
    }
    for (const TextCase& c : {TextCase{"fraSelect", "Edit Items"}, TextCase{"fraItems", "OPC Item Properties"},
                              TextCase{"fraBinding", "Binding"}}) {
        EXPECT_EQ(part<QGroupBox>(c.objectName)->title(), c.text) << c.objectName;
    }
    for (const TextCase& c : {TextCase{"cmdFirst", "First Item"}, TextCase{"cmdDown", "Previous Item"},
                              TextCase{"cmdUp", "Next Item"}, TextCase{"cmdLast", "Last Item"}}) {
        EXPECT_EQ(part<QToolButton>(c.objectName)->toolTip(), c.text) << c.objectName;
    }
    // The design-time binding box exists on the page but stays hidden and disabled.
    QCheckBox* designTime = part<QCheckBox>("chkDesignTimeBinding");
    EXPECT_FALSE(designTime->isVisible());
    EXPECT_FALSE(designTime->isEnabled());
}

// ------------------------------------------------------------ showing

TEST_F(ItemsPageTest, ShowsTheFirstItemAndTheWidgetsOfTheForm)
{
    EXPECT_EQ(index()->text(), "1");
    EXPECT_EQ(itemId()->text(), "Static.Double");
    EXPECT_TRUE(bound()->isChecked());
    EXPECT_TRUE(part<QGroupBox>("fraBinding")->isEnabled());
    EXPECT_EQ(scaling()->text(), "2");
    EXPECT_EQ(entries(buddies()), (QStringList{"lblValue", "sldLevel", "txtEntry"}));
    EXPECT_EQ(buddies()->currentText(), "txtEntry");
    const QStringList offered = entries(properties());
    EXPECT_TRUE(offered.contains("text"));
    EXPECT_TRUE(offered.contains("placeholderText"));
    // Only settable properties are offered: hasSelectedText can only be read, and objectName is
    // left out.
    EXPECT_FALSE(offered.contains("hasSelectedText")) << "read-only";
    EXPECT_FALSE(offered.contains("objectName"));
    QStringList sorted = offered;
    // The offered list is copied and sorted case-insensitively; equality means the combo already
    // lists properties in that order.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(offered, sorted);
    EXPECT_EQ(properties()->currentText(), "text");
    // Loading the first item into the page does not count as an edit.
    EXPECT_FALSE(page->Changed());
}

TEST_F(ItemsPageTest, ABuddyNotOnTheFormIsShownAsTypedWithNoProperties)
{
    click("cmdLast");
    EXPECT_EQ(itemId()->text(), "Static.Short");
    EXPECT_EQ(buddies()->currentText(), "lblMissing");
    // An editable combo shows a name that is in none of its entries as typed text, with index -1
    // and no property list to offer.
    EXPECT_EQ(buddies()->currentIndex(), -1);
    EXPECT_EQ(properties()->count(), 0);
    EXPECT_EQ(properties()->currentText(), "caption");
}

TEST_F(ItemsPageTest, ChoosingAWidgetOffersItsSettableProperties)
{
    const int slider = buddies()->findText("sldLevel");
    buddies()->setCurrentIndex(slider);
    // setCurrentIndex does not emit textActivated, which Qt emits only for user choices, so the
    // test emits it to act like a user picking the slider.
    emit buddies()->textActivated("sldLevel");
    const QStringList offered = entries(properties());
    EXPECT_TRUE(offered.contains("value"));
    EXPECT_TRUE(offered.contains("maximum"));
    EXPECT_FALSE(offered.contains("text"));
    // Picking a different buddy marks the page changed.
    EXPECT_TRUE(page->Changed());
}

TEST_F(ItemsPageTest, PropertyMembersComeFromTheTypeInformation)
{
    QLineEdit box;
    // A readable and writable property yields two members, one for get and one for put; a
    // read-only one yields only the get member.
    const std::vector<cMember> members = cMember::PropertiesOf(box);
    auto kindOf = [&](const QString& name) {
        QStringList kinds;
        for (const cMember& m : members)
            if (m.MemberName == name)
                kinds << m.MemberType;
        return kinds;
    };
    EXPECT_EQ(kindOf("text"), (QStringList{"INVOKE_PROPERTYGET", "INVOKE_PROPERTYPUT"}));
    EXPECT_EQ(kindOf("hasSelectedText"), QStringList{"INVOKE_PROPERTYGET"});
    EXPECT_TRUE(kindOf("objectName").isEmpty());
    // Only the exact single-flag values have a name: 3 combines FUNC and PROPERTYGET, and 64 is no
    // known kind, so both give an empty string.
    const std::pair<int, const char*> kinds[] = {{0, "INVOKE_UNKNOWN"}, {1, "INVOKE_FUNC"},
                                                 {2, "INVOKE_PROPERTYGET"}, {4, "INVOKE_PROPERTYPUT"},
                                                 {8, "INVOKE_PROPERTYPUTREF"}, {16, "INVOKE_EVENTFUNC"},
                                                 {32, "INVOKE_CONST"}, {3, ""}, {64, ""}};
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(cMember::InvokeKindText(kind), text) << kind;
}

TEST_F(ItemsPageTest, BoundEnablesTheBindingPart)
{
    // Item 2 is unbound, so the whole binding part starts disabled.
    click("cmdUp");
    ASSERT_FALSE(bound()->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{page->findChild<QGroupBox*>("fraBinding"), buddies(),
                                                         properties(), scaling()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Checking Bound enables the group box and all three of its fields together.
    bound()->click();
    for (QWidget* w : std::initializer_list<QWidget*>{page->findChild<QGroupBox*>("fraBinding"), buddies(),
                                                         properties(), scaling()})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(page->Changed());
}

// ------------------------------------------------------------ edits across moves

struct MoveCase {
    const char* name;
    // Runs after item 2 has been edited and before Apply, to check that the edits are kept however
    // the page leaves or stays on the item.
    std::function<void(ItemsPageTest&)> move;
};

// Gives gtest the case's name to print instead of a byte dump of the struct.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class EditAcrossMoveTest : public ItemsPageTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(EditAcrossMoveTest, TheEditedItemKeepsItsEdits)
{
    click("cmdUp");  // item 2
    type(itemId(), "Edited.Item");
    bound()->click();
    // setEditText writes a name into the editable combo without choosing one of its entries.
    buddies()->setEditText("lblValue");
    properties()->setEditText("text");
    type(scaling(), "0.5");

    GetParam().move(*this);
    // Whatever the move, Apply must store item 2's edits under number 2.
    ASSERT_TRUE(page->ApplyChanges());

    EXPECT_EQ(control->ItemID(2), "Edited.Item");
    EXPECT_TRUE(control->Bound(2));
    EXPECT_EQ(control->BuddyControl(2), "lblValue");
    EXPECT_EQ(control->BuddyProperty(2), "text");
    EXPECT_EQ(control->BuddyScaling(2), 0.5);
    // The neighbours are checked to show that the edits were not copied onto the item shown after
    // the move.
    EXPECT_EQ(control->ItemID(1), "Static.Double");
    EXPECT_EQ(control->ItemID(3), "Static.Short");
}

INSTANTIATE_TEST_SUITE_P(
    ItemsPage, EditAcrossMoveTest,
    ::testing::Values(MoveCase{"Next", [](ItemsPageTest& t) { t.click("cmdUp"); }},
                      MoveCase{"Previous", [](ItemsPageTest& t) { t.click("cmdDown"); }},
                      MoveCase{"First", [](ItemsPageTest& t) { t.click("cmdFirst"); }},
                      MoveCase{"Last", [](ItemsPageTest& t) { t.click("cmdLast"); }},
                      MoveCase{"IndexEntered", [](ItemsPageTest& t) { t.enterIndex("3"); }},
                      MoveCase{"New", [](ItemsPageTest& t) { t.click("cmdAdd"); }},
                      MoveCase{"NoMoveAtAll", [](ItemsPageTest&) {}},
                      MoveCase{"AwayAndBack", [](ItemsPageTest& t) {
                          t.click("cmdFirst");
                          t.click("cmdUp");
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Item 1 stays current because Return was never pressed, so Apply stores "Changed.First" as item 1
// and leaves item 3 as it was.
TEST_F(ItemsPageTest, AnIndexTypedButNotEnteredDoesNotChooseWhereApplyStores)
{
    type(itemId(), "Changed.First");
    type(index(), "3");
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(controlItemIds(), (QStringList{"Changed.First", "Static.Long", "Static.Short"}));
}

struct IndexCase {
    const char* typed;
    int shown;
};

TEST_F(ItemsPageTest, TheIndexBoxOnlyChoosesAnItemBetweenOneAndTheCount)
{
    // Cases run in order, each starting from the last: "60" is cut to the count of 3, while "0"
    // and "-4" are raised to 1; after "3", the non-number "many" leaves item 3 shown.
    for (const IndexCase& c : {IndexCase{"2", 2}, IndexCase{"60", 3}, IndexCase{"0", 1}, IndexCase{"-4", 1},
                               IndexCase{"3", 3}, IndexCase{"many", 3}}) {
        enterIndex(c.typed);
        EXPECT_EQ(page->CurrentItem(), c.shown) << c.typed;
        // The box is rewritten with the item actually chosen, so "60" reads back as "3".
        EXPECT_EQ(index()->text(), QString::number(c.shown)) << c.typed;
    }
    EXPECT_EQ(itemId()->text(), "Static.Short");
    EXPECT_TRUE(part<QPushButton>("cmdRemove")->isEnabled());
    ASSERT_TRUE(page->ApplyChanges());
    // Moving between items alone stores no changes.
    EXPECT_EQ(controlItemIds(), (QStringList{"Static.Double", "Static.Long", "Static.Short"}));
}

// ------------------------------------------------------------ New and Remove

TEST_F(ItemsPageTest, NewAddsAnEmptyItemWithScalingOne)
{
    // Counts how often the page reports its changed state; New must report it exactly once.
    QSignalSpy changed(page.get(), &XOPCGroupProperties::ChangedStateChanged);
    click("cmdAdd");
    EXPECT_EQ(page->PageItemCount(), 4);
    EXPECT_EQ(page->CurrentItem(), 4);
    EXPECT_EQ(itemId()->text(), "");
    EXPECT_EQ(scaling()->text(), "1");
    EXPECT_FALSE(bound()->isChecked());
    EXPECT_FALSE(part<QPushButton>("cmdAdd")->isEnabled()) << "until the next apply";
    EXPECT_EQ(changed.count(), 1);

    type(itemId(), "Static.Float");
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(control->ItemCount(), 4);
    EXPECT_EQ(control->ItemID(4), "Static.Float");
    // The new item's default scaling of 1 reaches the control unchanged.
    EXPECT_EQ(control->BuddyScaling(4), 1.0);
    EXPECT_TRUE(part<QPushButton>("cmdAdd")->isEnabled());
}

TEST_F(ItemsPageTest, WithFiftyItemsNewDoesNothing)
{
    std::vector<ItemRow> rows(XOPCGroup::MaxItems, ItemRow{"Static.Double"});
    setItems(rows);
    // The page is re-selected so that it reloads the fifty items.
    page->SetSelectedControls({control});
    EXPECT_FALSE(part<QPushButton>("cmdAdd")->isEnabled());
    // Calls the slot directly, past the disabled button, to show that the page itself also refuses
    // a 51st item and stays unchanged.
    page->AddNewItem();
    EXPECT_EQ(page->PageItemCount(), 50);
    EXPECT_FALSE(page->Changed());
}

TEST_F(ItemsPageTest, NextOnTheLastAndPreviousOnTheFirstStayAndRemoveTakesThatItem)
{
    click("cmdLast");
    // Next on the last item stays on item 3 and does not wrap.
    click("cmdUp");
    EXPECT_EQ(page->CurrentItem(), 3);
    click("cmdRemove");
    EXPECT_EQ(page->PageItemCount(), 2);
    // Removing the last item shows the new last one, item 2.
    EXPECT_EQ(page->CurrentItem(), 2);
    EXPECT_EQ(itemId()->text(), "Static.Long");

    click("cmdFirst");
    // Previous on the first item stays on item 1.
    click("cmdDown");
    EXPECT_EQ(page->CurrentItem(), 1);
    click("cmdRemove");
    EXPECT_EQ(page->PageItemCount(), 1);
    // Removing item 1 moves "Static.Long" up to number 1.
    EXPECT_EQ(itemId()->text(), "Static.Long");

    click("cmdRemove");
    // Remove never takes the only item left.
    EXPECT_EQ(page->PageItemCount(), 1) << "the last item stays";
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(controlItemIds(), QStringList{"Static.Long"});
}

TEST_F(ItemsPageTest, RemoveKeepsTheEditsOfOtherItems)
{
    type(itemId(), "Edited.First");
    click("cmdUp");
    // Item 2 is removed after item 1 was edited; item 3 moves up to number 2 and keeps its buddy,
    // "lblMissing".
    click("cmdRemove");
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(controlItemIds(), (QStringList{"Edited.First", "Static.Short"}));
    EXPECT_EQ(control->BuddyControl(2), "lblMissing");
}

// ------------------------------------------------------------ applying

TEST_F(ItemsPageTest, ApplyReplacesTheControlsItemsAndDisconnectsIt)
{
    ASSERT_TRUE(control->Connect());
    // Apply must disconnect a connected control exactly once.
    QSignalSpy disconnected(control, &XOPCGroup::Disconnected);
    type(itemId(), "Static.Float");
    EXPECT_TRUE(page->Changed());
    EXPECT_TRUE(page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->isEnabled());

    // The dialog's Apply button is used here rather than ApplyChanges, so the button's wiring is
    // covered too.
    page->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();

    EXPECT_FALSE(page->Changed());
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(control->GroupReady());
    EXPECT_EQ(control->ItemID(1), "Static.Float");
    // The untouched scaling of item 1 keeps its stored value of 2.
    EXPECT_EQ(control->BuddyScaling(1), 2.0);
}

TEST_F(ItemsPageTest, AScalingThatIsNoNumberKeepsTheOneStored)
{
    // "twice" is not a number, so Apply keeps item 1's stored scaling of 2.
    type(scaling(), "twice");
    ASSERT_TRUE(page->ApplyChanges());
    EXPECT_EQ(control->BuddyScaling(1), 2.0);
}

// ------------------------------------------------------------ browsing

TEST_F(ItemsPageTest, BrowsedItemsGoIntoTheItemIdBoxAndTheDialogGoesAfterItClosed)
{
    // Gives the browser a server to open.
    control->setServerProgID(SimulationBackend::DemoProgId);
    QPointer<frmAddOPCItem> browser;
    bool aliveAfterClosed = false;
    // Called with each dialog the page opens, acting for the user; its return value serves as the
    // dialog's result.
    dialogs.script = [&](QDialog& dialog) {
        browser = qobject_cast<frmAddOPCItem*>(&dialog);
        // Any other dialog is closed at once with 0.
        if (!browser)
            return 0;
        QObject::connect(browser, &frmAddOPCItem::Closed, browser, [&] { aliveAfterClosed = true; });
        emit browser->AddItem("Static.Float", 0, true, false);
        // Each browsed item replaces the ID box's text, so the later "Static.String" is what
        // stays.
        emit browser->AddItem("Static.String", 0, true, false);
        // Escape on the explorer closes the browser, which emits Closed.
        QTest::keyClick(browser->Explorer(), Qt::Key_Escape);
        // Stays true only if Closed fired and the QPointer still held the browser afterwards,
        // which means it was not deleted synchronously.
        aliveAfterClosed = aliveAfterClosed && browser;
        return 0;
    };

    click("cmdBrowseItems");

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].windowTitle, "OPC Browser and Item Entry");
    EXPECT_EQ(itemId()->text(), "Static.String");
    EXPECT_TRUE(page->Changed());
    EXPECT_TRUE(aliveAfterClosed) << "not deleted inside its own Closed";
    // Deletion is only deferred, so flushing the deferred deletes is what must clear the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(browser.isNull());
}

}  // namespace
}  // namespace tagwell::test
