#include "widgets/chat/message_list_view.h"

#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/overlay_scroll_bar.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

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
    applyOverlayScrollBars(this);
    // A list that sits at its newest end stays there while its content grows (bubbles being
    // measured, a reply growing); anywhere else the view keeps its place.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!_adjusting) {
            _offset = bar->maximum() - value;
            _anchored = _offset == 0;
        }
        emit scrolled();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_anchored) {
            _adjusting = true;
            bar->setValue(std::max(0, max - _offset));
            _adjusting = false;
        } else {
            _offset = max - bar->value();
        }
        emit scrolled();
    });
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

void MessageListView::settleLayout() {
    // Bubbles added or grown since the last pass: size the content and the scroll range now.
    if (_content->layout())
        _content->layout()->activate();
    QCoreApplication::sendPostedEvents(_content, QEvent::LayoutRequest);
}

void MessageListView::jumpToNewest() {
    settleLayout();
    _offset = 0;
    _anchored = true;
    _adjusting = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _adjusting = false;
}

void MessageListView::restoreOffsetFromNewest(int offset) {
    settleLayout();
    QScrollBar* bar = verticalScrollBar();
    // Held until the user scrolls: content above may still be measured after this.
    _offset = offset;
    _anchored = true;
    _adjusting = true;
    bar->setValue(std::max(0, bar->maximum() - offset));
    _adjusting = false;
}

bool MessageListView::scrollToMessage(const QString& id) {
    MessageBubble* bubble = _bubbles.value(id);
    if (!bubble)
        return false;
    settleLayout();
    QScrollBar* bar = verticalScrollBar();
    const QRect r = bubble->geometry();
    const int room = viewport()->height();
    // A message that fits is centred; a taller one shows its beginning.
    const int top = r.height() < room - 48 ? r.top() - (room - r.height()) / 2 : r.top() - 24;
    _adjusting = true;
    bar->setValue(std::clamp(top, 0, bar->maximum()));
    _adjusting = false;
    _offset = bar->maximum() - bar->value();
    _anchored = _offset == 0;
    emit scrolled();
    return true;
}

QRect MessageListView::messageRect(const QString& id) const {
    MessageBubble* bubble = _bubbles.value(id);
    if (!bubble || !bubble->isVisible())
        return {};
    // The text box when there is one (a reply may be only tool calls or an error).
    const QWidget* shown = bubble->textBox() && bubble->textBox()->isVisible()
                               ? static_cast<const QWidget*>(bubble->textBox())
                               : bubble;
    return QRect(shown->mapTo(viewport(), QPoint(0, 0)), shown->size());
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
