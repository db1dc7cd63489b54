#pragma once

// Base of the painted lists of rows (the history, the search results): rows of their own heights,
// sorted by their top in content coordinates; the row under the pointer is highlighted with the
// pointing-hand cursor when it can be clicked, and forgotten when the list scrolls or the pointer
// leaves.

#include <QAbstractScrollArea>
#include <QList>
#include <QScrollBar>

#include <algorithm>

namespace quenda {

class RowListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using QAbstractScrollArea::QAbstractScrollArea;

    // The row at a point of the viewport, -1 where there is none.
    virtual int rowAt(QPoint viewportPos) const = 0;

protected:
    // Whether a row reacts to the pointer (headings and status lines do not).
    virtual bool isClickable(int row) const = 0;

    int hoveredRow() const { return _hovered; }
    void forgetHoveredRow() { _hovered = -1; }

    // The index of the row of `rows` (each with `top` and `height`, sorted by top) holding the
    // viewport point, -1 where there is none.
    template <typename Row> int rowIndexAt(const QList<Row>& rows, QPoint viewportPos) const {
        const int y = viewportPos.y() + verticalScrollBar()->value();
        if (viewportPos.x() < 0 || viewportPos.x() >= viewport()->width())
            return -1;
        auto it = std::upper_bound(rows.begin(), rows.end(), y,
                                   [](int value, const Row& r) { return value < r.top; });
        if (it == rows.begin())
            return -1;
        --it;
        return y < it->top + it->height ? static_cast<int>(it - rows.begin()) : -1;
    }

    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int _hovered = -1;
};

} // namespace quenda
