#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace tagwell {
class CPacetick;
class Lumaplot;
class XOPC;
}  // namespace tagwell

// One window: the data control connected to the built-in simulator with one
// group and one item, a strip chart below it, and a line of status text.
//
// The item's updates arrive whenever the server sends them; the chart is
// paced by a timer instead, which plots the newest value every tenth of a
// second, so the chart moves evenly however the updates come.
class ItemChartWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* SimulatorProgId = "ICONICS.Simulator.1";
    static constexpr const char* ChartedItem = "SimulatePLC.SINE.Double";

    explicit ItemChartWindow(QWidget* parent = nullptr);
    ~ItemChartWindow() override;

    // Connects the simulator, adds the item and starts the timer. False, with
    // the reason in errorText(), when the server or the item cannot be added
    // or the timer cannot start.
    bool start();
    QString errorText() const { return m_error; }

signals:
    // The chart plotted a value of the item; count is the number so far.
    void plotted(int count);

private:
    void onItemDataUpdate(const QString& itemId, double value);
    void onTimerTick();
    void showStatus();

    tagwell::XOPC* m_xopc = nullptr;
    tagwell::Lumaplot* m_chart = nullptr;
    QLabel* m_status = nullptr;
    std::shared_ptr<tagwell::CPacetick> m_timer;
    std::optional<double> m_newest;
    int m_updates = 0;
    int m_plotted = 0;
    QString m_error;
};
