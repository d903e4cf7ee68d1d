// The write dialog: what it shows for an item, which texts it accepts as the
// value of each type, which write it asks for, and how it closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "dialogs/frmWriteOPCItem.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// One handed-over write: its mode and the value.
struct Request {
    // True when the dialog emitted AsyncWrite and false when it emitted SyncWrite, as the two
    // handlers in open record it.
    bool async = false;
    Variant value;
};

// Each test gets a fresh connection named "Server 0" to the simulated demo server, holding one
// group "G"; open then adds one item to that group and builds the dialog for it.
class WriteDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher and message box service are installed before the server exists, so
        // anything the server or dialog posts or shows goes to clock and boxes; TearDown removes
        // them only after every object that could use them is gone.
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        // Resetting the shared simulation gives every test the same starting values, which the
        // expectations on shown and kept values rely on.
        SimulationBackend::shared()->reset();
        server = std::make_shared<cOPCServer>();
        ASSERT_TRUE(server->ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
        std::string name = "G";
        std::string key;
        // AddOPCGroup returns the new group's key through key; the group is then looked up in the
        // server's collection under that key.
        ASSERT_TRUE(server->AddOPCGroup(name, 100, 0, true, true, key));
        group = *server->GetOPCServerGroupCollection().find(key);
    }
    void TearDown() override
    {
        // Destroyed in reverse order of dependence: the dialog that holds the item first, then the
        // group, then the server.
        dialog.reset();
        group.reset();
        server.reset();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    // A dialog set up for the item, whose write requests are recorded.
    void open(const std::string& itemId)
    {
        std::string key;
        ASSERT_TRUE(group->AddOPCItem(itemId, 0, true, true, false, key)) << itemId;
        // The items collection is looked up with the key AddOPCItem returned, minus its first four
        // characters.
        item = *group->GetOPCGroupItemsCollection().find(key.substr(4));
        dialog = std::make_unique<frmWriteOPCItem>();
        // The dialog is the context of each connection, so the handlers stop with it; they are
        // connected before Setup and show so that no emitted write or close is missed.
        QObject::connect(dialog.get(), &frmWriteOPCItem::AsyncWrite, dialog.get(),
                         [this](const Variant& v) { requests.push_back({true, v}); });
        QObject::connect(dialog.get(), &frmWriteOPCItem::SyncWrite, dialog.get(),
                         [this](const Variant& v) { requests.push_back({false, v}); });
        QObject::connect(dialog.get(), &frmWriteOPCItem::Closed, dialog.get(), [this] { ++closed; });
        dialog->Setup(item);
        dialog->show();
    }

    // Finds a widget of the dialog by object name and records the name as a failure when it is not
    // there.
    template <class W>
    W& child(const char* name)
    {
        W* widget = dialog->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QLineEdit& valueBox() { return child<QLineEdit>("WriteValue"); }
    // Writes whatever is pending, the same way a click on Apply does.
    void apply() { child<QPushButton>("cmdApply").click(); }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    std::shared_ptr<cOPCServer> server;
    std::shared_ptr<cOPCGroup> group;
    std::shared_ptr<cOPCItem> item;
    std::unique_ptr<frmWriteOPCItem> dialog;
    std::vector<Request> requests;
    // How many times the dialog emitted Closed.
    int closed = 0;
};

TEST_F(WriteDialogTest, ShowsTheItemAndItsCurrentValueWithNothingPending)
{
    open("Static.Double");

    EXPECT_EQ(dialog->windowTitle(), "OPC Write Item");
    EXPECT_EQ(child<QLineEdit>("ItemID").text(), "Static.Double");
    EXPECT_EQ(child<QLineEdit>("DataType").text(), "Double - 64 bit Real");
    EXPECT_EQ(valueBox().text(), "2.25");
    EXPECT_EQ(child<QLabel>("Label2").text(), "Numeric values:");
    // The On/Off buttons are hidden for a non-Boolean item; Apply stays disabled because nothing
    // has been edited yet, and the asynchronous mode is the one checked at start.
    EXPECT_TRUE(child<QRadioButton>("BooleanOn").isHidden());
    EXPECT_FALSE(child<QPushButton>("cmdApply").isEnabled());
    EXPECT_TRUE(child<QCheckBox>("chkAsync").isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkSynchronous").isChecked());
}

TEST_F(WriteDialogTest, ABooleanItemIsEditedWithOnAndOff)
{
    open("Static.Boolean");
    // A Boolean item is edited with the On/Off pair instead of the text box, and the pair starts
    // from the item's current value.
    ASSERT_TRUE(child<QRadioButton>("BooleanOn").isChecked()) << "the item is True";
    EXPECT_TRUE(valueBox().isHidden());

    // Choosing Off clears On, as radio buttons do, and Apply then hands over Variant(false).
    child<QRadioButton>("BooleanOff").click();
    EXPECT_FALSE(child<QRadioButton>("BooleanOn").isChecked());
    apply();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value, Variant(false));
}

// One row of the table: the item, the text typed into the box, and what the dialog should hand
// over, if anything.
struct TextCase {
    const char* name;
    const char* item;
    const char* typed;
    const char* handedOver;  // the value's text, elements joined by "|"; nullptr: refused
    uint16_t type;           // the value's type code
};

// Lets gtest name a failing row by its item and typed text.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.item << " \"" << c.typed << '"'; }

// A value as the table writes it.
std::string textOf(const Variant& value)
{
    // A scalar is printed with toString; array elements are joined, so the elements 1, 2 and 3
    // give "1|2|3".
    if (!value.isArray())
        return value.toString();
    std::string text;
    for (const Variant& element : value.toArray().elements)
        text += (text.empty() ? "" : "|") + element.toString();
    return text;
}

class WriteDialogTexts : public WriteDialogTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WriteDialogTexts, AcceptsOnlyWhatTheTypeCanHold)
{
    const TextCase& c = GetParam();
    open(c.item);

    valueBox().setText(QString::fromUtf8(c.typed));
    apply();

    // On acceptance exactly one write goes out with the expected text and type, no message is
    // shown and the edit no longer counts as pending; on refusal nothing is written, one message
    // saying "Nothing was written" appears and the edit stays pending.
    if (c.handedOver) {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(textOf(requests[0].value), c.handedOver);
        EXPECT_EQ(requests[0].value.type(), c.type);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(dialog->Changed());
    } else {
        EXPECT_TRUE(requests.empty()) << "nothing is written";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].prompt.find("Nothing was written"), std::string::npos);
        EXPECT_TRUE(dialog->Changed()) << "the edit waits to be corrected";
    }
}

// Worked rows: "-1.5e3" on a short item goes out as the double -1500 and "  7 " loses its blanks,
// while a blank inside a number, trailing letters, "1,000" or empty text is refused. In arrays,
// empty pieces keep the current elements (",,5" gives 0.5|1.5|5), missing pieces keep the rest
// (7|20|30), extra pieces are dropped, and a bad piece or 300 for a byte refuses the whole write.
// In the string array the blank after a comma is left out while the trailing blank is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteDialogTexts,
    ::testing::Values(
        TextCase{"Number", "Static.Double", "12", "12", vtR8},
        TextCase{"BlankInside", "Static.Double", " 1 2 ", nullptr, 0},
        TextCase{"Exponent", "Static.Short", "-1.5e3", "-1500", vtR8},
        TextCase{"BlanksAround", "Static.Short", "  7 ", "7", vtR8},
        TextCase{"LettersAfter", "Static.Short", "12abc", nullptr, 0},
        TextCase{"Letters", "Static.Double", "abc", nullptr, 0},
        TextCase{"Empty", "Static.Double", "", nullptr, 0},
        TextCase{"GroupSeparator", "Static.Long", "1,000", nullptr, 0},
        TextCase{"Text", "Static.String", "12abc", "12abc", vtString},
        TextCase{"ArrayPieces", "Static.Arrays.FloatArray", "1, 2,3", "1|2|3", vtArray | vtR4},
        TextCase{"ArrayGapsKeepElements", "Static.Arrays.FloatArray", ",,5", "0.5|1.5|5", vtArray | vtR4},
        TextCase{"ArrayFewerPieces", "Static.Arrays.LongArray", "7", "7|20|30", vtArray | vtI4},
        TextCase{"ArrayExtraPiecesIgnored", "Static.Arrays.ShortArray", "4,5,6,7", "4|5|6", vtArray | vtI2},
        TextCase{"ArrayBadPiece", "Static.Arrays.LongArray", "1, x", nullptr, 0},
        TextCase{"ArrayOutOfRange", "Static.Arrays.ByteArray", "1, 300", nullptr, 0},
        TextCase{"StringArrayAsTexts", "Static.Arrays.StringArray", "x, 1,2 ", "x|1|2 ", vtArray | vtString},
        TextCase{"BooleanArrayAsFlags", "Static.Arrays.BooleanArray", "False, 0, true", "False|False|True",
                 vtArray | vtBool},
        TextCase{"BooleanArrayBadFlag", "Static.Arrays.BooleanArray", "yes", nullptr, 0}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Shown as "1, -2, 3", the array read back from that same text must equal the item's live value,
// element by element and in type.
TEST_F(WriteDialogTest, AnArrayShownAndAppliedAsItIsIsWrittenBackUnchanged)
{
    open("Static.Arrays.ShortArray");
    EXPECT_EQ(valueBox().text(), "1, -2, 3");

    // Typed over with what it showed.
    valueBox().clear();
    // insert is used so the retyped text counts as an edit, as the last test shows any change
    // does.
    valueBox().insert("1, -2, 3");
    apply();

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value, item->GetItemValue(cOPCItem::ReadLive));
}

// Checking Synchronous clears Asynchronous and unchecking it checks Asynchronous again, so exactly
// one mode is always set; the first write goes out synchronously and the second asynchronously.
TEST_F(WriteDialogTest, TheWriteModesAreOneChoice)
{
    open("Static.Double");
    QCheckBox& async = child<QCheckBox>("chkAsync");
    QCheckBox& sync = child<QCheckBox>("chkSynchronous");

    sync.click();
    EXPECT_TRUE(sync.isChecked());
    EXPECT_FALSE(async.isChecked());
    valueBox().setText("3");
    apply();
    sync.click();  // unchecking one checks the other
    EXPECT_TRUE(async.isChecked());
    valueBox().setText("4");
    apply();

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].async);
    EXPECT_TRUE(requests[1].async);
}

// Close hands a pending edit over once, then emits Closed and marks the dialog unloaded; Escape
// emits Closed without writing anything.
TEST_F(WriteDialogTest, CloseHandsAPendingEditOverOnceAndEscapeNothing)
{
    open("Static.Double");
    valueBox().setText("5");
    child<QPushButton>("cmdClose").click();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(dialog->Unloaded());

    requests.clear();
    closed = 0;
    // open replaces the dialog, destroying the first one, and adds a second item to the same
    // group.
    open("Static.Float");
    valueBox().setText("6");
    QTest::keyClick(&valueBox(), Qt::Key_Escape);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(closed, 1);
}

// A value that cannot be read stops the close: no write, no Closed, and the dialog is not
// unloaded.
TEST_F(WriteDialogTest, AValueThatCannotBeReadKeepsTheDialogOpenOnClose)
{
    open("Static.Double");
    valueBox().setText("twelve");

    child<QPushButton>("cmdClose").click();

    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(dialog->Unloaded());
    EXPECT_TRUE(requests.empty());
}

TEST_F(WriteDialogTest, AnyChangeOfTheBoxIsAnEditHoweverItWasMade)
{
    open("Static.Double");
    ASSERT_FALSE(child<QPushButton>("cmdApply").isEnabled());

    // insert changes the text without a key event, yet it still enables Apply and counts as a
    // change.
    valueBox().insert("1");  // as a paste does, without a key

    EXPECT_TRUE(child<QPushButton>("cmdApply").isEnabled());
    EXPECT_TRUE(dialog->Changed());
}

}  // namespace
}  // namespace tagwell::test
