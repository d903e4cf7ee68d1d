/*
 * Window built from the XOPC data control, a Lumaplot strip chart and a status label; start()
 * connects a server, adds one group and one item, and starts a CPacetick timer. Item updates only
 * record the newest numeric value and count updates. Each Time1 event of the timer plots that
 * value as the next point, refreshes the status and emits plotted. The two paths share m_newest,
 * m_updates and m_plotted, and nothing is plotted before the first update. start returns false at
 * the first failing step, with the reason in m_error.
 */
#include "ItemChartWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "controls/xopc/XOPC.h"
#include "graph/Lumaplot.h"
#include "platform/ComError.h"
#include "platform/Variant.h"
#include "timer/CPacetick.h"
#include "timer/PacetickError.h"

namespace {

constexpr const char* GroupName = "Chart";
constexpr qint32 GroupUpdateRateMs = 100;
constexpr float NoDeadBand = 0.0f;
constexpr bool Active = true;
constexpr bool Subscribed = true;
constexpr qint16 ServerDataType = 0;
constexpr qint32 DisplayUpdateMs = 250;

// The timer ticks every 10 ms, and its Time1 event fires every 0.1 s.
constexpr qint32 TimerTickMs = 10;
constexpr float PlotIntervalSeconds = 0.1f;
constexpr qint16 ChartChannel = 1;
constexpr float ChartMin = -1000.0f;  // the simulated sine's range
constexpr float ChartMax = 1000.0f;

}  // namespace

ItemChartWindow::ItemChartWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tagwell window"));

    m_xopc = new tagwell::XOPC(this);
    m_xopc->InitProperties();
    // Turns on the ItemDataUpdate events the connection below relies on.
    m_xopc->setReceiveItemUpdateEvents(true);
    connect(m_xopc, &tagwell::XOPC::ItemDataUpdate, this,
            [this](const QString&, const QString& itemId, const tagwell::Variant& value, double, qint32) {
                try {
                    // toR8 throws ComError for a value that is not numeric; such updates are
                    // neither stored nor counted.
                    onItemDataUpdate(itemId, value.toR8());
                } catch (const tagwell::ComError&) {
                    // Not a number: nothing to plot.
                }
            });

    m_chart = new tagwell::Lumaplot(this);
    m_chart->setMin(ChartMin);
    m_chart->setMax(ChartMax);

    m_status = new QLabel(this);

    auto* layout = new QVBoxLayout(this);
    // Stretch 2 to 1: the control gets two thirds of the spare height and the chart one third.
    layout->addWidget(m_xopc, 2);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_status);
    showStatus();
}

ItemChartWindow::~ItemChartWindow()
{
    // An enabled timer lives on until it is disabled; stop it with the window.
    if (m_timer && m_timer->Enabled())
        m_timer->setEnabled(false);
}

bool ItemChartWindow::start()
{
    const qint16 server = m_xopc->AddNewServer(QString::fromUtf8(SimulatorProgId));
    // A negative server handle means the connection failed.
    if (server < 0) {
        m_error = QStringLiteral("The simulator did not connect.");
        return false;
    }
    const QString group = m_xopc->AddNewGroup(QString::fromUtf8(GroupName), GroupUpdateRateMs,
                                              NoDeadBand, Active, Subscribed, server);
    // The item is only added when the group key is non-empty; an empty group key or item key gives
    // the same message.
    if (group.isEmpty() ||
        m_xopc->AddNewItem(server, group, QString::fromUtf8(ChartedItem), ServerDataType, Active).isEmpty()) {
        m_error = QStringLiteral("The item %1 could not be added.").arg(QString::fromUtf8(ChartedItem));
        return false;
    }
    m_xopc->StartDisplayUpdate(DisplayUpdateMs);

    try {
        // If the timer fails here, the server, group and item added above stay in place.
        m_timer = tagwell::CPacetick::create();
        // Connected before the timer is enabled, so no Time1 event comes before the slot exists.
        connect(m_timer.get(), &tagwell::CPacetick::Time1, this, &ItemChartWindow::onTimerTick);
        m_timer->setInterval(TimerTickMs);
        m_timer->setTime1Interval(PlotIntervalSeconds);
        m_timer->setTime1Enabled(true);
        m_timer->setEnabled(true);
    } catch (const tagwell::PacetickError& e) {
        m_error = QStringLiteral("The timer did not start: %1").arg(QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

void ItemChartWindow::onItemDataUpdate(const QString& itemId, double value)
{
    if (itemId != QString::fromUtf8(ChartedItem))
        return;
    m_newest = value;
    ++m_updates;
}

void ItemChartWindow::onTimerTick()
{
    // Before the first update nothing is plotted; after it, a tick with no newer update plots the
    // previous value again.
    if (!m_newest)
        return;
    ++m_plotted;
    // The x position is the plot count 1, 2, 3 and so on, one step per 0.1 s tick.
    m_chart->UpdateGraph(ChartChannel, m_plotted, *m_newest);
    showStatus();
    emit plotted(m_plotted);
}

void ItemChartWindow::showStatus()
{
    const QString value = m_newest ? QString::number(*m_newest) : QStringLiteral("none yet");
    // For example: "SimulatePLC.SINE.Double: 12 updates, newest 523.4; 10 points plotted".
    m_status->setText(QStringLiteral("%1: %2 updates, newest %3; %4 points plotted")
                          .arg(QString::fromUtf8(ChartedItem))
                          .arg(m_updates)
                          .arg(value)
                          .arg(m_plotted));
}
