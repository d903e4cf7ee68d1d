#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <span>

namespace tagwell {

// The plotting area of the strip chart: a bordered frame over a persistent
// picture. Everything drawn goes into the picture, which survives repaints;
// a paint only copies the damaged part of it to the screen. Nothing clears the
// picture as a whole: a resize keeps the part that still fits and fills new
// parts with the black background.
//
// Over the picture and the border lies the marker, a filled rectangle that is
// painted on the screen but never drawn into the picture: moving it leaves the
// picture as it was.
//
// Coordinates are pixels of the picture, (0, 0) at the top left inside the
// border. Drawing outside the picture is clipped, whatever the coordinates.
class PlotSurface : public QFrame {
    Q_OBJECT

public:
    explicit PlotSurface(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }

    // Makes the picture as large as the inside of the frame, keeping what
    // fits. Runs on every resize; call it after moving a hidden frame to use
    // the new size at once.
    void matchPictureToSize();

    // Fills columns x .. x + colours.size() - 1, rows 0 .. height - 1:
    // column x + i with colours[i], all of them in one pass down the rows.
    void fillColumns(int x, std::span<const QRgb> colours, int height);

    // A one-pixel line from `from` up to, but not including, `to`; a line that
    // starts where it ends draws nothing.
    void drawLine(QPoint from, QPoint to, QRgb colour);

    // Schedules a repaint of columns x .. x + width - 1 only. Calls before
    // the next paint widen one waiting rectangle instead of adding to a list.
    void refreshColumns(int x, int width);

    // The marker's place in the frame's own coordinates (not the picture's);
    // it may reach past the edges, which clip it. Empty: no marker. Moving it
    // schedules a repaint of its old and its new place only; moves before the
    // next paint widen one waiting rectangle, like refreshColumns.
    QRect marker() const { return m_marker; }
    void setMarker(const QRect& place);
    void setMarkerColour(const QColor& colour);

signals:
    // A click (press and release of the left button) inside the area.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setPixel(qint64 x, qint64 y, QRgb colour);
    void copyPicture(QPainter& painter, const QRect& inner, const QRect& part) const;
    void schedule(QRect& waiting, const QRect& damaged);

    QImage m_image;
    QRect m_marker;
    QColor m_markerColour = Qt::blue;
    // What refreshColumns and setMarker asked to repaint since the last paint.
    QRect m_waiting;
    QRect m_markerWaiting;
    bool m_pressed = false;
};

}  // namespace tagwell
