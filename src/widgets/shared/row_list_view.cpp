/*
 * Keeps the hovered row index in step with the pointer. A move recomputes it, leaving or scrolling
 * clears it, and each change repaints the viewport so subclasses can redraw the highlight.
 */
#include "widgets/shared/row_list_view.h"

#include <QMouseEvent>

namespace quenda {

void RowListView::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const int hovered = row >= 0 && isClickable(row) ? row : -1;
    if (hovered != _hovered) {
        _hovered = hovered;
        viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
}

void RowListView::leaveEvent(QEvent*) {
    if (_hovered != -1) {
        _hovered = -1;
        viewport()->update();
    }
}

// Scrolling slides another row under a still pointer, so the old index is dropped until the next
// move finds the new one.
void RowListView::scrollContentsBy(int, int) {
    _hovered = -1;
    viewport()->update();
}

} // namespace quenda
