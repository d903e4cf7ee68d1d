// The binding example as a new user starts it: its saved settings loaded,
// nothing else done, live values move in its ordinary Qt widgets.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <set>

#include "BindingDemoForm.h"
#include "automation/sim/SimulationBackend.h"
#include "controls/binding/XOPCGroup.h"
#include "core/MItems.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/Services.h"
#include "platform/qt/FilePropertyBag.h"

namespace tagwell::test {
namespace {

// Starts the binding form the way a user does: saved settings loaded from BINDING_DEMO_SETTINGS,
// then shown, with nothing else done.
class BindingDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dispatcher::install(&clock);
        Services::installMessageBox(&boxes);
        SimulationBackend::shared()->reset();
        // Reset on both set-up and tear-down so parent windows recorded by one test never reach
        // the next.
        MItems::ResetParentWindows();
        form = std::make_unique<BindingDemoForm>();
        // On failure the file bag's own error text is printed.
        ASSERT_TRUE(settings.load(BINDING_DEMO_SETTINGS)) << settings.lastError().toStdString();
        form->Load(settings);
        form->show();
    }

    void TearDown() override
    {
        form.reset();
        // After the form is destroyed, work it posted while closing is run while the dispatcher is
        // still installed.
        clock.runPending();
        MItems::ResetParentWindows();
        Services::installMessageBox(nullptr);
        Dispatcher::install(nullptr);
    }

    // Timers and posted work advance only through this manual clock.
    void advance(int milliseconds) { clock.advance(std::chrono::milliseconds(milliseconds)); }

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    FilePropertyBag settings;
    std::unique_ptr<BindingDemoForm> form;
};

TEST_F(BindingDemoTest, LiveValuesMoveInTheFormsWidgets)
{
    // Half a simulated second is enough time for all four items to connect.
    advance(500);
    ASSERT_TRUE(form->Binding()->AllConnected()) << form->Status()->text().toStdString();
    EXPECT_EQ(form->Status()->text(), "4 of 4 items connected");
    EXPECT_TRUE(boxes.shown.empty());

    std::set<QString> levels;
    std::set<int> bars;
    std::set<int> sines;
    std::set<bool> inputs;
    // Twenty samples 400 ms apart cover eight simulated seconds; each set keeps the distinct
    // values, so ten or more means the widget moved, and the check box shows both states.
    for (int step = 0; step < 20; ++step) {
        advance(400);
        levels.insert(form->Level()->text());
        bars.insert(form->LevelBar()->value());
        sines.insert(form->Sine()->value());
        inputs.insert(form->Input()->isChecked());
    }
    EXPECT_GE(levels.size(), 10u) << "the label follows the ramp";
    EXPECT_GE(bars.size(), 10u) << "the progress bar follows the ramp";
    EXPECT_GE(sines.size(), 10u) << "the slider follows the sine";
    EXPECT_EQ(inputs.size(), 2u) << "the check box follows the toggling input";
    // Every slider position stays within -100 to 100.
    for (int sine : sines) {
        EXPECT_GE(sine, -100);
        EXPECT_LE(sine, 100);
    }
    bool isNumber = false;
    const double level = form->Level()->text().toDouble(&isNumber);
    EXPECT_TRUE(isNumber) << form->Level()->text().toStdString();
    // The label must parse as a number and lie within 1 of the integer progress bar, since both
    // show the same item.
    EXPECT_NEAR(level, form->LevelBar()->value(), 1.0) << "label and bar show one item";
}

}  // namespace
}  // namespace tagwell::test
