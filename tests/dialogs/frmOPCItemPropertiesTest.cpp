// The item properties dialog: what Setup shows, what Apply sets on the item
// and hands to the opener, which changes enable Apply, and how it closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "dialogs/frmOPCItemProperties.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// Connects a cOPCServer to the simulated demo server, adds group "G", and opens the dialog on a
// float array item that has an alias and two custom tags.
class ItemPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        SimulationBackend::shared()->reset();
        server = std::make_shared<cOPCServer>();
        ASSERT_TRUE(server->ConnectOPCServer(SimulationBackend::DemoProgId, "Server 0", 0, ""));
        std::string name = "G";
        std::string groupKey;
        ASSERT_TRUE(server->AddOPCGroup(name, 100, 0, true, true, groupKey));
        // The key that AddOPCGroup fills in is used to look the group up in the server's group
        // collection.
        group = *server->GetOPCServerGroupCollection().find(groupKey);
        open("Static.Arrays.FloatArray");
    }
    void TearDown() override
    {
        // The dialog is released first and the server last; the message-box service and the
        // dispatcher are removed only after that.
        dialog.reset();
        item.reset();
        group.reset();
        server.reset();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    // Adds the item with alias "Alias A" and tags "Tag one" and "Tag two", then builds a new
    // dialog that replaces any earlier one. It logs Apply and Closed, calls Setup and shows the
    // dialog.
    void open(const std::string& itemId)
    {
        std::string key;
        ASSERT_TRUE(group->AddOPCItem(itemId, 0, true, true, false, key, "Alias A", "Tag one", "Tag two"));
        // The first four characters of the returned key are dropped before the item is looked up
        // in the group's item collection.
        item = *group->GetOPCGroupItemsCollection().find(key.substr(4));
        dialog = std::make_unique<frmOPCItemProperties>();
        QObject::connect(dialog.get(), &frmOPCItemProperties::Apply, dialog.get(),
                         [this](const std::string& a, const std::string& t1, const std::string& t2) {
                             // Apply hands over the alias and both custom tags, and the log joins
                             // them with "|".
                             events.push_back("Apply " + a + "|" + t1 + "|" + t2);
                         });
        QObject::connect(dialog.get(), &frmOPCItemProperties::Closed, dialog.get(),
                         [this] { events.push_back("Closed"); });
        dialog->Setup(server, item);
        dialog->show();
    }

    template <class W>
    W& child(const char* name, int index = -1)
    {
        // Several widgets can share a name, as the two custom-tag boxes do. They are told apart by
        // their "Index" property, and a negative index takes the first match.
        for (W* widget : dialog->findChildren<W*>(name))
            if (index < 0 || widget->property("Index").toInt() == index)
                return *widget;
        // When no widget matches, a failure naming the widget is recorded.
        ADD_FAILURE() << name;
        return *dialog->findChild<W*>();
    }
    bool applyEnabled() { return child<QPushButton>("cmdApply").isEnabled(); }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    std::shared_ptr<cOPCServer> server;
    std::shared_ptr<cOPCGroup> group;
    std::shared_ptr<cOPCItem> item;
    std::unique_ptr<frmOPCItemProperties> dialog;
    std::vector<std::string> events;
};

TEST_F(ItemPropertiesTest, SetupShowsTheItemWithApplyDisabled)
{
    EXPECT_EQ(dialog->windowTitle(), "Item Properties");
    EXPECT_EQ(child<QLineEdit>("ItemID").text(), "Static.Arrays.FloatArray");
    EXPECT_TRUE(child<QLineEdit>("DataType").text().endsWith(" Array"));
    EXPECT_EQ(child<QLineEdit>("txtAlias").text(), "Alias A");
    EXPECT_EQ(child<QLineEdit>("txtCustomTag", 0).text(), "Tag one");
    EXPECT_EQ(child<QLineEdit>("txtCustomTag", 1).text(), "Tag two");
    EXPECT_EQ(dialog->lblCustomTag(1)->text(), "Custom Tag 2: ");
    EXPECT_TRUE(child<QCheckBox>("chkActive").isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkLogged").isChecked());
    EXPECT_TRUE(child<QCheckBox>("chkDisplayUpdates").isChecked());
    EXPECT_FALSE(applyEnabled());
}

TEST_F(ItemPropertiesTest, ApplySetsTheFlagsOnTheItemAndHandsTheTextsOver)
{
    child<QCheckBox>("chkLogged").setChecked(true);
    child<QCheckBox>("chkActive").setChecked(false);
    child<QLineEdit>("txtCustomTag", 1).setText("Pump 3");

    child<QPushButton>("cmdApply").click();

    // Apply sets the logged, active and display flags on the item itself. The texts are only
    // handed over through the Apply signal.
    EXPECT_TRUE(item->GetItemLogged());
    EXPECT_FALSE(item->GetItemActiveState());
    EXPECT_TRUE(item->GetItemDisplayUpdates());
    // The unchanged alias and first tag are handed over too, so Apply always carries all three
    // texts.
    EXPECT_EQ(events, std::vector<std::string>({"Apply Alias A|Tag one|Pump 3"}));
    EXPECT_FALSE(applyEnabled());
}

TEST_F(ItemPropertiesTest, AnyChangeOfValueEnablesApplyHoweverItWasMade)
{
    struct {
        const char* how;
        std::function<void()> change;
    } const cases[] = {
        {"space bar on a check box", [&] { QTest::keyClick(&child<QCheckBox>("chkLogged"), Qt::Key_Space); }},
        {"mouse on a check box", [&] {
             QCheckBox& box = child<QCheckBox>("chkDisplayUpdates");
             QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box.height() / 2));
         }},
        {"paste into the alias", [&] { child<QLineEdit>("txtAlias").insert("x"); }},
        {"typing into a tag", [&] { QTest::keyClicks(&child<QLineEdit>("txtCustomTag", 0), "y"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Setup runs again for each case, which restores the values and disables Apply before the
        // change is made.
        dialog->Setup(server, item);
        ASSERT_FALSE(applyEnabled());
        c.change();
        EXPECT_TRUE(applyEnabled());
    }
}

TEST_F(ItemPropertiesTest, CloseAndEscapeUnloadWithoutApplying)
{
    child<QCheckBox>("chkLogged").setChecked(true);
    // Escape only raises Closed, and the logged box that was checked never reaches the item.
    QTest::keyClick(&child<QLineEdit>("txtAlias"), Qt::Key_Escape);
    EXPECT_EQ(events, std::vector<std::string>({"Closed"}));
    EXPECT_FALSE(item->GetItemLogged());

    events.clear();
    open("Static.Double");
    child<QLineEdit>("txtAlias").setText("changed");
    // Clicking OK raises no Apply here, and the later done(0) raises no second Closed, so events
    // holds a single Closed.
    child<QPushButton>("cmdOK").click();
    dialog->done(0);
    EXPECT_EQ(events, std::vector<std::string>({"Closed"}));
    EXPECT_EQ(item->GetItemAlias(), "Alias A");
}

}  // namespace
}  // namespace tagwell::test
