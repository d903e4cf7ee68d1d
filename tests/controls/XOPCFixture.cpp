/*
 * Builds and removes the environment every XOPC test runs in. SetUp installs the manual clock, the
 * recording message box and dialog services, and empties the simulation and the process-wide
 * collection state. It sets the timer factory and the menu runner before the control is made.
 * TearDown destroys the host, and the control with it, before taking those services away in
 * reverse order. The helpers add servers, groups and items through the control's own methods. A
 * failure is flagged without stopping the test, and the value is still returned.
 */
#include "XOPCFixture.h"

#include <QApplication>
#include <QMenu>

#include "controls/xopc/XOPCCommands.h"

#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "platform/Services.h"

namespace tagwell::test {

void XOPCFixture::SetUp()
{
    Dispatcher::install(&clock);
    Services::installMessageBox(&boxes);
    DialogRunner::install(&dialogs);
    SimulationBackend::shared()->reset();
    MCollector::SetCollectionMode(cmNone);
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
    PendingMessages::Clear();
    // Each timer made reads timerNow through this capture, so only tick() moves its time.
    XOPC::setTimerFactory([this] { return CPacetick::create([this] { return timerNow; }); });
    XOPCCommands::setMenuRunner([this](QMenu& menu, const QPoint&) { menusOpened << menu.objectName(); });

    host = std::make_unique<QWidget>();
    control = new XOPC(host.get());
    control->setGeometry(0, 0, DesignWidthPx, DesignHeightPx);
    host->resize(DesignWidthPx, DesignHeightPx);
    host->show();
}

void XOPCFixture::TearDown()
{
    host.reset();  // the control goes with its window, before the clocks
    XOPC::setTimerFactory({});
    XOPCCommands::setMenuRunner({});
    MCollector::SetCollectionMode(cmNone);
    MCollector::SetCollectionActive(false);
    MCollector::ClearAllUpdates();
    PendingMessages::Clear();
    DialogRunner::install(nullptr);
    Services::installMessageBox(nullptr);
    Dispatcher::install(nullptr);
}

SimServer& XOPCFixture::demo() { return SimulationBackend::shared()->server(DemoProgId); }

void XOPCFixture::advance(int milliseconds) { clock.advance(std::chrono::milliseconds(milliseconds)); }

void XOPCFixture::tick(int milliseconds)
{
    timerNow += milliseconds;
    // A control made without a timer has none here; tick() then only moves timerNow.
    if (auto timer = control->Timer())
        timer->Tick();
}

qint16 XOPCFixture::addServer()
{
    const qint16 id = control->AddNewServer(DemoProgId);
    // A negative ServerID fails the test but is still returned to the caller.
    EXPECT_GE(id, 0);
    return id;
}

QString XOPCFixture::addGroup(qint16 serverId, const QString& name, qint32 updateRate)
{
    const QString key = control->AddNewGroup(name, updateRate, 0, true, true, serverId);
    EXPECT_FALSE(key.isEmpty()) << name.toStdString();
    return key;
}

QString XOPCFixture::addItem(qint16 serverId, const QString& groupKey, const QString& itemId,
                             qint16 dataType)
{
    const QString key = control->AddNewItem(serverId, groupKey, itemId, dataType, true);
    EXPECT_FALSE(key.isEmpty()) << itemId.toStdString();
    return key;
}

QString XOPCFixture::rowText(int row)
{
    QStringList cells;
    for (int c = 0; c < XOPCItemListModel::ColumnCount; ++c)
        cells << list().Cell(row, c);
    return cells.join(" | ");
}

QStringList XOPCFixture::firstArguments(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& emission : spy)
        texts << emission.value(0).toString();
    return texts;
}

}  // namespace tagwell::test
