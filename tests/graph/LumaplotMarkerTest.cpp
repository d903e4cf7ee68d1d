// The marker that follows the newest point, read back from what the chart
// put on the screen.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

#include "ChartProbe.h"

namespace tagwell::test {
namespace {

constexpr QRgb MarkerBlue = 0xFF0000FFu;

// What the chart's window shows now, as its repaints left it.
QImage screenOf(Lumaplot& chart)
{
    return chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The chart painted afresh as a whole.
QImage fullRepaintOf(Lumaplot& chart) { return chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The pixels of `colour` when they form one filled rectangle, else an
// invalid rectangle (no pixel of the colour gives an empty one).
QRect filledRectangleOf(const QImage& image, QRgb colour)
{
    QRect bounds;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == colour) {
                bounds |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    if (count != bounds.width() * bounds.height())
        return QRect(0, 0, -1, -1);
    return bounds;
}

struct MarkerCase {
    const char* name;
    QSize chartSize;
    int calls;  // on channel 1, each followed by a paint
    double value;
    QSize resizedTo;  // when valid, the chart is resized after the calls
    QRect expected;   // in the chart's pixels, before the chart's edges clip it
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class LumaplotMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(LumaplotMarker, ShowsAsAFilledRectangleWhereTheNewestPointIs)
{
    const MarkerCase& c = GetParam();
    auto chart = shownChart(c.chartSize);
    QCoreApplication::processEvents();
    for (qint32 x = 1; x <= c.calls; ++x) {
        ASSERT_EQ(chart->UpdateGraph(1, x, c.value), 0);
        QCoreApplication::processEvents();
    }
    if (c.resizedTo.isValid()) {
        chart->resize(c.resizedTo);
        QCoreApplication::processEvents();
    }

    EXPECT_EQ(chart->markerGeometry(), c.expected);
    const QImage screen = screenOf(*chart);
    EXPECT_EQ(filledRectangleOf(screen, MarkerBlue), c.expected.intersected(chart->rect()))
        << "the visible part of the marker, and nothing else, is blue";
    EXPECT_TRUE(screen == fullRepaintOf(*chart)) << "the repaints left the screen as a full repaint shows it";
    EXPECT_EQ(filledRectangleOf(picture(*chart), MarkerBlue), QRect()) << "the marker is not part of the picture";
}

INSTANTIATE_TEST_SUITE_P(
    , LumaplotMarker,
    ::testing::Values(MarkerCase{"AtRestWhereTheStripMeetsTheArea", PlotDialogChartSize, 0, 50, {}, {52, 183, 16, 4}},
                      MarkerCase{"FirstPointReachesOverTheStrip", PlotDialogChartSize, 1, 50, {}, {55, 90, 16, 4}},
                      MarkerCase{"ThirdPointCoversTheBorder", PlotDialogChartSize, 3, 50, {}, {59, 90, 16, 4}},
                      MarkerCase{"FarIntoTheSweep", PlotDialogChartSize, 150, 80, {}, {354, 46, 16, 4}},
                      MarkerCase{"AfterTheSweepRestarts", PlotDialogChartSize, 250, 20, {}, {69, 134, 16, 4}},
                      MarkerCase{"AcrossTheTopEdge", PlotDialogChartSize, 10, 112, {}, {73, -2, 16, 4}},
                      MarkerCase{"AboveTheChart", PlotDialogChartSize, 10, 130, {}, {73, -28, 16, 4}},
                      MarkerCase{"BelowTheChart", PlotDialogChartSize, 10, -30, {}, {73, 208, 16, 4}},
                      MarkerCase{"BackAtRestAfterAResize", PlotDialogChartSize, 20, 50, {400, 150}, {52, 148, 16, 4}},
                      MarkerCase{"InATallerChart", {400, 300}, 20, 50, {}, {93, 147, 16, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// However many calls come between two paints, and wherever the marker goes,
// the screen ends up as a full repaint shows the chart.
class LumaplotRepaints : public ::testing::TestWithParam<int> {};

TEST_P(LumaplotRepaints, LeaveTheScreenAsAFullRepaintShowsIt)
{
    const int callsPerPaint = GetParam();
    auto chart = shownChart();
    QCoreApplication::processEvents();
    // A swinging value on two channels, through a restart of the sweep.
    constexpr int Calls = 300;
    for (qint32 x = 1; x <= Calls; ++x) {
        const auto channel = static_cast<qint16>(1 + x % 2);
        ASSERT_EQ(chart->UpdateGraph(channel, x, 50 + 70 * std::sin(x / 7.0)), 0);
        if (x % callsPerPaint == 0 || x == Calls) {
            QCoreApplication::processEvents();
            ASSERT_TRUE(screenOf(*chart) == fullRepaintOf(*chart)) << "after call " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LumaplotRepaints, ::testing::Values(1, 7, 120),
                         [](const auto& info) { return "Every" + std::to_string(info.param) + "Calls"; });

}  // namespace
}  // namespace tagwell::test
