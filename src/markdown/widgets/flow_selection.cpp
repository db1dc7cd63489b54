/*
 * Tracks a selection over an ordered list of selectables as two points: an anchor where the press
 * began and a focus that follows the pointer, each an item index plus a position in that item.
 * hitTest maps a pointer position to such a point; press, extendTo and selectWordAt set the
 * points, and rangeOf and selectedText read them back in document order through ordered(). Blocks
 * not built yet are pending: each has two positions, 0 before and 1 after, and its rect and text
 * come from the callbacks given to setPending. FlowView wraps one flow in a widget and drives the
 * selection from mouse, key and context-menu events.
 */
#include "markdown/widgets/flow_selection.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace quenda::markdown {

void FlowSelection::setItems(std::vector<Selectable> items) {
    // Keep the selection while the flows it points at still exist at the same places.
    const bool keep = _anchor.item >= 0 && _focus.item >= 0 &&
                      size_t(std::max(_anchor.item, _focus.item)) < items.size() &&
                      size_t(std::max(_anchor.item, _focus.item)) < _items.size();
    // The selection survives only if every item up to the later of the two points has the same
    // flow, widget and pending entry in both lists: with the anchor on item 1 and the focus on
    // item 3, items 0 to 3 must match, while later ones may differ.
    bool same = keep;
    if (keep)
        for (int i = 0; i <= std::max(_anchor.item, _focus.item); ++i)
            if (items[i].flow != _items[i].flow || items[i].widget != _items[i].widget ||
                items[i].pending != _items[i].pending) {
                same = false;
                break;
            }
    _items = std::move(items);
    if (!same)
        clear();
}

void FlowSelection::setPending(std::function<QRectF(int)> rectOf, std::function<QString(int)> textOf) {
    _pendingRect = std::move(rectOf);
    _pendingText = std::move(textOf);
}

// Out-of-range arguments are clamped, so an `at` past the end appends and an oversized `count`
// stops at the end.
void FlowSelection::replaceItems(size_t at, size_t count, const std::vector<Selectable>& items) {
    at = std::min(at, _items.size());
    count = std::min(count, _items.size() - at);
    const int first = int(at);
    const int end = int(at + count);
    const int added = int(items.size());
    // Points before the range stay; points after it shift by the change in count, so replacing 1
    // item at 2 with 3 items moves a point on item 5 to item 7.
    auto remap = [&](Point& p) {
        if (p.item < first)
            return;
        if (p.item >= end) {
            p.item += added - int(count);
            return;
        }
        // Inside what was replaced (a pending block): before it or after it.
        const bool after = p.pos > 0;
        // Position 1 (after the old block) maps to the end of the last new item, its flow length
        // or 0 for a widget; position 0 maps to the first new index. With nothing added, both land
        // on `first`, which now holds what followed.
        if (added == 0) {
            p = {first, 0};
        } else if (!after) {
            p = {first, 0};
        } else {
            const Selectable& last = items[size_t(added - 1)];
            p = {first + added - 1, last.flow ? last.flow->length() : 0};
        }
    };
    remap(_anchor);
    remap(_focus);
    _items.erase(_items.begin() + std::ptrdiff_t(at), _items.begin() + std::ptrdiff_t(at + count));
    _items.insert(_items.begin() + std::ptrdiff_t(at), items.begin(), items.end());
    // A point left past the end, when the replaced items were last and nothing took their place,
    // clears the selection.
    if (_anchor.item >= int(_items.size()) || _focus.item >= int(_items.size()))
        clear();
}

int FlowSelection::lengthOf(const Selectable& item) const {
    // Widgets have no positions of their own; selectedText takes their whole copy text when they
    // lie between the ends.
    return item.flow ? item.flow->length() : item.isPending() ? 1 : 0;
}

FlowSelection::Point FlowSelection::hitTest(QPointF at) const {
    // Scans in item order, skipping widgets and pending blocks that have no rect callback, and
    // returns at the first item whose bottom is at or below the point, so the items are taken as
    // listed top to bottom. A point above that item gives its start, one below everything gives
    // the end of the last text item, and with no text items the point is empty (item -1).
    int lastText = -1;
    for (int i = 0; i < int(_items.size()); ++i) {
        const Selectable& item = _items[i];
        if (!item.flow && !(item.isPending() && _pendingRect))
            continue;
        lastText = i;
        const QRectF r = item.flow ? item.flow->rect : _pendingRect(item.pending);
        if (at.y() < r.top())
            return {i, 0};
        if (at.y() <= r.bottom()) {
            // For a pending block, the upper half maps to before it (0) and the lower half to
            // after it (1).
            if (!item.flow)
                return {i, at.y() < r.center().y() ? 0 : 1};
            // A point beside the flow (a list marker, the space right of a short line) counts as
            // on its line.
            return {i, item.flow->hitTest(at - r.topLeft())};
        }
    }
    if (lastText < 0)
        return {};
    return {lastText, lengthOf(_items[lastText])};
}

TextFlow* FlowSelection::flowAt(QPointF at) const {
    for (const Selectable& s : _items)
        if (s.flow && s.flow->rect.contains(at))
            return s.flow;
    return nullptr;
}

void FlowSelection::press(QPointF at) {
    _anchor = hitTest(at);
    _focus = _anchor;
}

void FlowSelection::extendTo(QPointF at) {
    // A move with no press before it (empty anchor) is ignored.
    if (_anchor.item < 0)
        return;
    _focus = hitTest(at);
}

void FlowSelection::selectWordAt(QPointF at) {
    const Point p = hitTest(at);
    // A double-click on a widget, a pending block or empty space leaves the selection as it was.
    if (p.item < 0 || !_items[p.item].flow)
        return;
    const auto [from, to] = _items[p.item].flow->wordAt(p.pos);
    _anchor = {p.item, from};
    _focus = {p.item, to};
}

void FlowSelection::selectAll() {
    // Runs from the start of the first flow or pending item to the end of the last; widgets in
    // between are copied through selectedText, while widgets before or after them stay outside.
    int first = -1, last = -1;
    for (int i = 0; i < int(_items.size()); ++i)
        if (_items[i].flow || _items[i].isPending()) {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0) {
        clear();
        return;
    }
    _anchor = {first, 0};
    _focus = {last, lengthOf(_items[last])};
}

void FlowSelection::clear() {
    _anchor = {};
    _focus = {};
}

bool FlowSelection::hasSelection() const {
    // Equal anchor and focus, as right after a press, is a caret, not a selection.
    return _anchor.item >= 0 && _focus.item >= 0 && !(_anchor == _focus);
}

std::pair<FlowSelection::Point, FlowSelection::Point> FlowSelection::ordered() const {
    // Compares the item first and then the position, so a backward drag yields the same pair as a
    // forward one.
    if (_anchor.item < _focus.item || (_anchor.item == _focus.item && _anchor.pos <= _focus.pos))
        return {_anchor, _focus};
    return {_focus, _anchor};
}

std::pair<int, int> FlowSelection::rangeOf(const TextFlow* flow) const {
    if (!hasSelection())
        return {0, 0};
    const auto [a, b] = ordered();
    // Only on the first and last item is the range cut at the point; a flow in between is taken
    // whole, so with {0,5} to {2,3}, flow 1 gets [0, length).
    for (int i = a.item; i <= b.item && i < int(_items.size()); ++i) {
        if (_items[i].flow != flow)
            continue;
        const int from = i == a.item ? a.pos : 0;
        const int to = i == b.item ? b.pos : flow->length();
        return {from, to};
    }
    return {0, 0};
}

QString FlowSelection::selectedText() const {
    if (!hasSelection())
        return {};
    const auto [a, b] = ordered();
    QStringList parts;
    for (int i = a.item; i <= b.item && i < int(_items.size()); ++i) {
        const Selectable& s = _items[i];
        if (s.flow) {
            const int from = i == a.item ? a.pos : 0;
            const int to = i == b.item ? b.pos : s.flow->length();
            parts << s.flow->copyText(from, to);
        } else if (s.widget) {
            parts << s.widget->copyText();
        } else if (s.isPending() && _pendingText) {
            // Not built yet: whole when the selection runs over it.
            const bool from = i != a.item || a.pos == 0;
            // A pending block at the start counts only when the selection begins before it (pos
            // 0), and one at the end only when the selection ends after it (pos 1).
            const bool to = i != b.item || b.pos > 0;
            if (from && to)
                parts << _pendingText(s.pending);
        }
    }
    return parts.join(QLatin1Char('\n'));
}

QColor selectionColor(const QWidget* widget) {
    QColor c = widget->palette().color(QPalette::Highlight);
    // The palette's highlight colour at 35% opacity.
    c.setAlphaF(0.35);
    return c;
}

void showCopyMenu(QWidget* owner, QPoint globalPos, bool hasSelection, const std::function<void()>& copy,
                  const std::function<void()>& selectAll) {
    // The menu runs modally at globalPos; Copy is disabled with no selection, and a callback runs
    // only after the menu closes and only for the chosen entry, so dismissing the menu runs
    // neither.
    QMenu menu(owner);
    QAction* copyAction = menu.addAction(QStringLiteral("复制"));
    copyAction->setEnabled(hasSelection);
    QAction* allAction = menu.addAction(QStringLiteral("全选"));
    QAction* chosen = menu.exec(globalPos);
    if (chosen == copyAction)
        copy();
    else if (chosen == allAction)
        selectAll();
}

// ---------------------------------------------------------------- FlowView

FlowView::FlowView(QWidget* parent) : QWidget(parent) {
    // ClickFocus lets a click give the view keyboard focus, which keyPressEvent needs for the copy
    // and select-all keys.
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::ClickFocus);
}

// Takes ownership of the flow and drops any old selection; without wrapping the layout width is
// 1e6, so lines never break in practice. The flow's rect starts at the view's origin, matching
// mouse event coordinates, and the height-for-width policy follows `wrap`.
void FlowView::setFlow(std::unique_ptr<TextFlow> flow, bool wrap) {
    _flow = std::move(flow);
    _wrap = wrap;
    _selection.clear();
    if (_flow) {
        // std::max keeps the layout width at least 1 before the view is first sized.
        _flow->layout(_wrap ? std::max(1, width()) : 1e6);
        _flow->rect = QRectF(QPointF(0, 0), QSizeF(width(), _flow->height()));
        _selection.setItems({{_flow.get(), nullptr}});
    } else {
        _selection.setItems({});
    }
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(_wrap);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

// Unlike setFlow, this leaves the selection and the item list as they are.
void FlowView::flowChanged() {
    if (_flow) {
        _flow->layout(_wrap ? std::max(1, width()) : 1e6);
        _flow->rect = QRectF(QPointF(0, 0), QSizeF(width(), _flow->height()));
    }
    updateGeometry();
    update();
}

void FlowView::selectAll() {
    _selection.selectAll();
    update();
}

int FlowView::heightForWidth(int width) const {
    if (!_flow)
        return 0;
    // Measuring lays the flow out at the asked width; resizeEvent lays it out again at the real
    // width.
    return int(_flow->layout(_wrap ? width : 1e6));
}

QSize FlowView::sizeHint() const {
    if (!_flow)
        return {0, 0};
    if (_wrap)
        return {width(), heightForWidth(width())};
    // Without wrapping, the view asks for its widest line, rounded up, plus 2.
    const qreal w = _flow->naturalWidth(1e6);
    return {int(std::ceil(w)) + 2, int(_flow->layout(1e6))};
}

void FlowView::resizeEvent(QResizeEvent*) {
    if (_flow) {
        // When not wrapping, the layout width stays 1e6 and only the rect's width follows the
        // view.
        _flow->layout(_wrap ? width() : 1e6);
        _flow->rect = QRectF(QPointF(0, 0), QSizeF(width(), _flow->height()));
    }
}

void FlowView::paintEvent(QPaintEvent*) {
    if (!_flow)
        return;
    QPainter p(this);
    // The range is [0, 0) when nothing is selected, so the flow paints with no highlight.
    const auto [from, to] = _selection.rangeOf(_flow.get());
    _flow->paint(p, QPointF(0, 0), from, to, selectionColor(this));
}

void FlowView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // event->position() is in widget coordinates, the same as the flow's rect, so hitTest
        // needs no mapping.
        _selection.press(event->position());
        update();
    }
}

void FlowView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        _selection.extendTo(event->position());
        update();
    }
}

void FlowView::mouseDoubleClickEvent(QMouseEvent* event) {
    _selection.selectWordAt(event->position());
    update();
}

void FlowView::keyPressEvent(QKeyEvent* event) {
    // The copy keys are consumed even with nothing selected; keys other than copy and select-all
    // go on to QWidget.
    if (event->matches(QKeySequence::Copy)) {
        if (_selection.hasSelection())
            QApplication::clipboard()->setText(_selection.selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The copy action reads the selection when chosen, not when the menu opens.
void FlowView::contextMenuEvent(QContextMenuEvent* event) {
    showCopyMenu(
        this, event->globalPos(), _selection.hasSelection(),
        [this] { QApplication::clipboard()->setText(_selection.selectedText()); }, [this] { selectAll(); });
}

} // namespace quenda::markdown
