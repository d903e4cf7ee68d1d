// What UpdateGraph draws, read back from the pixels of the chart's picture.

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPoint>
#include <QRegion>
#include <algorithm>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <limits>

#include "ChartProbe.h"

namespace tagwell::test {
namespace {

// Feeds the same value often enough that the trace runs flat, and returns the
// row it runs at (the red pixel in the last segment's column).
int flatRow(Lumaplot& chart, double value, qint16 channel = 1)
{
    // The column is read before each call, so after the loop it holds the third call's pen. A
    // single red pixel there shows a flat segment, while a slope gives several rows and the result
    // -1. The clamp to 0 covers a picture with no cursor yet, where the first call draws at column
    // 0.
    int column = -1;
    for (int call = 0; call < 3; ++call) {
        column = std::max(cursorColumn(picture(chart)), 0);  // pen of the coming call
        chart.UpdateGraph(channel, 1, value);
    }
    const QVector<int> rows = rowsWith(picture(chart), column, Red);
    return rows.size() == 1 ? rows.front() : -1;
}

int centreRow(const QImage& image, int column)
{
    // Only a single green pixel, where the centre line crosses, counts; a full grid line or no
    // green gives -1.
    const QVector<int> rows = rowsWith(image, column, Green);
    return rows.size() == 1 ? rows.front() : -1;
}

TEST(LumaplotDrawing, FirstSegmentRisesFromTheBottomEdge)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const int height = chart->ScaleHeight();
    // The picture is exactly as tall as the scale, so a row index is a position on the scale.
    ASSERT_EQ(image.height(), height);

    ASSERT_EQ(chart->UpdateGraph(1, 1, 50.0), 0);

    // The first call draws in columns 0 and 1. Their sorted red rows must run without a gap from
    // the bottom row to near the middle, and since the count must equal the span, no row may be
    // red in both columns.
    QVector<int> rows = rowsWith(image, 0, Red) + rowsWith(image, 1, Red);
    std::sort(rows.begin(), rows.end());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.back(), height - 1) << "starts at the bottom row";
    EXPECT_NEAR(rows.front(), height / 2, 2) << "ends near the middle of the range";
    EXPECT_EQ(rows.size(), rows.back() - rows.front() + 1) << "one unbroken rise";
    EXPECT_FALSE(rowsWith(image, 0, Red).isEmpty());
    EXPECT_FALSE(rowsWith(image, 1, Red).isEmpty()) << "the segment leans one column right";
}

// One mapping case: the value fed on channel 1 and the share of the scale height, measured from
// the bottom, where its flat trace must lie.
struct BandCase {
    int chartHeight;
    float min;
    float max;
    double value;
    double shareFromBottom;  // where the value must land
    int shownHeight = 0;     // when set, the chart gets its range at this height and is resized after
};

// Lets gtest name a failing case by its value, range and heights.
void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.value << " in " << c.min << ".." << c.max << " at height " << c.chartHeight;
    if (c.shownHeight)
        *out << " after a resize from " << c.shownHeight;
}

class LumaplotBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(LumaplotBand, RangeMapsOntoTenToNinetyPercentOfTheHeight)
{
    const BandCase& c = GetParam();
    // With shownHeight set, the range is given at that height and the chart is resized afterwards,
    // so the check shows that the mapping follows the new height.
    auto chart = shownChart({PlotDialogChartSize.width(), c.shownHeight ? c.shownHeight : c.chartHeight});
    chart->setMin(c.min);
    chart->setMax(c.max);
    if (c.shownHeight)
        chart->resize(PlotDialogChartSize.width(), c.chartHeight);  // the scale follows the new height
    const int height = chart->ScaleHeight();

    const int row = flatRow(*chart, c.value);

    ASSERT_GE(row, 0);
    // Min lands at 10% and max at 90% of the height, even when max is below min. For 300 rows, -50
    // in -50..50 lies 30 rows above the bottom, about row 270. In the 0..-1 range, the max of -1
    // goes to 90% and the min of 0 to 10%.
    EXPECT_NEAR(height - row, c.shareFromBottom * height, 1.5);
    if (c.shareFromBottom == 0.5) {
        // Column 5 is odd, where the centre line has a pixel.
        EXPECT_NEAR(row, centreRow(picture(*chart), 5), 1) << "the middle of the range is on the centre line";
    }
}

INSTANTIATE_TEST_SUITE_P(, LumaplotBand,
                         ::testing::Values(BandCase{185, 0, 100, 0, 0.1}, BandCase{185, 0, 100, 100, 0.9},
                                           BandCase{185, 0, 100, 50, 0.5}, BandCase{300, -50, 50, -50, 0.1},
                                           BandCase{300, -50, 50, 50, 0.9}, BandCase{300, -50, 50, 0, 0.5},
                                           BandCase{240, 10, 20, 15, 0.5}, BandCase{240, 0, -1, -1, 0.9},
                                           BandCase{240, 0, -1, 0, 0.1}, BandCase{240, 0, 100, 100, 0.9, 185},
                                           BandCase{240, 0, -1, -1, 0.9, 185}));

struct HalfCase {
    // The widget is made two pixels taller than this, which the assert shows leaves exactly this
    // many rows for the scale; the expected flat rows are 167 and 157.
    int innerHeight;
    int flatRowOfMin;  // worked by hand from the tenth of the height
};

void PrintTo(const HalfCase& c, std::ostream* out) { *out << "inner height " << c.innerHeight; }

class LumaplotHalves : public ::testing::TestWithParam<HalfCase> {};

TEST_P(LumaplotHalves, RoundToTheEvenNeighbour)
{
    // Min sits a tenth of the height above the bottom: 18.5 rounds down to
    // 18 for a 185-pixel area, 17.5 up to 18 for a 175-pixel one.
    const HalfCase& c = GetParam();
    auto chart = shownChart({PlotDialogChartSize.width(), c.innerHeight + 2});
    ASSERT_EQ(chart->ScaleHeight(), c.innerHeight);
    EXPECT_EQ(flatRow(*chart, 0), c.flatRowOfMin);
}

INSTANTIATE_TEST_SUITE_P(, LumaplotHalves, ::testing::Values(HalfCase{185, 185 - 18}, HalfCase{175, 175 - 18}));

TEST(LumaplotDrawing, GridLinesMarkEveryMultipleOfTwentyWhateverTheChannel)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const int height = chart->ScaleHeight();
    QVector<int> expected;
    // Sixty calls cycle through channels 2, 3 and 1. Each multiple of 20 must leave one grid line,
    // three in all, one column right of the pen recorded just before that call.
    for (qint32 x = 1; x <= 60; ++x) {
        if (x % 20 == 0)
            expected.append(cursorColumn(image) + 1);  // one right of the coming pen
        chart->UpdateGraph(static_cast<qint16>(1 + x % 3), x, 90.0);
    }

    QVector<int> gridColumns;
    for (int column = 0; column < image.width(); ++column) {
        // Only columns green from top to bottom count, so the centre line's single pixels are not
        // taken for grid lines.
        if (columnFilled(image, column, 0, height, Green))
            gridColumns.append(column);
    }
    EXPECT_EQ(gridColumns, expected);
}

TEST(LumaplotDrawing, CentreLineGetsOnePixelPerCall)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const int centre = chart->ScaleHeight() / 2;
    // Ten calls draw at pens 0, 2, ..., 18, and at 100 the trace sits at 90% of the height, clear
    // of the centre row.
    for (qint32 x = 1; x <= 10; ++x)
        chart->UpdateGraph(1, x, 100.0);

    // The centre row is green only at odd columns 1 to 19, one column right of each pen.
    for (int column = 0; column < 20; ++column)
        EXPECT_EQ(image.pixel(column, centre) == Green, column % 2 == 1) << "column " << column;
}

TEST(LumaplotDrawing, TwoChannelsFedInTurnDrawDashedTraces)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const double high = 80, low = 20;
    for (qint32 x = 1; x <= 40; ++x) {
        chart->UpdateGraph(1, x, high);
        chart->UpdateGraph(2, x, low);
    }
    // Rows of the flat parts, well after the first rising segments.
    const QVector<int> highRows = rowsWith(image, 40, Red);
    // Each call moves the pen two columns, so channel 1 draws at columns 0, 4, 8, ... and channel
    // 2 at 2, 6, 10, ...; columns 40 and 42 therefore belong to channels 1 and 2.
    const QVector<int> lowRows = rowsWith(image, 42, Red);
    ASSERT_EQ(highRows.size(), 1);
    ASSERT_EQ(lowRows.size(), 1);
    ASSERT_LT(highRows.front(), lowRows.front());

    // On each flat row only the owning channel's columns are red, which dashes both traces;
    // starting at column 8 skips the first rising segments.
    for (int column = 8; column < 150; ++column) {
        const bool channelOne = column % 4 == 0;
        const bool channelTwo = column % 4 == 2;
        EXPECT_EQ(image.pixel(column, highRows.front()) == Red, channelOne) << "column " << column;
        EXPECT_EQ(image.pixel(column, lowRows.front()) == Red, channelTwo) << "column " << column;
    }
}

TEST(LumaplotDrawing, SweepRestartsShortOfTheVisibleEdgeAndBlackensTheOldTrace)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const int oldRow = flatRow(*chart, 75);
    ASSERT_GE(oldRow, 0);

    int furthestCursor = cursorColumn(image);
    qint32 x = 3;
    // The cursor column grows until a restart sends it back, which ends the loop; furthestCursor
    // keeps the last column before that.
    while (cursorColumn(image) >= furthestCursor) {
        furthestCursor = cursorColumn(image);
        chart->UpdateGraph(1, ++x, 75);
        ASSERT_LT(x, 10000) << "the sweep never restarted";
    }
    // The cursor's right column stayed visible, and the restart came within
    // about 120 twips (8 pixels) of the visible edge.
    const int cursorRight = furthestCursor + 1;
    EXPECT_LT(cursorRight, visibleColumns(*chart));
    EXPECT_GE(cursorRight, visibleColumns(*chart) - 8 - 2);
    EXPECT_EQ(cursorColumn(image), 2) << "the first call after the restart drew at column 0";

    // Feed a new value for a stretch: what the new sweep passed over keeps no
    // trace of the old value, what lies ahead of it still does.
    const int newRow = flatRow(*chart, 25);
    for (int call = 0; call < 30; ++call)
        chart->UpdateGraph(1, ++x, 25);
    const int pen = cursorColumn(image) - 2;
    // Column 0 holds the last point of the old value, columns 2 and 3 the step down.
    for (int column = 4; column < pen; ++column)
        EXPECT_NE(image.pixel(column, oldRow), Red) << "old trace left at column " << column;
    EXPECT_EQ(image.pixel(4, newRow), Red);
    // Eight columns ahead of the pen the new sweep has not yet passed, so the old row is still red
    // there.
    EXPECT_EQ(image.pixel(pen + 8, oldRow), Red) << "the old trace ahead of the sweep is kept";
}

class LumaplotBadChannel : public ::testing::TestWithParam<qint16> {};

TEST_P(LumaplotBadChannel, ErasesAndMovesTheMarkerButDrawsNothingAndKeepsThePen)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    for (qint32 x = 1; x <= 5; ++x)
        chart->UpdateGraph(1, x, 60);
    // The coming pen's columns hold the white cursor of the last call.
    const int pen = cursorColumn(image);
    ASSERT_TRUE(columnFilled(image, pen + 1, 0, image.height(), White));
    const QPoint markerBefore = chart->markerGeometry().topLeft();

    // Both the return value and lastError report the refused channel. The table refuses 0, 11, -1
    // and 32767, while other tests feed channels 1, 2, 3 and 7.
    EXPECT_EQ(chart->UpdateGraph(GetParam(), 1, 10), Lumaplot::SubscriptOutOfRange);
    EXPECT_EQ(chart->lastError(), Lumaplot::SubscriptOutOfRange);

    // The refused call still blackens the pen's two columns and paints the cursor two columns on,
    // yet the pen stays where it was, as the good call below shows.
    EXPECT_TRUE(columnFilled(image, pen, 0, image.height(), Black));
    EXPECT_TRUE(columnFilled(image, pen + 1, 0, image.height(), Black));
    EXPECT_TRUE(columnFilled(image, pen + 2, 0, image.height(), White));
    EXPECT_NE(chart->markerGeometry().topLeft(), markerBefore) << "the marker moved to the refused value";

    ASSERT_EQ(chart->UpdateGraph(1, 1, 60), 0);
    EXPECT_FALSE(rowsWith(image, pen, Red).isEmpty()) << "the next good call draws where the bad one would have";
    EXPECT_EQ(chart->lastError(), 0);
}

INSTANTIATE_TEST_SUITE_P(, LumaplotBadChannel, ::testing::Values(qint16(0), qint16(11), qint16(-1), qint16(32767)),
                         [](const auto& info) {
                             return "Channel" + std::string(info.param < 0 ? "Minus" : "") +
                                    std::to_string(std::abs(int(info.param)));
                         });

TEST(LumaplotDrawing, ValuesTooLargeToPlotAreRefusedWithoutDrawing)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    chart->UpdateGraph(1, 1, 50);
    // A copy, because image refers to the live picture and would change along with it.
    const QImage before = image.copy();

    for (double value : {std::nan(""), std::numeric_limits<double>::infinity(), -1e12, 1e300}) {
        EXPECT_EQ(chart->UpdateGraph(1, 2, value), Lumaplot::Overflow) << value;
        EXPECT_EQ(image, before) << value;
    }

    // Far off but countable: drawn, clipped at the top edge.
    ASSERT_EQ(chart->UpdateGraph(1, 2, 1e8), 0);
    const QVector<int> rows = rowsWith(image, 2, Red);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.front(), 0);
}

TEST(LumaplotDrawing, WrittenScaleHeightConfinesDrawingUntilTheNextResize)
{
    auto chart = shownChart();
    const QImage& image = picture(*chart);
    const int fullHeight = chart->ScaleHeight();
    const int confined = 100;
    ASSERT_GT(fullHeight, confined);

    // A full sweep of grid lines, so that anything later drawn or erased in
    // the lower rows would show.
    auto sweepOnce = [&chart, &image](double value) {
        const int start = cursorColumn(image);
        do
            chart->UpdateGraph(1, 20, value);
        while (cursorColumn(image) != start);
    };
    chart->UpdateGraph(1, 20, 50);
    sweepOnce(50);
    chart->setScaleHeight(confined);
    EXPECT_EQ(chart->ScaleHeight(), confined);
    // The rows from the confined height down to the old full height, taken before the confined
    // sweep.
    const QImage lowerBefore = image.copy(0, confined, image.width(), fullHeight - confined);

    sweepOnce(30);

    EXPECT_EQ(image.copy(0, confined, image.width(), fullHeight - confined), lowerBefore);
    // Column 10 is a pen and column 11 its grid line, which now reaches only the confined rows.
    EXPECT_TRUE(columnFilled(image, 11, 0, confined, Green));
    const QVector<int> traceRows = rowsWith(image, 10, Red);
    ASSERT_FALSE(traceRows.isEmpty());
    EXPECT_LT(traceRows.back(), confined);

    // A resize works the scale out from the widget again, so the written height no longer holds:
    // 10 more pixels give 10 more rows.
    chart->resize(chart->width(), chart->height() + 10);
    EXPECT_EQ(chart->ScaleHeight(), fullHeight + 10);
}

// Collects what a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    QRegion painted;

    // Adds every paint region the watched widget receives and returns false, so the widget still
    // paints as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(LumaplotDrawing, EachCallRepaintsOnlyTheColumnsItTouched)
{
    auto chart = shownChart();
    PlotSurface& area = plottingArea(*chart);
    for (qint32 x = 1; x <= 100; ++x)
        chart->UpdateGraph(1, x, 50 + x % 30);
    // Paints already queued are handled before the recorder is installed, so they do not count
    // toward the first call.
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    area.installEventFilter(&recorder);

    for (qint32 x = 101; x <= 110; ++x) {
        recorder.painted = QRegion();
        const int pen = cursorColumn(area.image());
        chart->UpdateGraph(1, x, 50 + x % 30);
        QCoreApplication::processEvents();

        // The four touched columns, less what the marker covers, plus the
        // marker's old place.
        const QRect columns = QRect(pen, 0, 4, area.image().height()).translated(area.contentsRect().topLeft());
        QRegion beyond = recorder.painted - columns;
        EXPECT_LE(beyond.boundingRect().width(), 20) << "call " << x;
        EXPECT_LE(beyond.boundingRect().height(), 8) << "call " << x;
        EXPECT_TRUE(recorder.painted.intersects(columns)) << "call " << x;
    }
    area.removeEventFilter(&recorder);
}

TEST(LumaplotDrawing, CallsBeforeAPaintAreRepaintedTogetherAsTheColumnsTheyTouched)
{
    auto chart = shownChart();
    PlotSurface& area = plottingArea(*chart);
    // One level throughout, so that the marker keeps its height.
    constexpr double Level = 60;
    for (qint32 x = 1; x <= 100; ++x)
        chart->UpdateGraph(1, x, Level);
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    area.installEventFilter(&recorder);

    const int firstPen = cursorColumn(area.image());
    constexpr int Calls = 25;
    // No events are processed between these calls, so their update requests reach the area as one
    // paint, which is handled after the loop.
    for (qint32 x = 101; x <= 100 + Calls; ++x)
        chart->UpdateGraph(1, x, Level);
    const int lastPen = cursorColumn(area.image()) - 2;
    QCoreApplication::processEvents();
    area.removeEventFilter(&recorder);

    // From the first call's erased columns to the last call's cursor, and
    // beyond that only the marker's places.
    const QRect columns =
        QRect(firstPen, 0, lastPen + 4 - firstPen, area.image().height()).translated(area.contentsRect().topLeft());
    // Each call moves the pen 2 columns, so 25 calls span 48 columns between the first and last
    // pens, and the touched region runs 52 columns, out to the last call's cursor.
    EXPECT_EQ(lastPen - firstPen, 2 * (Calls - 1));
    // markerGeometry is in the chart's coordinates; subtracting the area's position puts it in the
    // area's own coordinates, as the columns are.
    const QRect markerInArea = chart->markerGeometry().translated(-area.pos());
    EXPECT_TRUE((QRegion(columns) - recorder.painted - markerInArea).isEmpty())
        << "every touched column is repainted, less what the marker covers";
    const QRect beyond = (recorder.painted - columns).boundingRect();
    EXPECT_LE(beyond.height(), 8);
    EXPECT_LE(recorder.painted.boundingRect().width(), columns.width() + 20);
}

TEST(LumaplotDrawing, MarkerCentresOnTheNewestPoint)
{
    auto chart = shownChart();
    const PlotSurface& area = plottingArea(*chart);
    for (double value : {10.0, 50.0, 90.0}) {
        const int row = flatRow(*chart, value);
        const int pen = cursorColumn(picture(*chart)) - 2;
        // The centre of the newest point's pixel in chart coordinates: the area's place in the
        // chart, then its contents offset, then the pen column and the flat row.
        const QPointF point = area.pos() + area.contentsRect().topLeft() + QPointF(pen + 0.5, row + 0.5);
        const QPointF centre = QRectF(chart->markerGeometry()).center();
        // Within the marker's own size of 16 x 4 pixels.
        EXPECT_NEAR(centre.x(), point.x(), 3) << value;
        EXPECT_NEAR(centre.y(), point.y(), 3) << value;
    }
}

TEST(LumaplotDrawing, ToolTipShowsTheLastValueOfWhicheverChannel)
{
    auto chart = shownChart();
    const PlotSurface& area = plottingArea(*chart);
    chart->UpdateGraph(1, 1, 12.5);
    // Before setShowValueInToolTip(true), a call leaves the tip empty.
    EXPECT_TRUE(area.toolTip().isEmpty()) << "off until asked for";

    chart->setShowValueInToolTip(true);
    chart->UpdateGraph(1, 2, 12.5);
    EXPECT_EQ(area.toolTip(), QStringLiteral("12.5"));
    chart->UpdateGraph(7, 3, -0.25);
    // The tip follows whichever channel was fed last, here channel 7.
    EXPECT_EQ(area.toolTip(), QStringLiteral("-0.25"));
    chart->UpdateGraph(0, 4, 99);
    EXPECT_EQ(area.toolTip(), QStringLiteral("-0.25")) << "a refused call shows nothing new";
}

}  // namespace
}  // namespace tagwell::test
