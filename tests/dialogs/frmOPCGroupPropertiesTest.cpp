// The group properties dialog: what Setup shows, which changes Apply hands
// to the opener and in which order, which texts its boxes accept, and how it
// closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/frmOPCGroupProperties.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// Every change signal and Closed is logged as a string in events. Setup loads group 'Tanks' with
// rate 250, deadband 1.5, time bias -60, active and not subscribed, and the later tests compare
// against these values.
class GroupPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Services::installMessageBox(&boxes);
        dialog = std::make_unique<frmOPCGroupProperties>();
        // std::to_string prints a float with six decimals, so a deadband of 2 logs as "Deadband
        // 2.000000".
        QObject::connect(dialog.get(), &frmOPCGroupProperties::DeadbandChanged, dialog.get(),
                         [this](float v) { events.push_back("Deadband " + std::to_string(v)); });
        QObject::connect(dialog.get(), &frmOPCGroupProperties::UpdateRateChanged, dialog.get(),
                         [this](qint32 v) { events.push_back("UpdateRate " + std::to_string(v)); });
        QObject::connect(dialog.get(), &frmOPCGroupProperties::TimeBiasChanged, dialog.get(),
                         [this](qint32 v) { events.push_back("TimeBias " + std::to_string(v)); });
        QObject::connect(dialog.get(), &frmOPCGroupProperties::ActiveStateChanged, dialog.get(),
                         [this](bool v) { events.push_back(std::string("Active ") + (v ? "1" : "0")); });
        QObject::connect(dialog.get(), &frmOPCGroupProperties::SubscribedStateChanged, dialog.get(),
                         [this](bool v) { events.push_back(std::string("Subscribed ") + (v ? "1" : "0")); });
        QObject::connect(dialog.get(), &frmOPCGroupProperties::Closed, dialog.get(),
                         [this] { events.push_back("Closed"); });
        dialog->Setup("Tanks", 250, 1.5f, -60, true, false);
        dialog->show();
    }
    void TearDown() override
    {
        dialog.reset();
        Services::installMessageBox(nullptr);
    }

    template <class W>
    W& child(const char* name)
    {
        W* widget = dialog->findChild<W*>(name);
        // A missing widget is reported as a failure that names it.
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QLineEdit& box(const char* name) { return child<QLineEdit>(name); }
    bool applyEnabled() { return child<QPushButton>("cmdApply").isEnabled(); }
    // Return is pressed in the rate box, and the tests expect it to act like Apply.
    void pressEnter() { QTest::keyClick(&box("txtUpdateRate"), Qt::Key_Return); }

    RecordingMessageBoxService boxes;
    std::unique_ptr<frmOPCGroupProperties> dialog;
    std::vector<std::string> events;
};

TEST_F(GroupPropertiesTest, SetupShowsTheGroupWithNothingChanged)
{
    EXPECT_EQ(dialog->windowTitle(), "Properties of OPC Group 'Tanks'");
    EXPECT_EQ(box("txtGroupName").text(), "Tanks");
    EXPECT_TRUE(box("txtGroupName").isReadOnly());
    EXPECT_EQ(box("txtUpdateRate").text(), "250");
    EXPECT_EQ(box("txtDeadband").text(), "1.5");
    EXPECT_EQ(box("txtTimeBias").text(), "-60");
    EXPECT_TRUE(child<QCheckBox>("chkActiveState").isChecked());
    EXPECT_FALSE(child<QCheckBox>("chkSubscribed").isChecked());
    EXPECT_FALSE(applyEnabled());

    // Enter with nothing changed raises no signal at all.
    pressEnter();
    EXPECT_TRUE(events.empty());
}

TEST_F(GroupPropertiesTest, EnterRaisesOnlyTheChangedSettingsInTheirOrderAndAgainOnTheNextApply)
{
    box("txtUpdateRate").setText("500");
    pressEnter();
    // Only the changed rate is raised, and Apply is disabled again afterwards.
    EXPECT_EQ(events, std::vector<std::string>({"UpdateRate 500"}));
    EXPECT_FALSE(applyEnabled());

    // The second apply raises the settings in a fixed order (Deadband, UpdateRate, TimeBias,
    // Subscribed), not in the order they were edited. UpdateRate 500 is raised again although it
    // did not change since the last apply.
    events.clear();
    child<QCheckBox>("chkSubscribed").setChecked(true);
    box("txtTimeBias").setText("90");
    box("txtDeadband").setText("2");
    child<QPushButton>("cmdApply").click();
    EXPECT_EQ(events, std::vector<std::string>({"Deadband 2.000000", "UpdateRate 500", "TimeBias 90",
                                                "Subscribed 1"}));
}

TEST_F(GroupPropertiesTest, AnyChangeOfValueEnablesApplyHoweverItWasMade)
{
    struct {
        const char* how;
        std::function<void()> change;
    } const cases[] = {
        {"space bar on a check box", [&] { QTest::keyClick(&child<QCheckBox>("chkActiveState"), Qt::Key_Space); }},
        {"mouse on a check box", [&] {
             QCheckBox& box = child<QCheckBox>("chkSubscribed");
             // The click lands 4 pixels from the left edge, halfway down the check box.
             QTest::mouseClick(&box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box.height() / 2));
         }},
        {"paste into a box", [&] { box("txtDeadband").insert("5"); }},
        {"typing", [&] { QTest::keyClicks(&box("txtTimeBias"), "0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Setup runs again for each case, which restores the initial values and disables Apply, so
        // every way of changing a value starts from the same state.
        dialog->Setup("Tanks", 250, 1.5f, -60, true, false);
        ASSERT_FALSE(applyEnabled());
        c.change();
        EXPECT_TRUE(applyEnabled());
    }
}

TEST_F(GroupPropertiesTest, BoxesTakeValuesOfTheirWholeRange)
{
    // 2147483647 is the largest qint32 value. The deadband 99.125 is shown in full, and -1440 is
    // shown unchanged.
    dialog->Setup("Tanks", 2147483647, 99.125f, -1440, true, true);
    EXPECT_EQ(box("txtDeadband").text(), "99.125") << "a long value set by Setup is not cut";
    EXPECT_EQ(box("txtTimeBias").text(), "-1440");

    box("txtTimeBias").clear();
    QTest::keyClicks(&box("txtTimeBias"), "-300");
    box("txtDeadband").clear();
    QTest::keyClicks(&box("txtDeadband"), "12.5");
    pressEnter();

    // The rate was not touched, so only Deadband and TimeBias are raised. The typed "12.5" and
    // "-300" are taken character by character without being cut.
    EXPECT_EQ(events, std::vector<std::string>({"Deadband 12.500000", "TimeBias -300"}));
}

struct BoxCase {
    const char* name;
    const char* box;
    const char* typed;
    const char* raised;  // nullptr: refused
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.box << " \"" << c.typed << '"'; }

class GroupPropertiesBoxes : public GroupPropertiesTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(GroupPropertiesBoxes, ApplyOnlyCompleteNumbersOfTheRange)
{
    const BoxCase& c = GetParam();
    box("txtUpdateRate").setText("400");  // a second change, to show that nothing is applied
    box(c.box).setText(QString::fromUtf8(c.typed));
    pressEnter();

    if (c.raised) {
        EXPECT_TRUE(boxes.shown.empty());
        // The test only checks that the expected event is among those raised, because the rate
        // change to 400 is raised as well.
        EXPECT_NE(std::find(events.begin(), events.end(), c.raised), events.end());
    } else {
        // On a refusal not even the valid rate of 400 is applied: one message says "Nothing was
        // applied", and Apply stays enabled.
        EXPECT_TRUE(events.empty()) << "a typing error applies nothing";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].prompt.find("Nothing was applied"), std::string::npos);
        EXPECT_TRUE(applyEnabled()) << "the edit waits to be corrected";
    }
}

// "1.5e3" is accepted as 1500 while "-1.5e3" and "2147483648" (one past the qint32 maximum) are
// refused. A deadband of 101 and "0,5" are refused, and a time bias of 1441 is refused while -300
// is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupPropertiesBoxes,
    ::testing::Values(BoxCase{"Rate", "txtUpdateRate", "12", "UpdateRate 12"},
                      BoxCase{"RateBlanksAround", "txtUpdateRate", " 1000 ", "UpdateRate 1000"},
                      BoxCase{"RateBlankInside", "txtUpdateRate", " 1 2 ", nullptr},
                      BoxCase{"RateExponent", "txtUpdateRate", "1.5e3", "UpdateRate 1500"},
                      BoxCase{"RateLettersAfter", "txtUpdateRate", "12abc", nullptr},
                      BoxCase{"RateLetters", "txtUpdateRate", "abc", nullptr},
                      BoxCase{"RateEmpty", "txtUpdateRate", "", nullptr},
                      BoxCase{"RateGroupSeparator", "txtUpdateRate", "1,000", nullptr},
                      BoxCase{"RateNegative", "txtUpdateRate", "-1.5e3", nullptr},
                      BoxCase{"RateTooLarge", "txtUpdateRate", "2147483648", nullptr},
                      BoxCase{"DeadbandFraction", "txtDeadband", "12.5", "Deadband 12.500000"},
                      BoxCase{"DeadbandAbove100", "txtDeadband", "101", nullptr},
                      BoxCase{"DeadbandComma", "txtDeadband", "0,5", nullptr},
                      BoxCase{"TimeBiasNegative", "txtTimeBias", "-300", "TimeBias -300"},
                      BoxCase{"TimeBiasBeyondADay", "txtTimeBias", "1441", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupPropertiesTest, CloseAndEscapeUnloadWithoutApplyingAndRaiseClosedOnce)
{
    for (const char* how : {"Close", "Escape"}) {
        SCOPED_TRACE(how);
        // Each round builds a new dialog through SetUp, which replaces the previous one.
        SetUp();
        box("txtUpdateRate").setText("10");
        if (std::string(how) == "Close")
            child<QPushButton>("cmdClose").click();
        else
            QTest::keyClick(&box("txtUpdateRate"), Qt::Key_Escape);
        dialog->done(0);  // a second unload raises nothing
        // Only Closed is logged: the rate typed as 10 was never applied.
        EXPECT_EQ(events, std::vector<std::string>({"Closed"}));
        EXPECT_TRUE(dialog->Unloaded());
        EXPECT_FALSE(dialog->isVisible());
        events.clear();
    }
}

}  // namespace
}  // namespace tagwell::test
