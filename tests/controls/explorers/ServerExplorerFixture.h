#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "automation/sim/SimulationBackend.h"
#include "controls/explorers/XOPCServerExplorer.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/RecordingPointerService.h"
#include "platform/qt/RecordingDialogRunner.h"

class QComboBox;
class QPushButton;

namespace tagwell::test {

// What the server explorers are tested with: the simulation with a manual
// clock, recorded message boxes, dialogs and pointer, and a node history in
// a folder of the test's own. make() builds an explorer in a shown window.
class ServerExplorerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    XOPCServerExplorer& make();
    QComboBox* nodeBox() const;
    QComboBox* serverBox() const;
    QPushButton* button(const char* name) const;
    void click(const char* name);
    // The texts of every message box shown.
    std::vector<std::string> shownBoxes() const { return boxes.prompts(); }
    static QString localName();

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    RecordingDialogRunner dialogs;
    RecordingPointerService pointer;
    QTemporaryDir folder;
    std::unique_ptr<QWidget> host;
    XOPCServerExplorer* explorer = nullptr;
    std::unique_ptr<QSignalSpy> connects;
    std::unique_ptr<QSignalSpy> aborts;
};

}  // namespace tagwell::test
