#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "RecordingBackend.h"
#include "automation/sim/SimulationBackend.h"
#include "controls/explorers/BrowseEntryListModel.h"
#include "controls/explorers/XOPCItemExplorer.h"
#include "platform/ManualDispatcher.h"
#include "platform/RecordingMessageBoxService.h"
#include "platform/qt/RecordingDialogRunner.h"

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tagwell::test {

// An item explorer in a shown host window, over the simulation and a
// recording backend of its own (RecordingBackend::ProgId, the demonstration
// address space with every browser call counted). Message boxes and dialogs
// are recorded; the simulation's clock is a manual one.
//
// Helpers act as the user does: clicks, keys and typing go to the widgets.
class ItemExplorerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SimServer& demo();
    void connectRecording();
    int calls(const char* member) const;

    // Constituent controls by name.
    template <class W>
    W* part(const char* name) const
    {
        W* widget = explorer->findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTreeWidget* tree() const;
    QLineEdit* itemId() const;
    QListView* available() const;
    QListView* assistant() const;
    QListView* selected() const;

    // The tree node at a path of branch names below the root (the root for
    // none); nullptr when it is not shown.
    QTreeWidgetItem* node(const QStringList& path = {}) const;
    // Opens the branches along the path, from the root, and returns the last.
    QTreeWidgetItem* expand(const QStringList& path);
    // Clicks a node: its leaves are listed.
    void clickNode(QTreeWidgetItem* node);
    // Opens the branches and clicks the last.
    void listBranch(const QStringList& path);
    void click(const char* button);
    // Lets queued work run (the name filter's listing).
    static void settle();

    // Rows of the available list, the selected list and the typing
    // assistant, as shown.
    QStringList availableTexts() const;
    QStringList selectedTexts() const;
    QStringList assistantTexts() const;
    int availableRow(const QString& text) const;
    void clickAvailable(const QString& text);
    void selectAvailable(const QStringList& texts);
    // Keys of every node below (and including) a node, depth first.
    static QStringList keysBelow(const QTreeWidgetItem* node);

    ManualDispatcher clock;
    RecordingMessageBoxService boxes;
    RecordingDialogRunner dialogs;
    std::shared_ptr<RecordingBackend> recording = std::make_shared<RecordingBackend>();
    std::unique_ptr<QWidget> host;
    XOPCItemExplorer* explorer = nullptr;
    std::unique_ptr<QSignalSpy> added;
    std::unique_ptr<QSignalSpy> validated;
    std::unique_ptr<QSignalSpy> browserErrors;
};

}  // namespace tagwell::test
