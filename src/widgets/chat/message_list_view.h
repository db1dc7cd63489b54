#pragma once

// The scrolling list of the shown window of messages, oldest at the top. Every message of the
// window has a place and a height at the current width; only the messages in and near the view
// are built as bubbles (widgets, laid-out text, pictures). A message far from the view keeps its
// height, measured when it was last built (per width) or estimated from its text, and its
// message, nothing else.
//
// Offsets are measured from the newest end (0: at the bottom). At the bottom the list stays there
// while the content grows. Anywhere else the message at the top of the view keeps its place on
// screen when heights above it change (an estimate refined, messages added above), so the view
// never jumps.

#include "models/message.h"

#include <QHash>
#include <QScrollArea>

#include <vector>

class QTimer;

namespace quenda {

class MessageBubble;

class MessageListView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPadding = 16; // above the oldest and below the newest message

    explicit MessageListView(QWidget* parent = nullptr);
    ~MessageListView() override;

    // Shows `messages` (oldest first): keeps the places of the messages that stay, refreshes their
    // bubbles, builds the bubbles now in view. Returns true when anything changed.
    bool setMessages(const QList<ChatMessagePtr>& messages);
    // Messages in the list, built or not.
    int bubbleCount() const { return int(_items.size()); }
    // The bubble of the message at `index` (0: the oldest shown); null when it is not built.
    MessageBubble* bubbleAt(int index) const;
    MessageBubble* bubbleFor(const QString& id) const;
    // How many bubbles exist now.
    int builtCount() const;
    // The top of the message at `index` in the content, and its height (measured or estimated).
    int itemTop(int index) const;
    int itemHeight(int index) const;
    bool isHeightMeasured(int index) const;

    // Distance of the view from the newest end and from the oldest end, in pixels.
    int offsetFromNewest() const;
    int distanceToOldest() const;
    bool hasExtents() const;
    void jumpToNewest();
    // Puts the view `offset` pixels from the newest end (0 also follows the newest end).
    void restoreOffsetFromNewest(int offset);
    void setMaxContentWidth(int width);
    // Places everything now (heights, tops, built bubbles), instead of at the next turn.
    void settleLayout();
    // Brings a shown message into view, its top a little below the top of the view (the whole of
    // it when it fits); the view then keeps that place. False when the message is not shown.
    bool scrollToMessage(const QString& id);
    // The message's rectangle in the viewport's coordinates; empty when it is not shown.
    QRect messageRect(const QString& id) const;

    // A selection dragged from the text of one message into others: the first and last message
    // it covers (both -1 when it stays within one message), and its text (the messages joined by
    // blank lines). Ctrl+C copies it.
    std::pair<int, int> selectedRange() const;
    QString selectedText() const;

    // A height from the text alone, without building anything: what a message far from the view
    // is given until it is built once at this width.
    static int estimateHeight(const ChatMessage& message, int width, int maxContentWidth);

signals:
    void scrolled();
    // A bubble was built for a message that came near the view.
    void bubbleBuilt(MessageBubble* bubble);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        ChatMessagePtr message;
        QString id;
        quint64 version = 0;     // what the height depends on
        QHash<int, int> heights; // measured heights by width
        int estimate = -1;       // estimated height at `estimateWidth`
        int estimateWidth = -1;
        int top = 0;
        int height = 0;        // at the current width
        bool measured = false; // `height` was measured, not estimated
        MessageBubble* bubble = nullptr;
    };

    static quint64 versionOf(const ChatMessage& message);
    int contentWidth() const;
    int viewHeight() const;
    // Heights at the current width, tops, content size; keeps the view where it was.
    void relayout();
    // Builds the bubbles near the view and drops those far from it.
    void updateBuilt();
    void build(Item& item);
    void drop(Item& item);
    // Takes the bubble's height at the current width; returns what blocks built above the shown
    // part of it added.
    int measure(Item& item);
    // Tells built bubbles which part of them is shown; true when that brings blocks to build.
    bool tellVisible(Item& item);
    bool tellVisible();
    void scheduleRelayout();
    void scheduleFill();
    void fillOne();
    int itemAt(int y) const;
    int indexOfBubble(const QWidget* inside) const;
    // Selection across messages (driven by the pointer of the text it started in).
    bool filterSelection(QObject* watched, QEvent* event);
    // Returns true when the drag left the message it started in (the list drives it then).
    bool extendSelection(QPoint contentPos);
    void clearCrossSelection();

    QWidget* _content;
    std::vector<Item> _items;
    QHash<QString, int> _indexById;
    int _maxContentWidth = 720;
    int _width = -1; // the width heights were taken at
    int _offset = 0; // from the newest end, while `_anchored`
    bool _adjusting = false;
    bool _anchored = true; // follow the newest end
    bool _relayoutPending = false;
    bool _inRelayout = false;
    QTimer* _fill = nullptr; // builds the messages near the view one per turn
    bool _dragging = false;
    QString _dragFrom;           // message the drag started in
    QPointF _pressAt;            // where, in its text's coordinates
    QString _selFirst, _selLast; // messages covered, oldest first; empty within one message
};

} // namespace quenda
