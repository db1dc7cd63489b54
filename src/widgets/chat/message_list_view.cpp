#include "widgets/chat/message_list_view.h"

#include "widgets/message/message_bubble.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quenda {

MessageListView::MessageListView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _layout = new QVBoxLayout(_content);
    _layout->setContentsMargins(0, 16, 0, 16);
    _layout->setSpacing(0);
    _layout->addStretch(1); // when the messages do not fill the area they stand at the top
    setWidget(_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageListView::scrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &MessageListView::scrolled);
}

MessageBubble* MessageListView::bubbleAt(int index) const {
    return index >= 0 && index < _order.size() ? _bubbles.value(_order[index]) : nullptr;
}

bool MessageListView::setMessages(const QList<ChatMessagePtr>& messages) {
    QList<QString> order;
    order.reserve(messages.size());
    for (const ChatMessagePtr& m : messages)
        order.append(m->id);
    bool changed = false;
    if (order != _order) {
        changed = true;
        QHash<QString, MessageBubble*> kept;
        for (const ChatMessagePtr& m : messages) {
            MessageBubble* bubble = _bubbles.take(m->id);
            if (!bubble || bubble->message() != m) {
                if (bubble)
                    bubble->deleteLater();
                bubble = new MessageBubble(m, _content);
                bubble->setMaxContentWidth(_maxContentWidth);
            }
            kept.insert(m->id, bubble);
        }
        for (MessageBubble* gone : std::as_const(_bubbles)) {
            _layout->removeWidget(gone);
            gone->deleteLater();
        }
        _bubbles = kept;
        // Re-insert in order; the stretch stays last.
        for (const QString& id : order)
            _layout->removeWidget(_bubbles.value(id));
        int at = 0;
        for (const QString& id : order) {
            MessageBubble* bubble = _bubbles.value(id);
            _layout->insertWidget(at++, bubble);
            bubble->show();
        }
        _order = order;
    }
    for (const QString& id : std::as_const(_order))
        changed = _bubbles.value(id)->refresh() || changed;
    return changed;
}

int MessageListView::offsetFromNewest() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

int MessageListView::distanceToOldest() const {
    return verticalScrollBar()->value();
}

bool MessageListView::hasExtents() const {
    return _content->layout() && isVisible();
}

void MessageListView::jumpToNewest() {
    if (_content->layout())
        _content->layout()->activate();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void MessageListView::restoreOffsetFromNewest(int offset) {
    if (_content->layout())
        _content->layout()->activate();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(std::max(0, bar->maximum() - offset));
}

void MessageListView::setMaxContentWidth(int width) {
    if (width == _maxContentWidth)
        return;
    _maxContentWidth = width;
    for (MessageBubble* bubble : std::as_const(_bubbles))
        bubble->setMaxContentWidth(width);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    const int offset = offsetFromNewest();
    QScrollArea::resizeEvent(event);
    if (window())
        setMaxContentWidth(static_cast<int>(window()->width() * 0.72));
    restoreOffsetFromNewest(offset);
}

} // namespace quenda
