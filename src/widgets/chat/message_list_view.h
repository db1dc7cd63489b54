#pragma once

// The scrolling list of the shown window of messages, oldest at the top. Bubbles exist only for
// the messages in the window; they are kept across refreshes and re-read their message.
// Offsets are measured from the newest end (0: at the bottom). At the bottom, and after the
// window widens above the view, the distance from the newest end is held while the content
// changes; after the user scrolls elsewhere, the view keeps its place.

#include "models/message.h"

#include <QHash>
#include <QScrollArea>

class QVBoxLayout;

namespace quenda {

class MessageBubble;

class MessageListView : public QScrollArea {
    Q_OBJECT
public:
    explicit MessageListView(QWidget* parent = nullptr);

    // Shows `messages` (oldest first), creating and removing bubbles as needed, and refreshes the
    // bubbles that stay. Returns true when anything changed.
    bool setMessages(const QList<ChatMessagePtr>& messages);
    int bubbleCount() const { return static_cast<int>(_order.size()); }
    MessageBubble* bubbleAt(int index) const; // 0: the oldest shown
    MessageBubble* bubbleFor(const QString& id) const { return _bubbles.value(id); }

    // Distance of the view from the newest end and from the oldest end, in pixels.
    int offsetFromNewest() const;
    int distanceToOldest() const;
    bool hasExtents() const;
    void jumpToNewest();
    // Keeps the distance from the newest end across a change of the content above.
    void restoreOffsetFromNewest(int offset);
    void setMaxContentWidth(int width);
    void settleLayout();
    // Brings a shown message into view, its top a little below the top of the view (the whole of
    // it when it fits); the view then keeps that place. False when the message is not shown.
    bool scrollToMessage(const QString& id);
    // The message's rectangle in the viewport's coordinates; empty when it is not shown.
    QRect messageRect(const QString& id) const;

signals:
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _content;
    QVBoxLayout* _layout;
    QHash<QString, MessageBubble*> _bubbles;
    QList<QString> _order;
    int _maxContentWidth = 720;
    int _offset = 0; // from the newest end
    bool _adjusting = false;
    bool _anchored = true; // keep `_offset` when the content changes
};

} // namespace quenda
