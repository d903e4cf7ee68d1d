/*
 * Sets up and tears down the item explorer fixture and supplies the helpers that the explorer
 * tests use to drive it. SetUp installs the manual clock, the recording message box and the dialog
 * runner, resets the shared simulation and registers the recording backend before the explorer is
 * created, so they are in place from its first moment. TearDown undoes these steps, releasing the
 * spies and host before the services. Tree helpers find nodes by name path, open them and click
 * them through the view. List helpers read rows as shown and click or select them by text, and
 * lookups that can miss fail the current test through gtest.
 */
#include "ItemExplorerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "automation/AutomationRegistry.h"
#include "core/PendingMessages.h"
#include "platform/Services.h"

namespace tagwell::test {

void ItemExplorerFixture::SetUp()
{
    Dispatcher::install(&clock);
    Services::installMessageBox(&boxes);
    DialogRunner::install(&dialogs);
    SimulationBackend::shared()->reset();
    AutomationRegistry::instance().addBackend(recording);
    PendingMessages::Clear();

    // The explorer is a child of a host window that is shown and made active, so focus and
    // keyboard input behave as they do in a real window.
    host = std::make_unique<QWidget>();
    explorer = new XOPCItemExplorer(host.get());
    host->resize(explorer->size());
    host->show();
    QApplication::setActiveWindow(host.get());
    // The spies watch the explorer's signals, so they are made after it and freed before the host
    // deletes it.
    added = std::make_unique<QSignalSpy>(explorer, &XOPCItemExplorer::AddItem);
    validated = std::make_unique<QSignalSpy>(explorer, &XOPCItemExplorer::ValidateItem);
    browserErrors = std::make_unique<QSignalSpy>(explorer, &XOPCItemExplorer::BrowserError);
}

void ItemExplorerFixture::TearDown()
{
    // The spies go first, then the host, which deletes the explorer it owns; only then are the
    // backend and services the explorer may use removed.
    added.reset();
    validated.reset();
    browserErrors.reset();
    host.reset();
    AutomationRegistry::instance().removeBackend(recording);
    PendingMessages::Clear();
    DialogRunner::install(nullptr);
    Services::installMessageBox(nullptr);
    Dispatcher::install(nullptr);
}

SimServer& ItemExplorerFixture::demo()
{
    return SimulationBackend::shared()->server(SimulationBackend::DemoProgId);
}

void ItemExplorerFixture::connectRecording()
{
    explorer->Connect("", RecordingBackend::ProgId);
    ASSERT_TRUE(explorer->HasBrowser());
    // Clears the counts left by Connect, so tests count only the calls they cause.
    recording->calls->clear();
}

int ItemExplorerFixture::calls(const char* member) const
{
    const auto found = recording->calls->find(member);
    // A member that was never called has no entry and counts as zero.
    return found == recording->calls->end() ? 0 : found->second;
}

QTreeWidget* ItemExplorerFixture::tree() const { return part<QTreeWidget>("tvBranchView"); }
QLineEdit* ItemExplorerFixture::itemId() const { return part<QLineEdit>("ItemID"); }
QListView* ItemExplorerFixture::available() const { return part<QListView>("lstAvailable"); }
QListView* ItemExplorerFixture::assistant() const { return part<QListView>("lstIntellisense"); }
QListView* ItemExplorerFixture::selected() const { return part<QListView>("lstSelected"); }

QTreeWidgetItem* ItemExplorerFixture::node(const QStringList& path) const
{
    // Starts at the top-level root, and each name picks the first child with that text that is not
    // a placeholder, so a branch not yet read gives nullptr. For {"Static"} the result is the
    // root's child named Static, or nullptr while the root is still closed.
    QTreeWidgetItem* at = tree()->topLevelItem(0);
    for (const QString& name : path) {
        if (!at)
            return nullptr;
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < at->childCount() && !next; ++i)
            if (at->child(i)->text(0) == name && !XOPCItemExplorer::IsPlaceholder(at->child(i)))
                next = at->child(i);
        at = next;
    }
    return at;
}

QTreeWidgetItem* ItemExplorerFixture::expand(const QStringList& path)
{
    // Opens the root first, then each prefix of the path in turn; {"Plant", "Area1"} expands the
    // root, then Plant, then Area1. Opening a level reads its children, which lets the next lookup
    // find them.
    QTreeWidgetItem* at = node();
    if (at)
        at->setExpanded(true);
    for (qsizetype i = 0; i < path.size() && at; ++i) {
        at = node(path.mid(0, i + 1));
        if (at)
            at->setExpanded(true);
    }
    // An empty path returns the root.
    EXPECT_NE(at, nullptr) << path.join('.').toStdString();
    return at;
}

void ItemExplorerFixture::clickNode(QTreeWidgetItem* at)
{
    ASSERT_NE(at, nullptr);
    // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on it.
    tree()->scrollToItem(at);
    const QRect place = tree()->visualItemRect(at);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, place.center());
}

void ItemExplorerFixture::listBranch(const QStringList& path) { clickNode(expand(path)); }

void ItemExplorerFixture::click(const char* button)
{
    QTest::mouseClick(part<QPushButton>(button), Qt::LeftButton);
}

void ItemExplorerFixture::settle() { QCoreApplication::processEvents(); }

namespace {
// Reads the display text of column 0 for every model row, whether or not the row is on screen.
QStringList textsOf(const QListView* view)
{
    QStringList texts;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}
}  // namespace

QStringList ItemExplorerFixture::availableTexts() const { return textsOf(available()); }
QStringList ItemExplorerFixture::selectedTexts() const { return textsOf(selected()); }
QStringList ItemExplorerFixture::assistantTexts() const { return textsOf(assistant()); }

int ItemExplorerFixture::availableRow(const QString& text) const
{
    // Gives -1 for a text that is not listed.
    return int(availableTexts().indexOf(text));
}

void ItemExplorerFixture::clickAvailable(const QString& text)
{
    const int row = availableRow(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QModelIndex index = available()->model()->index(row, 0);
    available()->scrollTo(index);
    QTest::mouseClick(available()->viewport(), Qt::LeftButton, {},
                      available()->visualRect(index).center());
}

void ItemExplorerFixture::selectAvailable(const QStringList& texts)
{
    // Rows are chosen through the selection model rather than by clicks, so several can be
    // selected without modifier keys; an unknown text fails the test and stops selecting.
    available()->clearSelection();
    for (const QString& text : texts) {
        const int row = availableRow(text);
        ASSERT_GE(row, 0) << text.toStdString();
        available()->selectionModel()->select(available()->model()->index(row, 0),
                                              QItemSelectionModel::Select);
    }
}

QStringList ItemExplorerFixture::keysBelow(const QTreeWidgetItem* at)
{
    // Preorder: the node's own key comes first, then each child's subtree in order.
    QStringList keys{XOPCItemExplorer::NodeKey(at)};
    for (int i = 0; i < at->childCount(); ++i)
        keys << keysBelow(at->child(i));
    return keys;
}

}  // namespace tagwell::test
