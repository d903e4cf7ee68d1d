/*
 * Sets a Qt tree view up as a flat list with one selected whole row at a time. It adds helpers
 * that report how many rows fit and which row is at the top, and that select a row without
 * scrolling. Mouse releases and keyboard menu requests both come out as a single RowMouseUp
 * signal. Row height comes from the first row, or from the font when the list is empty.
 */
#include "controls/xopc/XOPCItemListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace tagwell {

XOPCItemListView::XOPCItemListView(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    // Headers stay clickable even though sorting is off.
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
}

int XOPCItemListView::rowHeight() const
{
    if (model() && model()->rowCount() > 0) {
        const int h = indexRowSizeHint(model()->index(0, 0));
        if (h > 0)
            return h;
    }
    // Example: with no rows and a font 16 pixels high this gives 18.
    return fontMetrics().height() + 2;
}

int32_t XOPCItemListView::countPerPage() const
{
    const int h = rowHeight();
    // Only whole rows count: a 200-pixel viewport with 18-pixel rows gives 11.
    return h > 0 ? viewport()->height() / h : 0;
}

int XOPCItemListView::FirstVisibleRow() const
{
    const QModelIndex top = indexAt(QPoint(0, 0));
    return top.isValid() ? top.row() : -1;
}

void XOPCItemListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& /*roles*/)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    const int first = FirstVisibleRow();
    if (first < 0)
        return;
    const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
    // When the bottom of the viewport is empty space, the model's last row stands in for the last
    // visible row.
    const int last = bottom.isValid() ? bottom.row() : model()->rowCount() - 1;
    // The whole viewport is repainted only when the changed rows overlap the visible ones. With
    // rows 10 to 30 visible, a change to row 40 needs no repaint. The base handler is not called.
    if (bottomRight.row() >= first && topLeft.row() <= last)
        viewport()->update();
}

void XOPCItemListView::SelectRow(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= model()->rowCount())
        return;
    const bool scrolling = hasAutoScroll();
    // Auto scroll is off while the current index moves, then restored to its earlier setting.
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(model()->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
    setAutoScroll(scrolling);
}

int XOPCItemListView::SelectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void XOPCItemListView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    const QModelIndex under = indexAt(event->position().toPoint());
    // The base handler runs first, so the selection has already changed when the signal is raised.
    emit RowMouseUp(under.isValid() ? under.row() : -1, event->button(), event->globalPosition().toPoint());
}

void XOPCItemListView::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse requests are ignored because the button release already raised RowMouseUp.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    const int row = SelectedRow();
    // With nothing selected the row is -1 and the point is the viewport's origin, mapped to the
    // screen.
    const QPoint at = row >= 0 ? visualRect(model()->index(row, 0)).center() : QPoint();
    emit RowMouseUp(row, Qt::RightButton, viewport()->mapToGlobal(at));
}

}  // namespace tagwell
