// The marker that follows the newest point, read back from what the chart
// put on the screen.

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cmath>
#include <memory>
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

// A chart drawn at twice the scale (a high-density screen, a print) goes
// through the painter instead of writing pixels itself, and shows the same.
TEST(LumaplotScaledPaint, ShowsEachPixelOfThePictureAndTheMarkerAsATwoByTwoBlock)
{
    constexpr int Scale = 2;
    auto chart = shownChart();
    for (qint32 x = 1; x <= 40; ++x)
        chart->UpdateGraph(1, x, 50 + 40 * std::sin(x / 5.0));
    const PlotSurface& area = plottingArea(*chart);

    QImage scaled(chart->size() * Scale, QImage::Format_ARGB32_Premultiplied);
    scaled.setDevicePixelRatio(Scale);
    scaled.fill(Qt::transparent);
    chart->render(&scaled);

    // Less the picture's outermost pixels: the border, drawn at twice the
    // scale, may reach half a pixel into them.
    const QRect inner =
        area.contentsRect().translated(area.pos()).intersected(chart->rect()).adjusted(1, 1, -1, -1);
    const QRect marker = chart->markerGeometry();
    ASSERT_TRUE(inner.intersects(marker));
    int wrong = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QPoint inPicture = QPoint(x, y) - area.pos() - area.contentsRect().topLeft();
            const QRgb expected = marker.contains(x, y) ? MarkerBlue : picture(*chart).pixel(inPicture);
            for (int dy = 0; dy < Scale; ++dy)
                for (int dx = 0; dx < Scale; ++dx)
                    wrong += scaled.pixel(x * Scale + dx, y * Scale + dy) != expected;
        }
    }
    EXPECT_EQ(wrong, 0) << "device pixels that differ from the picture and the marker";
}

struct RepaintCase {
    int callsPerPaint;
    bool insideAWindow;  // a child at an offset in a larger window, or a window of its own
};

void PrintTo(const RepaintCase& c, std::ostream* out)
{
    *out << "every " << c.callsPerPaint << " calls" << (c.insideAWindow ? " inside a window" : "");
}

// However many calls come between two paints, wherever the marker goes and
// wherever the chart sits in its window, the screen ends up as a full
// repaint shows the chart.
class LumaplotRepaints : public ::testing::TestWithParam<RepaintCase> {};

TEST_P(LumaplotRepaints, LeaveTheScreenAsAFullRepaintShowsIt)
{
    const RepaintCase& c = GetParam();
    constexpr QPoint PlaceInWindow{17, 23};
    QWidget window;
    auto* chart = new Lumaplot(c.insideAWindow ? &window : nullptr);
    std::unique_ptr<Lumaplot> ownChart(c.insideAWindow ? nullptr : chart);
    chart->resize(PlotDialogChartSize);
    if (c.insideAWindow) {
        chart->move(PlaceInWindow);
        window.resize(PlotDialogChartSize + QSize(2 * PlaceInWindow.x(), 2 * PlaceInWindow.y()));
        window.show();
    } else {
        chart->show();
    }
    QCoreApplication::processEvents();
    const auto screen = [&] {
        if (!c.insideAWindow)
            return screenOf(*chart);
        return chart->screen()
            ->grabWindow(window.winId(), chart->x(), chart->y(), chart->width(), chart->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };

    // A swinging value on two channels, through a restart of the sweep.
    constexpr int Calls = 300;
    for (qint32 x = 1; x <= Calls; ++x) {
        const auto channel = static_cast<qint16>(1 + x % 2);
        ASSERT_EQ(chart->UpdateGraph(channel, x, 50 + 70 * std::sin(x / 7.0)), 0);
        if (x % c.callsPerPaint == 0 || x == Calls) {
            QCoreApplication::processEvents();
            ASSERT_TRUE(screen() == fullRepaintOf(*chart)) << "after call " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, LumaplotRepaints,
                         ::testing::Values(RepaintCase{1, false}, RepaintCase{7, false}, RepaintCase{120, false},
                                           RepaintCase{1, true}, RepaintCase{7, true}),
                         [](const auto& info) {
                             return "Every" + std::to_string(info.param.callsPerPaint) + "Calls" +
                                    (info.param.insideAWindow ? "InsideAWindow" : "");
                         });

}  // namespace
}  // namespace tagwell::test
