#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "automation/sim/SimulationBackend.h"
#include "controls/binding/XOPCGroup.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/qt/RecordingDialogRunner.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tagwell::test {

// One row of a binding control's item table.
struct ItemRow {
    ItemRow(std::string id, bool isBound = false, std::string buddy = {}, std::string property = {},
            double factor = 1)
        : itemId(std::move(id)), bound(isBound), buddyControl(std::move(buddy)),
          buddyProperty(std::move(property)), scaling(factor)
    {
    }

    std::string itemId;
    bool bound;
    std::string buddyControl;
    std::string buddyProperty;
    double scaling;
};

// A form ("Form1", shown offscreen) holding a binding control
// ("XOPCGroup1") set to the simulation server with a 100 ms update rate,
// under a manual clock: the simulation and the control's retry timer move
// only with advance(). Message boxes and dialogs are recorded; parent-window
// records and pending messages start empty.
class BindingFixture : public ::testing::Test {
protected:
    static constexpr int UpdateRateMs = 100;
    // Long enough for a group of UpdateRateMs to send its first values.
    static constexpr int FirstValuesMs = 250;

    void SetUp() override;
    void TearDown() override;

    SimServer& demo();
    void advance(int milliseconds);

    // Replaces the control's items (AddItems, which must accept them).
    void setItems(const std::vector<ItemRow>& rows);
    // setItems, Connect (which must succeed) and the first values.
    void connectItems(const std::vector<ItemRow>& rows);

    // A widget of type W named name on the form, a member of a control
    // array when index is 0 or more.
    template <class W>
    W* addWidget(const QString& name, int index = -1)
    {
        auto* widget = new W(form.get());
        widget->setObjectName(name);
        if (index >= 0)
            widget->setProperty("Index", index);
        widget->show();
        return widget;
    }

    static QStringList texts(const QSignalSpy& spy);

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    RecordingDialogRunner dialogs;
    std::unique_ptr<QWidget> form;
    XOPCGroup* control = nullptr;
};

}  // namespace tagwell::test
