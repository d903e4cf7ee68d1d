/*
 * Prepares and removes the services that the server explorer tests rely on, and builds explorers.
 * SetUp installs the manual dispatcher and the recording message box, pointer and dialog services.
 * It also resets the shared simulation and pending messages, and points the node history at the
 * test's temporary folder. TearDown releases the spies and the host window before uninstalling the
 * services in reverse order.
 */
#include "ServerExplorerFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "controls/explorers/NodeHistory.h"
#include "core/MGlobal.h"
#include "core/PendingMessages.h"
#include "platform/Services.h"

namespace tagwell::test {

void ServerExplorerFixture::SetUp()
{
    Dispatcher::install(&clock);
    Services::installMessageBox(&boxes);
    Services::installPointer(&pointer);
    DialogRunner::install(&dialogs);
    SimulationBackend::shared()->reset();
    PendingMessages::Clear();
    NodeHistory::UseSharedFile(folder.filePath("nodes"));
}

void ServerExplorerFixture::TearDown()
{
    // The spies and the host window, which the explorer was built into, are released while the
    // services they may still use are installed.
    connects.reset();
    aborts.reset();
    host.reset();
    // An empty path detaches the shared node history from the temporary folder, which is deleted
    // when the test ends.
    NodeHistory::UseSharedFile({});
    PendingMessages::Clear();
    DialogRunner::install(nullptr);
    Services::installPointer(nullptr);
    Services::installMessageBox(nullptr);
    Dispatcher::install(nullptr);
}

XOPCServerExplorer& ServerExplorerFixture::make()
{
    // make may be called several times in one test. Old spies go first, the previous host is
    // replaced, and the new spies count only the new explorer's events.
    connects.reset();
    aborts.reset();
    host = std::make_unique<QWidget>();
    explorer = new XOPCServerExplorer(host.get());
    host->resize(explorer->size());
    host->show();
    // Making the host the active window lets the keyboard input that the tests send reach the
    // explorer's widgets.
    QApplication::setActiveWindow(host.get());
    connects = std::make_unique<QSignalSpy>(explorer, &XOPCServerExplorer::ConnectServer);
    aborts = std::make_unique<QSignalSpy>(explorer, &XOPCServerExplorer::Abort);
    return *explorer;
}

QComboBox* ServerExplorerFixture::nodeBox() const { return explorer->findChild<QComboBox*>("txtNode"); }

QComboBox* ServerExplorerFixture::serverBox() const
{
    return explorer->findChild<QComboBox*>("cboServerList");
}

QPushButton* ServerExplorerFixture::button(const char* name) const
{
    return explorer->findChild<QPushButton*>(name);
}

void ServerExplorerFixture::click(const char* name)
{
    QPushButton* target = button(name);
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
}

QString ServerExplorerFixture::localName()
{
    return QString::fromStdString(MGlobal::GetLocalComputerName());
}

}  // namespace tagwell::test
