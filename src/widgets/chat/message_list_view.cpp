#include "widgets/chat/message_list_view.h"

#include "widgets/message/bubble_parts.h"
#include "widgets/message/message_bubble.h"
#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/style/app_fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

#include <algorithm>

namespace quenda {

namespace {

// Bubbles are built for what the view shows at once, and ahead of time (one per turn of the
// event loop) for a view's height above and below it; beyond three views' heights they go.
constexpr int kPrefetchViews = 1;
constexpr int kKeepViews = 3;
constexpr int kMaxWidthsKept = 6;

} // namespace

MessageListView::MessageListView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _content->installEventFilter(this);
    // Drags that start in a message's text and run into other messages select across them.
    qApp->installEventFilter(this);
    setWidget(_content);
    applyOverlayScrollBars(this);
    _fill = new QTimer(this);
    _fill->setSingleShot(true);
    _fill->setInterval(0);
    connect(_fill, &QTimer::timeout, this, &MessageListView::fillOne);

    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (_adjusting)
            return;
        _offset = bar->maximum() - value;
        _anchored = _offset == 0;
        // The user moved: build what came into view, keeping the view's top message in place.
        if (!_inRelayout)
            relayout();
        emit scrolled();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_adjusting || _inRelayout)
            return;
        if (_anchored) {
            _adjusting = true;
            bar->setValue(std::max(0, max - _offset));
            _adjusting = false;
        }
        emit scrolled();
    });
}

MessageListView::~MessageListView() = default;

// ---------------------------------------------------------------- the messages

quint64 MessageListView::versionOf(const ChatMessage& m) {
    // What a bubble's height follows; cheap to read on every streamed delta.
    quint64 v = quint64(m.content.size());
    v = v * 31 + quint64(m.status);
    v = v * 31 + quint64(m.images.size());
    for (const ToolCall& call : m.toolCalls)
        v = v * 31 + (call.result ? quint64(call.result->size()) + 7 : 3) + (call.isExecuting ? 1 : 0);
    v = v * 31 + quint64(m.toolCalls.size());
    v = v * 31 + (m.reasoning ? quint64(m.reasoning->size()) + 1 : 0);
    v = v * 31 + (m.reasoningMs ? 1 : 0);
    v = v * 31 + (m.errorType ? quint64(*m.errorType) + 1 : 0);
    v = v * 31 + (m.errorMessage ? quint64(m.errorMessage->size()) + 1 : 0);
    v = v * 31 + (m.inputTokens ? 1 : 0) + (m.outputTokens ? 2 : 0);
    return v;
}

bool MessageListView::setMessages(const QList<ChatMessagePtr>& messages) {
    bool changed = false;
    const bool sameOrder = [&] {
        if (int(messages.size()) != int(_items.size()))
            return false;
        for (int i = 0; i < messages.size(); ++i)
            if (_items[i].message != messages[i])
                return false;
        return true;
    }();
    if (!sameOrder) {
        changed = true;
        // Keep what is known of the messages that stay (heights, built bubbles).
        QHash<const ChatMessage*, int> old;
        for (int i = 0; i < int(_items.size()); ++i)
            old.insert(_items[i].message.get(), i);
        std::vector<Item> items;
        items.reserve(messages.size());
        for (const ChatMessagePtr& m : messages) {
            const int at = old.value(m.get(), -1);
            if (at >= 0) {
                items.push_back(std::move(_items[at]));
                _items[at].bubble = nullptr;
                _items[at].message.reset();
            } else {
                Item item;
                item.message = m;
                item.id = m->id;
                item.version = versionOf(*m);
                items.push_back(std::move(item));
            }
        }
        for (Item& gone : _items)
            if (gone.bubble) {
                // A message that left the list may be the one whose button was just pressed:
                // its bubble goes on the next turn.
                gone.bubble->hide();
                gone.bubble->deleteLater();
                gone.bubble = nullptr;
            }
        if (!_selFirst.isEmpty())
            clearCrossSelection();
        _items = std::move(items);
        _indexById.clear();
        for (int i = 0; i < int(_items.size()); ++i)
            _indexById.insert(_items[i].id, i);
    }
    for (Item& item : _items) {
        const quint64 version = versionOf(*item.message);
        if (version != item.version) {
            item.version = version;
            item.heights.clear();
            item.estimateWidth = -1;
            item.measured = false;
            changed = true;
        }
        if (item.bubble)
            changed = item.bubble->refresh() || changed;
    }
    if (changed)
        relayout();
    return changed;
}

MessageBubble* MessageListView::bubbleAt(int index) const {
    return index >= 0 && index < int(_items.size()) ? _items[index].bubble : nullptr;
}

MessageBubble* MessageListView::bubbleFor(const QString& id) const {
    const int index = _indexById.value(id, -1);
    return index >= 0 ? _items[index].bubble : nullptr;
}

int MessageListView::builtCount() const {
    int n = 0;
    for (const Item& item : _items)
        n += item.bubble ? 1 : 0;
    return n;
}

int MessageListView::itemTop(int index) const {
    return index >= 0 && index < int(_items.size()) ? _items[index].top : 0;
}

int MessageListView::itemHeight(int index) const {
    return index >= 0 && index < int(_items.size()) ? _items[index].height : 0;
}

bool MessageListView::isHeightMeasured(int index) const {
    return index >= 0 && index < int(_items.size()) && _items[index].measured;
}

// ---------------------------------------------------------------- heights

int MessageListView::estimateHeight(const ChatMessage& m, int width, int maxContentWidth) {
    static const int headerLine = QFontMetrics(AppFonts::text(11)).height();
    const bool user = m.role == MessageRole::user;
    // Row padding, the header line, and the content column beside the 34-pixel avatar.
    int height = 12 + headerLine;
    const int column = std::max(120, std::min(maxContentWidth, width - 32 - 44));
    if (!m.images.isEmpty()) {
        const int perRow = std::max(1, (column + 8) / 208);
        height += int((m.images.size() + perRow - 1) / perRow) * 208 - 8;
    }
    if (!user && !m.toolCalls.isEmpty())
        height += 64;
    if (!user && m.reasoning && !m.reasoning->isEmpty())
        height += 44;
    if (!m.content.isEmpty()) {
        // Lines of text at about half an em per Latin character and a full em per wide one.
        const qreal fontSize = 15;
        const qreal lineHeight = user ? fontSize * 1.5 : fontSize * 1.6;
        const qreal textWidth = std::max(40, column - 32);
        qreal lines = 0;
        qreal run = 0;
        int blankRuns = 0;
        bool lastBlank = false;
        for (const QChar c : m.content) {
            if (c == QLatin1Char('\n')) {
                if (run == 0 && !lastBlank) {
                    ++blankRuns;
                    lastBlank = true;
                } else if (run > 0) {
                    lines += std::ceil(run / textWidth);
                    lastBlank = false;
                }
                run = 0;
                continue;
            }
            run += c.unicode() >= 0x2E80 ? fontSize : fontSize * 0.5;
        }
        if (run > 0)
            lines += std::ceil(run / textWidth);
        height += 24 + int(lines * lineHeight) + (user ? 0 : blankRuns * 12);
        if (!user)
            height += 30; // tokens and the copy button
    }
    if (m.status == MessageStatus::error)
        height += m.errorType == ErrorType::cancelled ? 50 : 90;
    if (m.status == MessageStatus::streaming)
        height += 14;
    return std::max(height, 46);
}

int MessageListView::contentWidth() const {
    return std::max(1, viewport()->width());
}

int MessageListView::viewHeight() const {
    // Before the list is shown its viewport has no real size: assume a window's worth.
    const int h = viewport()->height();
    return isVisible() && h > 0 ? h : 800;
}

int MessageListView::measure(Item& item) {
    // A bubble with nothing that wraps (an error box alone) has no height for a width: its hint.
    const MessageBubble* bubble = item.bubble;
    const int forWidth = bubble->hasHeightForWidth() ? bubble->heightForWidth(_width) : -1;
    item.height = std::max(1, forWidth > 0 ? forWidth : bubble->sizeHint().height());
    item.measured = true;
    if (item.heights.size() >= kMaxWidthsKept && !item.heights.contains(_width))
        item.heights.clear();
    item.heights.insert(_width, item.height);
    return item.bubble->takeShiftAbove();
}

bool MessageListView::tellVisible(Item& item) {
    if (!item.bubble)
        return false;
    const int value = verticalScrollBar()->value();
    const int h = viewHeight();
    // Following the newest end, what is shown stays put relative to the bottoms of the messages.
    if (_anchored) {
        const int bottom = item.top + item.height;
        return item.bubble->setVisibleRange(value - bottom, value + h - bottom, true);
    }
    return item.bubble->setVisibleRange(value - item.top, value + h - item.top, false);
}

bool MessageListView::tellVisible() {
    bool waiting = false;
    for (Item& item : _items)
        waiting = tellVisible(item) || waiting;
    return waiting;
}

void MessageListView::build(Item& item) {
    auto* bubble = new MessageBubble(item.message, _content);
    bubble->setMaxContentWidth(_maxContentWidth);
    item.bubble = bubble;
    // A long reply builds only what is near the view.
    tellVisible(item);
    measure(item);
    bubble->setGeometry(0, item.top, _width, item.height);
    bubble->show();
    emit bubbleBuilt(bubble);
}

void MessageListView::drop(Item& item) {
    if (!item.bubble)
        return;
    // A bubble scrolled three views away is out of the pointer's reach: deleted now, so scrolling
    // that does not return to the event loop does not keep the ones it passed.
    MessageBubble* bubble = item.bubble;
    item.bubble = nullptr;
    delete bubble;
}

int MessageListView::itemAt(int y) const {
    // The first message whose bottom is below `y`.
    auto it = std::upper_bound(_items.begin(), _items.end(), y,
                               [](int value, const Item& item) { return value < item.top + item.height; });
    return it == _items.end() ? int(_items.size()) - 1 : int(it - _items.begin());
}

// ---------------------------------------------------------------- placing

void MessageListView::relayout() {
    if (_inRelayout)
        return;
    _inRelayout = true;
    _relayoutPending = false;
    QScrollBar* bar = verticalScrollBar();

    // What stays in place: the newest end, or the first message whose top is in view.
    QString anchorId;
    int anchorDelta = 0;
    if (!_anchored && !_items.empty()) {
        const int value = bar->value();
        int index = itemAt(value);
        if (index >= 0 && _items[index].top < value && index + 1 < int(_items.size()) &&
            _items[index + 1].top < value + viewHeight())
            ++index;
        if (index >= 0) {
            anchorId = _items[index].id;
            anchorDelta = value - _items[index].top;
        }
    }
    const Item* anchor = anchorId.isEmpty() ? nullptr : &_items[size_t(_indexById.value(anchorId))];
    // Replies learn what part of them is shown: the blocks of a long one that came near are built.
    tellVisible();

    for (int pass = 0; pass < 4; ++pass) {
        _width = contentWidth();
        int y = kPadding;
        for (Item& item : _items) {
            if (item.bubble) {
                // Blocks built above the shown part of the anchor move it down by what they add.
                const int shift = measure(item);
                if (&item == anchor)
                    anchorDelta += shift;
            } else if (auto it = item.heights.constFind(_width); it != item.heights.constEnd()) {
                item.height = *it;
                item.measured = true;
            } else {
                if (item.estimateWidth != _width) {
                    item.estimate = estimateHeight(*item.message, _width, _maxContentWidth);
                    item.estimateWidth = _width;
                }
                item.height = item.estimate;
                item.measured = false;
            }
            item.top = y;
            y += item.height;
        }
        const int total = _items.empty() ? 0 : y + kPadding;
        if (_content->size() != QSize(_width, total))
            _content->resize(_width, total);
        for (Item& item : _items)
            if (item.bubble) {
                const QRect r(0, item.top, _width, item.height);
                if (item.bubble->geometry() != r)
                    item.bubble->setGeometry(r);
            }
        _adjusting = true;
        bar->setRange(0, std::max(0, total - viewport()->height()));
        if (_anchored) {
            bar->setValue(std::max(0, bar->maximum() - _offset));
        } else if (const int index = _indexById.value(anchorId, -1); index >= 0) {
            bar->setValue(_items[index].top + anchorDelta);
        }
        _offset = bar->maximum() - bar->value();
        _adjusting = false;

        // Build what is in view now; their measured heights need another pass.
        const int top = bar->value();
        const int bottom = top + viewHeight();
        bool built = false;
        for (int i = std::max(0, itemAt(top)); i < int(_items.size()) && _items[i].top < bottom; ++i)
            if (!_items[i].bubble) {
                build(_items[i]);
                built = true;
            }
        // Blocks of long replies that the new places bring near need another pass too.
        if (!tellVisible() && !built)
            break;
    }
    updateBuilt();
    _inRelayout = false;
}

void MessageListView::updateBuilt() {
    if (_items.empty())
        return;
    const int value = verticalScrollBar()->value();
    const int h = viewHeight();
    const int keepTop = value - kKeepViews * h;
    const int keepBottom = value + (kKeepViews + 1) * h;
    bool wanted = false;
    for (Item& item : _items) {
        const int bottom = item.top + item.height;
        if (item.bubble && (bottom < keepTop || item.top > keepBottom))
            drop(item);
        else if (bottom >= value - kPrefetchViews * h && item.top <= value + (kPrefetchViews + 1) * h &&
                 (!item.bubble || item.bubble->hasNearbyPending()))
            wanted = true;
    }
    if (wanted)
        scheduleFill();
}

void MessageListView::scheduleFill() {
    if (!_fill->isActive())
        _fill->start();
}

void MessageListView::fillOne() {
    // The unbuilt message nearest to the view, within a view's height of it.
    const int value = verticalScrollBar()->value();
    const int h = viewHeight();
    int best = -1;
    int bestDistance = INT_MAX;
    for (int i = 0; i < int(_items.size()); ++i) {
        const Item& item = _items[i];
        if (item.bubble)
            continue;
        const int bottom = item.top + item.height;
        const int distance = bottom < value         ? value - bottom
                             : item.top > value + h ? item.top - value - h
                                                    : 0;
        if (distance <= kPrefetchViews * h && distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best >= 0) {
        build(_items[best]);
        relayout(); // places it, keeps the view, and asks for the next one
        return;
    }
    // Then the blocks of long replies near the view, one at a time, the shown replies first.
    const int first = itemAt(value);
    for (int step = 0; step < 2 * int(_items.size()); ++step) {
        // Outwards from the view: the shown ones, then below and above alternately.
        const int i = step == 0 ? first : (step % 2 ? first + (step + 1) / 2 : first - step / 2);
        if (i < 0 || i >= int(_items.size()))
            continue;
        Item& item = _items[i];
        if (item.top > value + (kPrefetchViews + 1) * h ||
            item.top + item.height < value - kPrefetchViews * h)
            continue;
        if (item.bubble && item.bubble->buildNearby()) {
            relayout();
            return;
        }
    }
}

void MessageListView::scheduleRelayout() {
    if (_relayoutPending)
        return;
    _relayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        if (_relayoutPending)
            relayout();
    });
}

bool MessageListView::eventFilter(QObject* watched, QEvent* event) {
    // A bubble's height changed (a reply grew, a card or a code block opened).
    if (watched == _content && event->type() == QEvent::LayoutRequest)
        scheduleRelayout();
    if (filterSelection(watched, event))
        return true;
    return QScrollArea::eventFilter(watched, event);
}

// ---------------------------------------------------------------- scrolling

int MessageListView::offsetFromNewest() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value();
}

int MessageListView::distanceToOldest() const {
    return verticalScrollBar()->value();
}

bool MessageListView::hasExtents() const {
    return isVisible();
}

void MessageListView::settleLayout() {
    // Bubbles grown since the last pass report it through posted layout requests: take them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    relayout();
}

void MessageListView::jumpToNewest() {
    _offset = 0;
    _anchored = true;
    settleLayout();
    _adjusting = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    _adjusting = false;
}

void MessageListView::restoreOffsetFromNewest(int offset) {
    settleLayout();
    QScrollBar* bar = verticalScrollBar();
    _adjusting = true;
    bar->setValue(std::max(0, bar->maximum() - offset));
    _adjusting = false;
    _offset = bar->maximum() - bar->value();
    _anchored = _offset == 0;
    relayout();
}

bool MessageListView::scrollToMessage(const QString& id) {
    const int index = _indexById.value(id, -1);
    if (index < 0)
        return false;
    QScrollBar* bar = verticalScrollBar();
    // Twice: the first pass may land on an estimated height; once the message is built there its
    // measured height places it for the second.
    for (int pass = 0; pass < 2; ++pass) {
        settleLayout();
        const Item& item = _items[index];
        const int room = viewport()->height();
        // A message that fits is centred; a taller one shows its beginning.
        const int top = item.height < room - 48 ? item.top - (room - item.height) / 2 : item.top - 24;
        _adjusting = true;
        bar->setValue(std::clamp(top, 0, bar->maximum()));
        _adjusting = false;
        _offset = bar->maximum() - bar->value();
        _anchored = _offset == 0;
        updateBuilt();
    }
    emit scrolled();
    return true;
}

QRect MessageListView::messageRect(const QString& id) const {
    MessageBubble* bubble = bubbleFor(id);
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
    for (Item& item : _items) {
        item.heights.clear();
        item.estimateWidth = -1;
        if (item.bubble)
            item.bubble->setMaxContentWidth(width);
    }
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (window())
        setMaxContentWidth(static_cast<int>(window()->width() * 0.72));
    relayout();
}

} // namespace quenda
