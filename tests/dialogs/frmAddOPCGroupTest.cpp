// The new-group dialog: what "Add Group" hands over, which texts it refuses,
// and how it closes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/frmAddOPCGroup.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"

namespace tagwell::test {
namespace {

// Each test gets a fresh dialog with the recording message-box service installed, and every
// AddGroup or Abort it raises is logged as one string in events, in the order raised.
class AddGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorder is installed before the dialog is built, so any refusal the dialog shows
        // goes to boxes.shown instead of a real window.
        Services::installMessageBox(&boxes);
        dialog = std::make_unique<frmAddOPCGroup>();
        QObject::connect(dialog.get(), &frmAddOPCGroup::AddGroup, dialog.get(),
                         [this](const QString& name, const QString& rate, float deadband, bool active,
                                bool subscribed) {
                             // Name and rate are quoted, so an empty name logs as ''. Deadband,
                             // active and subscribed follow through QString::arg, with the bools
                             // printed as 1 or 0; for example the defaults log as "AddGroup
                             // 'MyGroup' '100' 0 1 1".
                             events.push_back(QString("AddGroup '%1' '%2' %3 %4 %5")
                                                  .arg(name, rate)
                                                  .arg(deadband)
                                                  .arg(active)
                                                  .arg(subscribed));
                         });
        QObject::connect(dialog.get(), &frmAddOPCGroup::Abort, dialog.get(), [this] { events << "Abort"; });
        dialog->show();
    }
    void TearDown() override
    {
        // The dialog is destroyed before the recorder is removed, so anything the dialog does
        // while it is torn down still finds the service installed.
        dialog.reset();
        Services::installMessageBox(nullptr);
    }

    QLineEdit& box(const char* name) { return *dialog->findChild<QLineEdit*>(name); }
    void addGroup() { dialog->findChild<QPushButton*>("AddGroup")->click(); }

    RecordingMessageBoxService boxes;
    std::unique_ptr<frmAddOPCGroup> dialog;
    QStringList events;
};

TEST_F(AddGroupTest, StartsWithTheDefaultsAndHandsThemOver)
{
    EXPECT_EQ(dialog->windowTitle(), "New OPC Group");
    EXPECT_EQ(box("GroupName").text(), "MyGroup");
    EXPECT_EQ(box("GroupName").maxLength(), 30);

    addGroup();

    // AddGroup comes before Abort: the dialog hands the values over first and only then closes
    // itself.
    EXPECT_EQ(events, QStringList({"AddGroup 'MyGroup' '100' 0 1 1", "Abort"}));
    EXPECT_TRUE(dialog->Unloaded());
}

TEST_F(AddGroupTest, HandsOverWhatWasEnteredAndAnEmptyNameAsEmpty)
{
    box("GroupName").clear();
    box("UpdateRate").setText(" 250 ");
    box("DeadBand").setText("2.5");
    dialog->findChild<QCheckBox*>("chkSubscribed")->setChecked(false);

    addGroup();

    // " 250 " arrives as '250', so the rate is trimmed before handover. The cleared name is passed
    // on as '' rather than refused.
    EXPECT_EQ(events.value(0), "AddGroup '' '250' 2.5 1 0");
}

TEST_F(AddGroupTest, RefusesTextsThatAreNotCompleteNumbersOfTheirRange)
{
    struct {
        const char* box;
        const char* typed;
    } const refused[] = {
        {"UpdateRate", "12abc"}, {"UpdateRate", "abc"},  {"UpdateRate", ""},   {"UpdateRate", "1,000"},
        {"UpdateRate", " 1 2 "}, {"UpdateRate", "-5"},   {"DeadBand", "101"}, {"DeadBand", "x"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + '"');
        // Both number boxes get valid text again each round, so only the one box under test holds
        // the refused text.
        box("UpdateRate").setText("100");
        box("DeadBand").setText("0");
        box(c.box).setText(c.typed);
        boxes.shown.clear();

        addGroup();

        // events is never cleared inside the loop, so this check also covers every earlier case.
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_FALSE(dialog->Unloaded()) << "the dialog stays open for a correction";
    }
}

TEST_F(AddGroupTest, CancelAndEscapeOnlyAbort)
{
    dialog->findChild<QPushButton*>("AbortAdd")->click();
    EXPECT_EQ(events, QStringList({"Abort"}));

    events.clear();
    // Running SetUp again replaces the dialog, because the unique_ptr deletes the old one, and
    // connects the signals to the new one. Escape is therefore tried on a dialog that has not
    // already aborted.
    SetUp();
    QTest::keyClick(&box("GroupName"), Qt::Key_Escape);
    EXPECT_EQ(events, QStringList({"Abort"}));
}

}  // namespace
}  // namespace tagwell::test
