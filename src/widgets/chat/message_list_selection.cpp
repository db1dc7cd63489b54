// Selection across the messages of the list: a drag that starts in the text of one message and
// runs into others selects the rest of the first, all of those in between and the start of the
// last (or the other way round when dragging upwards). The text it starts in extends its own
// selection; the list selects in the others. Ctrl+C copies the whole.

#include "markdown/markdown_preview.h"
#include "widgets/chat/message_list_view.h"
#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/selectable_text.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quenda {

namespace {

const QPointF kFarStart(-1e6, -1e6);
const QPointF kFarEnd(1e6, 1e6);

// The selectable text of a bubble: the Markdown view of a reply or the user's plain text.
QWidget* textOf(const MessageBubble* bubble) {
    TextBox* box = bubble ? bubble->textBox() : nullptr;
    if (!box || box->isHidden())
        return nullptr;
    if (markdown::MarkdownPreview* md = box->markdown())
        return md;
    return box->text();
}

void selectBetween(QWidget* text, QPointF from, QPointF to) {
    if (auto* md = qobject_cast<markdown::MarkdownPreview*>(text))
        md->selectBetween(from, to);
    else if (auto* plain = qobject_cast<SelectableText*>(text))
        plain->selectBetween(from, to);
}

void clearIn(QWidget* text) {
    if (auto* md = qobject_cast<markdown::MarkdownPreview*>(text))
        md->clearSelection();
    else if (auto* plain = qobject_cast<SelectableText*>(text))
        plain->clearSelection();
}

QString selectedIn(QWidget* text) {
    if (auto* md = qobject_cast<markdown::MarkdownPreview*>(text))
        return md->selectedText();
    if (auto* plain = qobject_cast<SelectableText*>(text))
        return plain->selectedText();
    return {};
}

} // namespace

int MessageListView::indexOfBubble(const QWidget* inside) const {
    for (const QWidget* w = inside; w && w != _content; w = w->parentWidget())
        if (const auto* bubble = qobject_cast<const MessageBubble*>(w))
            return _indexById.value(bubble->messageId(), -1);
    return -1;
}

std::pair<int, int> MessageListView::selectedRange() const {
    if (_selFirst.isEmpty())
        return {-1, -1};
    return {_indexById.value(_selFirst, -1), _indexById.value(_selLast, -1)};
}

QString MessageListView::selectedText() const {
    const auto [first, last] = selectedRange();
    if (first < 0 || last < 0)
        return {};
    QStringList parts;
    for (int i = first; i <= last; ++i) {
        const Item& item = _items[i];
        // A message far from the view is wholly inside the selection: its text as written.
        const QString part = item.bubble ? selectedIn(textOf(item.bubble)) : item.message->content;
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral("\n\n"));
}

void MessageListView::clearCrossSelection() {
    const auto [first, last] = selectedRange();
    const int from = _indexById.value(_dragFrom, -1);
    for (int i = std::max(0, first); i >= 0 && i <= last && i < int(_items.size()); ++i)
        if (i != from && _items[i].bubble)
            clearIn(textOf(_items[i].bubble));
    _selFirst.clear();
    _selLast.clear();
}

bool MessageListView::extendSelection(QPoint contentPos) {
    const int from = _indexById.value(_dragFrom, -1);
    if (from < 0 || _items.empty())
        return false;
    const int to = std::clamp(itemAt(contentPos.y()), 0, int(_items.size()) - 1);
    const auto [oldFirst, oldLast] = selectedRange();
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    // Messages that left the selection lose theirs.
    for (int i = std::max(0, oldFirst); i >= 0 && i <= oldLast && i < int(_items.size()); ++i)
        if ((i < first || i > last || from == to) && i != from && _items[i].bubble)
            clearIn(textOf(_items[i].bubble));
    if (from == to) {
        _selFirst.clear();
        _selLast.clear();
        return false;
    }
    // The message it started in: from the press to its end (or its start, dragging upwards).
    if (QWidget* origin = textOf(_items[from].bubble))
        selectBetween(origin, _pressAt, to > from ? kFarEnd : kFarStart);
    for (int i = first; i <= last; ++i) {
        if (i == from || !_items[i].bubble)
            continue;
        QWidget* text = textOf(_items[i].bubble);
        if (!text)
            continue;
        if (i != to)
            selectBetween(text, kFarStart, kFarEnd);
        else if (to > from)
            selectBetween(text, kFarStart, text->mapFrom(_content, QPointF(contentPos)));
        else
            selectBetween(text, text->mapFrom(_content, QPointF(contentPos)), kFarEnd);
    }
    _selFirst = _items[first].id;
    _selLast = _items[last].id;
    return true;
}

bool MessageListView::filterSelection(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !_content->isAncestorOf(w))
            return false;
        clearCrossSelection();
        _dragging = false;
        const int index = indexOfBubble(w);
        if (index < 0 || textOf(_items[index].bubble) != w)
            return false;
        _dragging = true;
        _dragFrom = _items[index].id;
        _pressAt = static_cast<QMouseEvent*>(event)->position();
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!_dragging || !(me->buttons() & Qt::LeftButton) || !watched->isWidgetType() ||
            !_content->isAncestorOf(static_cast<QWidget*>(watched)))
            return false;
        // Outside the message it started in, the list alone moves the selection.
        return extendSelection(_content->mapFromGlobal(me->globalPosition()).toPoint());
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            _dragging = false;
        return false;
    case QEvent::KeyPress: {
        if (_selFirst.isEmpty() || !watched->isWidgetType() ||
            !_content->isAncestorOf(static_cast<QWidget*>(watched)) ||
            !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
            return false;
        const QString text = selectedText();
        if (text.isEmpty())
            return false;
        QApplication::clipboard()->setText(text);
        return true;
    }
    default:
        return false;
    }
}

} // namespace quenda
