#include "graph/PlotSurface.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tagwell {

namespace {

constexpr QRgb Background = 0xFF000000u;
constexpr int BorderWidth = 1;
// Rows copied to the screen at once; below the span count from which the
// raster engine splits a copy among worker threads.
constexpr int CopyBandRows = 64;

// The pixels a painter draws into, when a paint can write them itself: a
// 32-bit image of its own (not shared), drawn into at scale 1, at full
// opacity, without blending or a clip of the caller's, as the screen's
// backing store is. Copying the few pixels of each row of a narrow strip
// straight into it costs a fraction of the painter's clipped image drawing.
// Writes stay inside the rectangles the paint event names, which the painter
// may paint anyway; any other painter (a scaled one, one into a pixmap or a
// printer) gets nothing and the paint goes through the painter.
class DirectPixels {
public:
    static std::optional<DirectPixels> of(QPainter& painter)
    {
        QPaintEngine* engine = painter.paintEngine();
        QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return std::nullopt;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format format = image->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
            format != QImage::Format_ARGB32_Premultiplied)
            return std::nullopt;
        if (!image->isDetached() || painter.hasClipping() || painter.opacity() != 1.0 ||
            painter.compositionMode() != QPainter::CompositionMode_SourceOver)
            return std::nullopt;
        const QTransform transform = painter.deviceTransform();
        const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
        if (transform.type() > QTransform::TxTranslate || QPointF(offset) != QPointF(transform.dx(), transform.dy()))
            return std::nullopt;
        return DirectPixels(*image, offset);
    }

    // Copies `part` (widget coordinates) from `picture`, whose top left
    // pixel lies at `origin`.
    void copy(const QImage& picture, QPoint origin, const QRect& part) const
    {
        const QRect target = part.intersected(m_bounds).intersected(picture.rect().translated(origin));
        if (target.isEmpty())
            return;
        const qsizetype fromStride = picture.bytesPerLine();
        const uchar* from = picture.constBits() + qsizetype(target.top() - origin.y()) * fromStride +
                            qsizetype(target.left() - origin.x()) * qsizetype(sizeof(QRgb));
        auto* to = reinterpret_cast<uchar*>(pixel(target.left(), target.top()));
        const size_t bytes = size_t(target.width()) * sizeof(QRgb);
        for (int rows = target.height(); rows > 0; --rows, from += fromStride, to += m_stride)
            std::memcpy(to, from, bytes);
    }

    void fill(const QRect& part, QRgb colour) const
    {
        const QRect target = part.intersected(m_bounds);
        if (target.isEmpty())
            return;
        auto* to = reinterpret_cast<uchar*>(pixel(target.left(), target.top()));
        for (int rows = target.height(); rows > 0; --rows, to += m_stride)
            std::fill_n(reinterpret_cast<QRgb*>(to), target.width(), colour);
    }

private:
    DirectPixels(QImage& image, QPoint offset)
        : m_bits(image.bits()), m_stride(image.bytesPerLine()), m_offset(offset),
          m_bounds(image.rect().translated(-offset))
    {
    }

    QRgb* pixel(int x, int y) const
    {
        return reinterpret_cast<QRgb*>(m_bits + qsizetype(y + m_offset.y()) * m_stride) + (x + m_offset.x());
    }

    uchar* m_bits;
    qsizetype m_stride;
    QPoint m_offset;  // widget to image
    QRect m_bounds;   // the image, in widget coordinates
};

// numerator / denominator rounded to the nearest integer, halves away from
// zero; denominator > 0.
qint64 roundedQuotient(qint64 numerator, qint64 denominator)
{
    if (numerator >= 0)
        return (2 * numerator + denominator) / (2 * denominator);
    return -((-2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

PlotSurface::PlotSurface(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(BorderWidth);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image = QImage(contentsRect().size().expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    m_image.fill(Background);
}

void PlotSurface::setPixel(qint64 x, qint64 y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return;
    reinterpret_cast<QRgb*>(m_image.scanLine(static_cast<int>(y)))[x] = colour;
}

void PlotSurface::fillColumns(int x, std::span<const QRgb> colours, int height)
{
    const qint64 left = std::max<qint64>(x, 0);
    const qint64 right = std::min<qint64>(qint64(x) + qint64(colours.size()), m_image.width());
    const qint64 bottom = std::min<qint64>(height, m_image.height());
    if (left >= right || bottom <= 0)
        return;
    // One look at the storage for the whole fill: scanLine() checks for
    // sharing on every row.
    const qsizetype stride = m_image.bytesPerLine();
    uchar* line = m_image.bits() + left * qsizetype(sizeof(QRgb));
    const QRgb* const source = colours.data() + (left - x);
    const size_t bytes = size_t(right - left) * sizeof(QRgb);
    for (qint64 rows = bottom; rows > 0; --rows, line += stride)
        std::memcpy(line, source, bytes);
}

void PlotSurface::drawLine(QPoint from, QPoint to, QRgb colour)
{
    // Steps one pixel at a time along the longer axis; the other coordinate
    // is interpolated and rounded. Only the steps that land inside the picture
    // along the longer axis are visited, so far-off end points cost nothing.
    const qint64 dx = qint64(to.x()) - from.x();
    const qint64 dy = qint64(to.y()) - from.y();
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const qint64 steps = alongX ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0)
        return;
    const qint64 majorStart = alongX ? from.x() : from.y();
    const qint64 minorStart = alongX ? from.y() : from.x();
    const qint64 majorSign = (alongX ? dx : dy) > 0 ? 1 : -1;
    const qint64 minorDelta = alongX ? dy : dx;
    const qint64 majorSize = alongX ? m_image.width() : m_image.height();

    // Steps i with 0 <= majorStart + i * majorSign < majorSize.
    qint64 first = majorSign > 0 ? -majorStart : majorStart - majorSize + 1;
    qint64 last = majorSign > 0 ? majorSize - 1 - majorStart : majorStart;
    first = std::max<qint64>(first, 0);
    last = std::min<qint64>(last, steps - 1);
    for (qint64 i = first; i <= last; ++i) {
        const qint64 major = majorStart + i * majorSign;
        const qint64 minor = minorStart + roundedQuotient(i * minorDelta, steps);
        if (alongX)
            setPixel(major, minor, colour);
        else
            setPixel(minor, major, colour);
    }
}

void PlotSurface::refreshColumns(int x, int width)
{
    const QRect inner = contentsRect();
    const QRect columns = QRect(inner.left() + x, inner.top(), width, inner.height()).intersected(inner);
    if (columns.isEmpty())
        return;
    schedule(m_waiting, columns);
}

void PlotSurface::setMarker(const QRect& place)
{
    if (place == m_marker)
        return;
    const QRect before = m_marker.intersected(rect());
    m_marker = place;
    schedule(m_markerWaiting, before.united(m_marker.intersected(rect())));
}

void PlotSurface::setMarkerColour(const QColor& colour)
{
    if (colour == m_markerColour)
        return;
    m_markerColour = colour;
    schedule(m_markerWaiting, m_marker.intersected(rect()));
}

void PlotSurface::schedule(QRect& waiting, const QRect& damaged)
{
    // Calls between two paints add up to one rectangle per kind of damage:
    // the columns touched and those between, and the marker's places and
    // those between. The widget's own record of what awaits a paint would
    // otherwise gather one rectangle per call, and each later call would
    // cost more than the one before.
    const QRect widened = waiting.united(damaged);
    if (widened == waiting)
        return;
    waiting = widened;
    update(waiting);
}

void PlotSurface::paintEvent(QPaintEvent* event)
{
    m_waiting = QRect();
    m_markerWaiting = QRect();
    QPainter painter(this);
    const QRegion& region = event->region();
    const QRect inner = contentsRect();
    const std::optional<DirectPixels> direct = DirectPixels::of(painter);
    for (const QRect& rect : region) {
        const QRect part = rect.intersected(inner);
        if (part.isEmpty())
            continue;
        if (direct)
            direct->copy(m_image, inner.topLeft(), part);
        else
            copyPicture(painter, inner, part);
    }
    // The border lies outside the picture: most paints, of a few columns
    // of the picture, leave it alone.
    if (!inner.contains(region.boundingRect())) {
        painter.setClipping(false);
        drawFrame(&painter);
    }
    // Over the picture and the border.
    for (const QRect& rect : region) {
        const QRect part = rect.intersected(m_marker);
        if (part.isEmpty())
            continue;
        if (direct) {
            direct->fill(part, m_markerColour.rgb());
        } else {
            painter.setClipRect(part);
            painter.fillRect(part, m_markerColour);
        }
    }
}

void PlotSurface::copyPicture(QPainter& painter, const QRect& inner, const QRect& part) const
{
    // Clipped to this one rectangle of the damaged region: a clip to the
    // whole region, when it has several rectangles, turns the copy of rows
    // into a blend span by span.
    painter.setClipRect(part);
    // In bands of a few rows: a copy of many rows is handed to worker
    // threads, which for a strip a few pixels wide costs far more than the
    // copy itself.
    for (int top = part.top(); top <= part.bottom(); top += CopyBandRows) {
        const QRect band(part.left(), top, part.width(), std::min(CopyBandRows, part.bottom() + 1 - top));
        painter.drawImage(band.topLeft(), m_image, band.translated(-inner.topLeft()));
    }
}

void PlotSurface::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    matchPictureToSize();
}

void PlotSurface::matchPictureToSize()
{
    const QSize size = contentsRect().size().expandedTo(QSize(0, 0));
    if (size == m_image.size())
        return;
    QImage resized(size, QImage::Format_RGB32);
    if (!resized.isNull()) {
        resized.fill(Background);
        if (!m_image.isNull()) {
            QPainter painter(&resized);
            painter.drawImage(0, 0, m_image);
        }
    }
    m_image = std::move(resized);
}

void PlotSurface::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void PlotSurface::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

}  // namespace tagwell
