/*
 * Draws a sweeping strip chart. A label strip on the left shows the Max, Mid and Min of the value
 * range, and a PlotSurface to its right gets one point per UpdateGraph call. Each point takes two
 * pixel columns, and the pen wraps back to column 0 near the visible edge. layOut measures the
 * scale sizes and twip-per-pixel ratios and places the labels and marker on every resize. setMin,
 * setMax and ReadProperties recompute the pixels-per-value scale from the range, and UpdateGraph
 * uses both. The setters record their outcome in m_lastError and emit propertyChanged; properties
 * are read and written through a PropertyBag with defaults. Clicking the plot opens the shared
 * options dialog.
 */
#include "graph/Lumaplot.h"

#include <QFrame>
#include <QLineEdit>
#include <QLocale>
#include <QResizeEvent>
#include <cmath>
#include <limits>
#include <optional>

#include "graph/MessageBoxPrompt.h"
#include "graph/PlotSurface.h"
#include "graph/Twips.h"
#include "graph/frmOptions.h"
#include "platform/MessageBoxService.h"
#include "platform/qt/PropertyBag.h"

namespace tagwell {

namespace {

// Layout in twips.
constexpr double LabelStripWidth = 900;
constexpr QSize ValueBoxSize{720, 285};
constexpr int MaxBoxLeft = 60;
constexpr int MaxBoxTop = 60;
constexpr int MidBoxLeft = 75;
constexpr int MidBoxTop = 1365;
constexpr int MinBoxLeft = 75;
constexpr int MinBoxTop = 2835;
constexpr double MarkerWidth = 240;
constexpr double MarkerHeight = 60;
constexpr double MarkerRestLift = 30;   // resting marker's top above the area's bottom
constexpr double MarkerPointLift = 15;  // marker centre above the plotted point
// The smallest width and height the control accepts, applied in the constructor.
constexpr double MinimumSide = 120;
constexpr double SweepMargin = 120;        // the sweep restarts this far before the visible edge
// The size hint, in twips.
constexpr QSize PreferredSize{8295, 2775};

// The value range fills the middle 80 % of the height: Min sits a tenth of
// the height above the bottom.
constexpr double BandShare = 0.8;
// Dividing by ten both lifts Min above the bottom and places the Max label. On a 2000-twip strip,
// Max's label centres at 200 twips, Mid's at 1000 (0.5) and Min's at 1800 (0.9).
constexpr double BottomMarginDivisor = 10;
constexpr double MidLabelShare = 0.5;
constexpr double MinLabelShare = 0.9;

// Each point takes two columns; the erased column pair and the cursor pair.
constexpr int PenStep = 2;
constexpr int EraseWidth = 2;
constexpr int CursorOffset = 2;
constexpr int CursorWidth = 2;
// Each call touches four columns: two erased columns, then two cursor columns.
constexpr int TouchedColumns = CursorOffset + CursorWidth;
// A vertical grid line is drawn whenever XValue is a multiple of this.
constexpr int GridInterval = 20;
static_assert(CursorOffset == EraseWidth, "the cursor follows the erased columns directly");

// Opaque ARGB values, passed unchanged to the plot surface.
constexpr QRgb EraseColour = 0xFF000000u;
constexpr QRgb CursorColour = 0xFFFFFFFFu;
constexpr QRgb TraceColour = 0xFFFF0000u;
constexpr QRgb GridColour = 0xFF00FF00u;

// What one call fills, left to right: the erased columns, then the cursor.
constexpr std::array<QRgb, TouchedColumns> SweepColumns = [] {
    // Built at compile time. With EraseWidth 2 and TouchedColumns 4 it holds erase, erase, cursor,
    // cursor.
    std::array<QRgb, TouchedColumns> columns{};
    for (int i = 0; i < TouchedColumns; ++i)
        columns[i] = i < EraseWidth ? EraseColour : CursorColour;
    return columns;
}();

// Seven significant digits suit the float range labels and fifteen the double tool-tip value,
// matching the precision each type holds.
constexpr int SingleDigits = 7;
constexpr int DoubleDigits = 15;

// Persisted keys and defaults.
const QString ScaleHeightKey = QStringLiteral("ScaleHeight");
const QString ScaleWidthKey = QStringLiteral("ScaleWidth");
const QString ToolTipKey = QStringLiteral("ShowValueInToolTip");
const QString LegendBackgroundKey = QStringLiteral("LegendBackgroundColour");
const QString LegendColourKey = QStringLiteral("LegendColour");
const QString MinKey = QStringLiteral("Min");
const QString MaxKey = QStringLiteral("Max");
constexpr float DefaultScaleSide = 555.0f;
constexpr float DefaultMin = 0.0f;
constexpr float DefaultMax = 100.0f;
// Scale sizes that writePlotDialogProperties writes in place of the measured ones.
constexpr float PlotDialogScaleHeight = 183.0f;
constexpr float PlotDialogScaleWidth = 551.0f;

// Rounds to the nearest integer, halves to the even neighbour.
double nearestEven(double value)
{
    // Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3
    // and the fraction 0.5; -3 is odd, so the result is -2.
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return below + 1;
    if (fraction < 0.5)
        return below;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1;
}

// nearestEven() as a 32-bit number; nothing when it does not fit.
std::optional<qint32> toInt32(double value)
{
    // The negated range test also rejects NaN, since every comparison with NaN is false. For
    // example, 3e9 rounds to itself, lies above the 32-bit maximum and gives nothing.
    const double rounded = nearestEven(value);
    if (!(rounded >= std::numeric_limits<qint32>::min() && rounded <= std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

// A drawing coordinate: rounded like toInt32 but saturated, since anything
// that far off is clipped anyway.
int pixelCoordinate(double value)
{
    // NaN maps to 0, and anything beyond plus or minus 2^30 is clamped, so the int cast cannot
    // overflow; e.g. 1e12 becomes 1073741824.
    constexpr double Far = 1 << 30;
    const double rounded = nearestEven(value);
    if (std::isnan(rounded))
        return 0;
    return static_cast<int>(std::clamp(rounded, -Far, Far));
}

// General number text: no trailing zeros, at most `digits` significant ones.
QString numberText(double value, int digits)
{
    // Uses the default locale's decimal separator without group separators. 'g' drops trailing
    // zeros: 50.0 shows "50", and 1234567.8 with 7 digits shows "1234568". Negative zero is
    // replaced by 0 so no minus sign appears.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value == 0.0 ? 0.0 : value, 'g', digits);
}

float readFloat(PropertyBag& bag, const QString& key, float defaultValue)
{
    // The bag is given the default to return. A stored value that does not convert to float also
    // yields the default.
    bool ok = false;
    const float value = bag.read(key, defaultValue).toFloat(&ok);
    return ok ? value : defaultValue;
}

OleColour readColour(PropertyBag& bag, const QString& key, OleColour defaultValue)
{
    // Same fallback as readFloat, for an unsigned colour number.
    bool ok = false;
    const uint value = bag.read(key, uint(defaultValue)).toUInt(&ok);
    return ok ? value : defaultValue;
}

// Converts a twip rectangle to pixels one field at a time.
QRect twipRect(double left, double top, double width, double height)
{
    return QRect(twips::toPixels(left), twips::toPixels(top), twips::toPixels(width), twips::toPixels(height));
}

}  // namespace

// Order matters here. The label strip and its boxes exist before the plot surface. The marker is
// built after both, so its part over the label strip lies above the value boxes. layOut sizes
// everything once, and InitProperties then derives the default scale from the m_scaleHeight that
// layOut measured.
Lumaplot::Lumaplot(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(twips::toPixels(MinimumSide), twips::toPixels(MinimumSide));
    buildLabelStrip();
    m_display = new PlotSurface(this);
    m_display->setObjectName(QStringLiteral("picDisplay"));
    connect(m_display, &PlotSurface::clicked, this, &Lumaplot::openOptions);
    buildMarker();

    resize(sizeHint());
    layOut();
    InitProperties();
}

Lumaplot::~Lumaplot()
{
    // Removes this chart's message box service from the shared options dialog only while it is
    // still the one installed; a service set there since then is left in place.
    if (m_frmOpt && m_frmOpt->messageBoxService() == m_messageBoxes)
        m_frmOpt->setMessageBoxService(nullptr);
}

void Lumaplot::buildLabelStrip()
{
    m_labelStrip = new QFrame(this);
    m_labelStrip->setObjectName(QStringLiteral("picYAxisLabels"));
    m_labelStrip->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_labelStrip->setAutoFillBackground(true);

    // Each Box binds a reference to a member pointer, so assigning box.edit in the loop fills
    // m_txtMax, m_txtMid and m_txtMin.
    struct Box {
        QLineEdit*& edit;
        const char* name;
        const char* text;
        int left;
        int top;
    };
    const Box boxes[] = {{m_txtMax, "txtMax", "Max", MaxBoxLeft, MaxBoxTop},
                         {m_txtMid, "txtMid", "Mid", MidBoxLeft, MidBoxTop},
                         {m_txtMin, "txtMin", "Min", MinBoxLeft, MinBoxTop}};
    for (const Box& box : boxes) {
        box.edit = new QLineEdit(QString::fromLatin1(box.text), m_labelStrip);
        box.edit->setObjectName(QString::fromLatin1(box.name));
        box.edit->setAlignment(Qt::AlignCenter);
        box.edit->setReadOnly(true);
        box.edit->setGeometry(twipRect(box.left, box.top, ValueBoxSize.width(), ValueBoxSize.height()));
    }
    applyLegendColours();
}

void Lumaplot::buildMarker()
{
    // One colour serves both the part the plot surface paints and the small widget over the label
    // strip, so the two halves of the marker match.
    const QColor colour = olecolour::toQColor(olecolour::Blue, palette());
    m_display->setMarkerColour(colour);
    // Made after the value boxes, so that it lies above them.
    m_markerOverLabels = new QWidget(m_labelStrip);
    m_markerOverLabels->setAutoFillBackground(true);
    QPalette markerPalette = m_markerOverLabels->palette();
    markerPalette.setColor(QPalette::Window, colour);
    m_markerOverLabels->setPalette(markerPalette);
    // Stays hidden until placeMarker finds an overlap with the strip.
    m_markerOverLabels->hide();
}

QSize Lumaplot::sizeHint() const
{
    return QSize(twips::toPixels(PreferredSize.width()), twips::toPixels(PreferredSize.height()));
}

// Returns the minimum size that the constructor set.
QSize Lumaplot::minimumSizeHint() const { return minimumSize(); }

void Lumaplot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void Lumaplot::layOut()
{
    // The plotting area is as large as the whole control and starts right of
    // the label strip, so it reaches past the right edge by the strip's width;
    // its visible part is the control's width less the strip.
    m_display->setGeometry(twips::toPixels(LabelStripWidth), 0, width(), height());
    // The picture is resized to the new surface before repainting.
    m_display->matchPictureToSize();
    m_display->update();

    // The scale sizes are the surface's inner pixel size. The unit ratios are twips per inner
    // pixel and fall back to twips::PerPixel when an inner side is zero, so later divisions by
    // m_unitsX and m_unitsY stay finite.
    const QSize inner = m_display->contentsRect().size();
    m_scaleHeight = static_cast<float>(inner.height());
    m_scaleWidth = static_cast<float>(inner.width());
    m_unitsY = inner.height() > 0 ? twips::fromPixels(m_display->height()) / inner.height() : twips::PerPixel;
    m_unitsX = inner.width() > 0 ? twips::fromPixels(m_display->width()) / inner.width() : twips::PerPixel;

    // The strip takes the area's height, so the label positions follow the area.
    m_labelStrip->setGeometry(0, 0, twips::toPixels(LabelStripWidth), m_display->height());
    placeLabels();
    placeMarkerAtRest();
    // Only a nonzero range recomputes the scale, which keeps it proportional to the new height: a
    // height of 200 with a range of 100 gives 2 pixels per unit.
    if (std::fabs(m_range) > 0)
        m_scale = m_scaleHeight / m_range;
}

void Lumaplot::placeLabels()
{
    // Centres each box vertically on its share of the strip's height and keeps its x. On a
    // 3000-twip strip with 285-twip boxes, Max's top is 300 − 142.5 = 157.5, Mid's is 1357.5 and
    // Min's is 2557.5.
    const double stripHeight = twips::fromPixels(m_labelStrip->height());
    const double halfBox = ValueBoxSize.height() / 2.0;
    m_txtMax->move(m_txtMax->x(), twips::toPixels(stripHeight / BottomMarginDivisor - halfBox));
    m_txtMid->move(m_txtMid->x(), twips::toPixels(stripHeight * MidLabelShare - halfBox));
    m_txtMin->move(m_txtMin->x(), twips::toPixels(stripHeight * MinLabelShare - halfBox));
}

void Lumaplot::placeMarkerAtRest()
{
    // At rest the marker is centred on the strip's right edge, so half of it lies over the strip.
    // Its top is 30 twips above the area's bottom.
    const double areaHeight = twips::fromPixels(m_display->height());
    placeMarker(twipRect(LabelStripWidth - MarkerWidth / 2, areaHeight - MarkerRestLift, MarkerWidth, MarkerHeight));
}

void Lumaplot::moveMarker(int plottedHeight)
{
    // Centred on the newest point, which lies plottedHeight above the bottom
    // of the area and one pen step right of the erased columns.
    const double top = ((m_scaleHeight - MarkerPointLift / m_unitsY) - plottedHeight -
                        MarkerHeight / 2 / m_unitsY) * m_unitsY;
    const double left = (LabelStripWidth / m_unitsX + m_penPosition + 3 - MarkerWidth / 2 / m_unitsX) * m_unitsX;
    placeMarker(twipRect(left, top, MarkerWidth, MarkerHeight));
}

void Lumaplot::placeMarker(const QRect& place)
{
    // The plotting area paints the marker over its picture. Only at rest and
    // at the start of a sweep does it reach over the label strip, where a
    // small widget above the value boxes shows that part.
    m_marker = place;
    // The surface gets the rectangle in its own coordinates, offset by its position to the right
    // of the strip.
    m_display->setMarker(place.translated(-m_display->pos()));
    // The overlap with the strip, moved into the strip's coordinates, decides whether the small
    // marker widget is shown.
    const QRect overLabels = place.intersected(m_labelStrip->geometry()).translated(-m_labelStrip->pos());
    if (overLabels.isEmpty()) {
        m_markerOverLabels->hide();
        return;
    }
    m_markerOverLabels->setGeometry(overLabels);
    m_markerOverLabels->show();
}

qint16 Lumaplot::ScaleHeight() const
{
    // Rounds halves to even and saturates to the qint16 range, so a stored 40000.0 reads back as
    // 32767.
    return static_cast<qint16>(std::clamp(pixelCoordinate(m_scaleHeight), int(std::numeric_limits<qint16>::min()),
                                          int(std::numeric_limits<qint16>::max())));
}

void Lumaplot::setScaleHeight(qint16 height)
{
    // Stores the value only. Neither the scale nor the layout is recomputed here, and the next
    // layOut replaces the value with the measured height.
    m_lastError = NoError;
    m_scaleHeight = height;
    markChanged("ScaleHeight");
}

qint16 Lumaplot::ScaleWidth() const
{
    return static_cast<qint16>(std::clamp(pixelCoordinate(m_scaleWidth), int(std::numeric_limits<qint16>::min()),
                                          int(std::numeric_limits<qint16>::max())));
}

void Lumaplot::setScaleWidth(qint16 width)
{
    m_lastError = NoError;
    m_scaleWidth = width;
    markChanged("ScaleWidth");
}

void Lumaplot::setShowValueInToolTip(bool show)
{
    m_lastError = NoError;
    m_showValueInToolTip = show;
    markChanged("ShowValueInToolTip");
}

void Lumaplot::setLegendBackgroundColour(uint colour)
{
    m_lastError = NoError;
    // Stored as a colour number and painted into the strip's palette at once.
    m_legendBackground = colour;
    applyLegendColours();
    markChanged("LegendBackgroundColour");
}

void Lumaplot::setLegendColour(uint colour)
{
    m_lastError = NoError;
    m_legendForeground = colour;
    applyLegendColours();
    markChanged("LegendColour");
}

void Lumaplot::applyLegendColours()
{
    // Only the strip's own roles: the value boxes paint with Base and Text and
    // keep their colours.
    QPalette palette = m_labelStrip->palette();
    palette.setColor(QPalette::Window, olecolour::toQColor(m_legendBackground, QWidget::palette()));
    palette.setColor(QPalette::WindowText, olecolour::toQColor(m_legendForeground, QWidget::palette()));
    m_labelStrip->setPalette(palette);
}

void Lumaplot::setMin(float value)
{
    // The labels update even when the new range is empty. propertyChanged is emitted only when
    // recomputeScale succeeds; otherwise m_lastError stays at DivisionByZero.
    m_min = value;
    showRange();
    if (recomputeScale())
        markChanged("Min");
}

void Lumaplot::setMax(float value)
{
    m_max = value;
    showRange();
    if (recomputeScale())
        markChanged("Max");
}

void Lumaplot::showRange()
{
    m_txtMin->setText(numberText(m_min, SingleDigits));
    m_txtMax->setText(numberText(m_max, SingleDigits));
    // Mid is the midpoint of the range: Min 0 and Max 100 show 0, 50 and 100.
    m_txtMid->setText(numberText(m_min + (m_max - m_min) / 2, SingleDigits));
}

bool Lumaplot::recomputeScale()
{
    // m_range is stored even when it is zero, which makes layOut skip the scale too, while m_scale
    // keeps its last value. A scale height of 200 with a range of 100 gives a scale of 2.
    m_range = m_max - m_min;
    if (m_range == 0.0f) {
        m_lastError = DivisionByZero;
        return false;
    }
    m_scale = m_scaleHeight / m_range;
    m_lastError = NoError;
    return true;
}

int Lumaplot::UpdateGraph(qint16 Channel, qint32 XValue, double iNewY)
{
    const double height = m_scaleHeight;
    // Turns the value into a height above the bottom: round(v·0.8·scale) − Min·0.8·scale +
    // height/10, rounded again. With a height of 200, Min 0 and Max 100 (scale 2), a value of 50
    // gives 80 + 20 = 100 pixels, Min gives 20 and Max gives 180. A result that does not fit
    // returns Overflow before anything is drawn.
    const auto scaledValue = toInt32(iNewY * BandShare * m_scale);
    const auto plotted = scaledValue ? toInt32(*scaledValue - m_min * BandShare * m_scale + height / BottomMarginDivisor)
                                     : std::nullopt;
    if (!plotted) {
        m_lastError = Overflow;
        return m_lastError;
    }
    const qint32 y = *plotted;

    // The pen wraps to column 0 once it passes the visible width less the strip and margin,
    // converted to inner pixels. A NaN end also wraps, because the comparison then fails.
    const double sweepEnd = m_scaleWidth - (LabelStripWidth + SweepMargin) / m_unitsX;
    if (!(sweepEnd >= m_penPosition))
        m_penPosition = 0;
    const int pen = m_penPosition;
    const int bottom = pixelCoordinate(height);

    // The erasing, the cursor and the marker move all happen before the channel is checked. An
    // invalid Channel then returns SubscriptOutOfRange with the pen left where it was.
    m_display->fillColumns(pen, SweepColumns, bottom);
    moveMarker(y);
    m_display->refreshColumns(pen, TouchedColumns);

    if (Channel < 1 || Channel > ChannelCount) {
        m_lastError = SubscriptOutOfRange;
        return m_lastError;
    }
    // Each channel keeps its last plotted height, so its trace runs from column pen at the old
    // height to pen+1 at the new one. Heights are flipped to y-down coordinates by subtracting
    // them from the height.
    qint32& last = m_lastValues[Channel - 1];
    m_display->drawLine({pen, pixelCoordinate(height - last)}, {pen + 1, pixelCoordinate(height - y)}, TraceColour);
    last = y;

    // Draws a full-height grid line when XValue is 0, 20, 40 and so on.
    if (XValue % GridInterval == 0)
        m_display->drawLine({pen + 1, 0}, {pen + 1, bottom}, GridColour);
    // Each point adds a short horizontal segment at mid-height, and together these form the centre
    // line.
    const int centre = bottom / 2;
    m_display->drawLine({pen + 1, centre}, {pen, centre}, GridColour);

    m_penPosition += PenStep;
    // The tool tip shows the newest raw value with 15 significant digits.
    if (m_showValueInToolTip)
        m_display->setToolTip(numberText(iNewY, DoubleDigits));
    m_lastError = NoError;
    return m_lastError;
}

void Lumaplot::InitProperties()
{
    // Resets the range to 0–100 and turns the tool tip off. The scale uses whatever m_scaleHeight
    // holds, and the range is nonzero, so the division is defined.
    m_lastError = NoError;
    m_showValueInToolTip = false;
    m_min = DefaultMin;
    m_max = DefaultMax;
    showRange();
    m_range = m_max - m_min;
    m_scale = m_scaleHeight / m_range;
}

void Lumaplot::ReadProperties(PropertyBag& bag)
{
    m_lastError = NoError;
    // The stored scale sizes replace the measured ones until the next layOut measures them again.
    m_scaleHeight = readFloat(bag, ScaleHeightKey, DefaultScaleSide);
    m_scaleWidth = readFloat(bag, ScaleWidthKey, DefaultScaleSide);
    m_showValueInToolTip = bag.readFlag(ToolTipKey, false).value_or(false);
    m_legendBackground = readColour(bag, LegendBackgroundKey, olecolour::InfoBackground);
    m_legendForeground = readColour(bag, LegendColourKey, olecolour::WindowText);
    applyLegendColours();
    m_min = readFloat(bag, MinKey, DefaultMin);
    m_max = readFloat(bag, MaxKey, DefaultMax);
    showRange();
    // A stored empty range keeps the scale the chart had.
    recomputeScale();
}

void Lumaplot::WriteProperties(PropertyBag& bag) const
{
    // Each write passes the same default that ReadProperties uses for that key.
    bag.write(ScaleHeightKey, m_scaleHeight, DefaultScaleSide);
    bag.write(ScaleWidthKey, m_scaleWidth, DefaultScaleSide);
    bag.write(ToolTipKey, m_showValueInToolTip, false);
    bag.write(LegendBackgroundKey, uint(m_legendBackground), uint(olecolour::InfoBackground));
    bag.write(LegendColourKey, uint(m_legendForeground), uint(olecolour::WindowText));
    bag.write(MinKey, m_min, DefaultMin);
    bag.write(MaxKey, m_max, DefaultMax);
}

void Lumaplot::writePlotDialogProperties(PropertyBag& bag)
{
    // Writes fixed scale sizes and turns the tool tip on, whatever this chart's state is. Min, Max
    // and the colours are not written.
    bag.write(ScaleHeightKey, PlotDialogScaleHeight, DefaultScaleSide);
    bag.write(ScaleWidthKey, PlotDialogScaleWidth, DefaultScaleSide);
    bag.write(ToolTipKey, true, false);
}

void Lumaplot::openOptions()
{
    // One options dialog serves every chart. A different shared instance is disconnected from this
    // chart first. UniqueConnection keeps repeated clicks from adding duplicate OptionsChanged
    // connections, and this chart's message box service, if it has one, is installed each time.
    // The dialog is modeless; show, raise and activate bring it to the front.
    frmOptions* dialog = frmOptions::sharedInstance();
    if (m_frmOpt && m_frmOpt != dialog)
        disconnect(m_frmOpt, nullptr, this, nullptr);
    m_frmOpt = dialog;
    if (m_messageBoxes)
        dialog->setMessageBoxService(m_messageBoxes);
    connect(dialog, &frmOptions::OptionsChanged, this, &Lumaplot::onOptionsChanged, Qt::UniqueConnection);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Lumaplot::onOptionsChanged()
{
    // Each OptionsChanged shows an OK message through this chart's message box service.
    showOkMessage(m_messageBoxes, this, QStringLiteral("Changed Event Received"));
}

void Lumaplot::markChanged(const char* name)
{
    // Every setter names its persisted property here, and listeners receive it as a QString.
    emit propertyChanged(QString::fromLatin1(name));
}

}  // namespace tagwell
