/*
 * Keeps a flat list of rows (one status row, then for each conversation a heading followed by one
 * row per hit), built by relayout from the current results and state, each row with its top and
 * height in content coordinates. Painting, hit testing, keyboard movement and activation all go
 * through that list, offsetting by the vertical scroll value. The keyboard choice lives in
 * _current and is reset by every setResults. Activating a row, by click or by activateCurrent,
 * emits openRequested with the mode, the conversation id and a message id.
 */
#include "widgets/history/search_results_view.h"

#include "widgets/shared/overlay_scroll_bar.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace quenda {

namespace {

constexpr int kSide = 8;
constexpr int kStatusHeight = 30;
constexpr int kConversationHeight = 34;
constexpr int kHitHeight = 28;
constexpr int kGap = 6; // after a conversation's last row

// Draws `text` on one line in `box`, cut with an ellipsis, with `ranges` marked.
void drawMarkedLine(QPainter& p, const QRectF& box, QString text, QList<HighlightRange> ranges,
                    const QFont& font, const QColor& color, const QColor& mark) {
    const QFontMetricsF fm(font);
    // A first match that would fall behind the ellipsis moves into view: the start of the line
    // gives way to "…" until the match stands in the first part of the box.
    if (!ranges.isEmpty() && ranges.first().second > ranges.first().first &&
        fm.horizontalAdvance(text.left(ranges.first().second)) >
            box.width() - fm.horizontalAdvance(QChar(0x2026))) {
        const int end = ranges.first().second;
        // The loop widens the kept part leftward from the match start, one character at a time,
        // while the text from there to the match end stays under 60% of the box: in a 200-wide box
        // it stops once that text would reach 120.
        int cut = ranges.first().first;
        while (cut > 0 && fm.horizontalAdvance(text.mid(cut - 1, end - cut + 1)) < box.width() * 0.6)
            --cut;
        // A cut on the low half of a surrogate pair steps forward one so a character is not split.
        if (cut < text.size() && text[cut].isLowSurrogate())
            ++cut;
        if (cut > 0) {
            text = QString(QChar(0x2026)) + text.mid(cut);
            // After the cut, a position i moves to i - cut + 1 because the ellipsis takes index 0;
            // ranges ending at or before cut are dropped and starts before it clamp to 1. With cut
            // 5, (7, 10) becomes (3, 6) and (2, 6) becomes (1, 2).
            QList<HighlightRange> moved;
            for (const HighlightRange& r : std::as_const(ranges))
                if (r.second - cut + 1 > 1)
                    moved.append({std::max(1, r.first - cut + 1), r.second - cut + 1});
            ranges = moved;
        }
    }
    const QString shown = fm.elidedText(text, Qt::ElideRight, box.width());
    QTextLayout layout(shown, font);
    QList<QTextLayout::FormatRange> formats;
    // When elidedText added its own ellipsis, marks stop before it: a 19-character kept part plus
    // the ellipsis gives visible 19, so a range (15, 25) is drawn as (15, 19).
    const int visible =
        static_cast<int>(shown.endsWith(QChar(0x2026)) && shown != text ? shown.size() - 1 : shown.size());
    for (const HighlightRange& r : ranges) {
        const int from = std::min(r.first, visible);
        const int to = std::min(r.second, visible);
        if (from >= to)
            continue;
        QTextLayout::FormatRange range;
        range.start = from;
        range.length = to - from;
        range.format.setBackground(mark);
        range.format.setFontWeight(QFont::DemiBold);
        formats.append(range);
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The line gets more width than the box so nothing inside the layout cuts it; the clip rect
    // set before drawing keeps the text within the box.
    if (line.isValid())
        line.setLineWidth(box.width() + 100);
    layout.endLayout();
    p.setPen(color);
    const qreal y = box.top() + (box.height() - fm.height()) / 2;
    p.save();
    p.setClipRect(box);
    layout.draw(&p, QPointF(box.left(), y));
    p.restore();
}

} // namespace

SearchResultsView::SearchResultsView(QWidget* parent) : RowListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view takes no keyboard focus; its keyboard choice is moved from outside through
    // moveCurrent and activateCurrent.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kHitHeight);
    applyOverlayScrollBars(this);
    relayout();
}

void SearchResultsView::setResults(const SearchResults& results) {
    _results = results;
    _state = State::done;
    // The old choice indexes rows of the old results, so it is cleared before moveCurrent, which
    // from no choice lands on the first clickable row; with no conversations it stays -1.
    _current = -1;
    forgetHoveredRow();
    relayout();
    verticalScrollBar()->setValue(0);
    // The first result is the one Enter opens.
    moveCurrent(1);
}

void SearchResultsView::setState(State state) {
    // Equal states skip the relayout; a change still needs one because the indexing state drops
    // every conversation row.
    if (state == _state)
        return;
    _state = state;
    relayout();
}

QString SearchResultsView::statusText() const {
    // The checks run in order: during indexing nothing else is shown, and while searching with
    // results already held, the counts of those results are shown.
    if (_state == State::indexing)
        return QStringLiteral("正在建立搜索索引…");
    if (_state == State::searching && _results.conversations.isEmpty())
        return QStringLiteral("正在搜索…");
    if (_results.matchingConversations == 0)
        return QStringLiteral("没有找到匹配的会话");
    // More matches than listed conversations means the list holds only part of them, which this
    // text reports.
    if (_results.matchingConversations > _results.conversations.size())
        return QStringLiteral("找到 %1 个会话，显示最近的 %2 个")
            .arg(_results.matchingConversations)
            .arg(_results.conversations.size());
    return QStringLiteral("找到 %1 个会话").arg(_results.matchingConversations);
}

void SearchResultsView::relayout() {
    _rows.clear();
    // Rows start 4 pixels down and their heights add up in order, so each row's top is the sum of
    // those above it.
    int y = 4;
    _rows.append(Row{Row::Kind::status, -1, -1, y, kStatusHeight});
    y += kStatusHeight;
    if (_state != State::indexing) {
        for (int c = 0; c < _results.conversations.size(); ++c) {
            _rows.append(Row{Row::Kind::conversation, c, -1, y, kConversationHeight});
            y += kConversationHeight;
            for (int h = 0; h < _results.conversations[c].hits.size(); ++h) {
                _rows.append(Row{Row::Kind::hit, c, h, y, kHitHeight});
                y += kHitHeight;
            }
            y += kGap;
        }
    }
    // The scroll range is the content height plus 12 of bottom padding, less the viewport: two
    // conversations with one hit each end at y 170, so a 150-high viewport scrolls from 0 to 32.
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, y + 12 - viewport()->height()));
    viewport()->update();
}

void SearchResultsView::resizeEvent(QResizeEvent* event) {
    RowListView::resizeEvent(event);
    relayout();
}

int SearchResultsView::rowAt(QPoint pos) const {
    return rowIndexAt(_rows, pos);
}

bool SearchResultsView::isClickable(int row) const {
    return _rows[row].kind != Row::Kind::status;
}

QRect SearchResultsView::rowRect(int row) const {
    if (row < 0 || row >= _rows.size())
        return {};
    return QRect(0, _rows[row].top - verticalScrollBar()->value(), viewport()->width(), _rows[row].height);
}

int SearchResultsView::rowOf(const QString& conversationId, int hit) const {
    for (int i = 0; i < _rows.size(); ++i) {
        const Row& r = _rows[i];
        // Headings match only when their conversation has no hits, so a conversation with hits
        // yields its hit row and a title-only match yields its heading; a hit index past the
        // conversation's hits gives -1.
        if (r.kind == Row::Kind::status || _results.conversations[r.conversation].id != conversationId)
            continue;
        if (r.kind == Row::Kind::hit ? r.hit == hit : _results.conversations[r.conversation].hits.isEmpty())
            return i;
    }
    return -1;
}

void SearchResultsView::moveCurrent(int step) {
    QList<int> clickable;
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].kind != Row::Kind::status)
            clickable.append(i);
    if (clickable.isEmpty()) {
        _current = -1;
        return;
    }
    // A choice that is not a clickable row, such as -1, goes to the first clickable row whatever
    // the step; otherwise the move is clamped at the ends, so +1 from the last row stays put.
    const qsizetype at = clickable.indexOf(_current);
    qsizetype next = at < 0 ? 0 : std::clamp<qsizetype>(at + step, 0, clickable.size() - 1);
    _current = clickable[next];
    ensureVisible(_current);
    viewport()->update();
}

void SearchResultsView::ensureVisible(int row) {
    const QRect r = rowRect(row);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just enough to bring the row in, with 4 pixels to spare above or below; a row
    // already in view leaves the scroll value alone.
    if (r.top() < 0)
        bar->setValue(bar->value() + r.top() - 4);
    else if (r.bottom() > viewport()->height())
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + 4);
}

bool SearchResultsView::activateCurrent() {
    if (_current < 0)
        return false;
    activateRow(_current);
    return true;
}

void SearchResultsView::activateRow(int row) {
    if (row < 0 || row >= _rows.size() || _rows[row].kind == Row::Kind::status)
        return;
    const Row& r = _rows[row];
    const ConversationMatches& m = _results.conversations[r.conversation];
    // A heading opens the conversation at its first matching message, when the match is not only
    // in the title.
    const int hit = r.kind == Row::Kind::hit ? r.hit : (m.hits.isEmpty() ? -1 : 0);
    // The clicked row becomes the keyboard choice too, so the stronger tint follows the click.
    _current = row;
    viewport()->update();
    // A hit index of -1 sends an empty message id, the title-only case.
    emit openRequested(m.mode, m.id, hit >= 0 ? m.hits[hit].messageId : QString());
}

QString SearchResultsView::dateText(const QDateTime& time, const QDateTime& now) {
    // Each check compares calendar dates with now: the same day shows the time, the day before
    // shows the word for yesterday, an earlier day of the same year shows month and day, and older
    // dates add the year.
    if (time.date() == now.date())
        return time.toString(QStringLiteral("HH:mm"));
    if (time.date() == now.date().addDays(-1))
        return QStringLiteral("昨天");
    if (time.date().year() == now.date().year())
        return QStringLiteral("%1月%2日").arg(time.date().month()).arg(time.date().day());
    return time.toString(QStringLiteral("yyyy/M/d"));
}

void SearchResultsView::paintEvent(QPaintEvent* event) {
    const AppTheme& theme = currentTheme();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(viewport()->rect(), theme.scheme.surface);
    const int offset = verticalScrollBar()->value();
    const QRect clip = event->rect();
    // Rows are ordered by top, so painting starts at the row under the clip's top (0 when none is
    // found) and stops at the first row below the clip's bottom.
    for (int i = std::max(0, rowAt(QPoint(0, clip.top()))); i < _rows.size(); ++i) {
        const Row& row = _rows[i];
        const QRect rect(0, row.top - offset, viewport()->width(), row.height);
        if (rect.top() > clip.bottom())
            break;
        if (!rect.intersects(clip))
            continue;
        if (row.kind == Row::Kind::status) {
            p.setFont(AppFonts::text(12, QFont::DemiBold));
            p.setPen(theme.scheme.onSurfaceVariant);
            p.drawText(rect.adjusted(18, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, statusText());
            continue;
        }
        const bool active = i == hoveredRow() || i == _current;
        if (active) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect).adjusted(kSide, 1, -kSide, -1), 8, 8);
            p.fillPath(shape, AppTheme::alpha(i == _current ? theme.scheme.primary : theme.scheme.onSurface,
                                              i == _current ? 0.10 : 0.05));
        }
        const ConversationMatches& m = _results.conversations[row.conversation];
        if (row.kind == Row::Kind::conversation)
            paintConversation(p, m, rect, active);
        else
            paintHit(p, m.hits[row.hit], rect, active);
    }
}

void SearchResultsView::paintConversation(QPainter& p, const ConversationMatches& m, const QRect& rect,
                                          bool) {
    const AppTheme& theme = currentTheme();
    const QRectF box = QRectF(rect).adjusted(kSide + 10, 0, -kSide - 10, 0);
    // The mode, as a small pill.
    const bool agent = m.mode == ConversationMode::agent;
    const QString mode = agent ? QStringLiteral("智能体") : QStringLiteral("问答");
    const QFont chipFont = AppFonts::text(10, QFont::DemiBold);
    const qreal chipWidth = QFontMetricsF(chipFont).horizontalAdvance(mode) + 10;
    const QRectF chip(box.left(), box.center().y() - 9, chipWidth, 18);
    QPainterPath pill;
    pill.addRoundedRect(chip, 5, 5);
    const QColor tint = agent ? theme.scheme.secondary : theme.scheme.tertiary;
    p.fillPath(pill, AppTheme::alpha(tint, theme.dark ? 0.28 : 0.14));
    p.setFont(chipFont);
    p.setPen(theme.dark ? tint.lighter(130) : tint);
    p.drawText(chip, Qt::AlignCenter, mode);
    // The date on the right.
    const QFont dateFont = AppFonts::text(11);
    // The clock, when set, replaces the current time so the date words do not depend on when the
    // paint runs.
    const QString date = dateText(m.updatedAt, _clock ? _clock() : QDateTime::currentDateTime());
    const qreal dateWidth = QFontMetricsF(dateFont).horizontalAdvance(date);
    p.setFont(dateFont);
    p.setPen(theme.scheme.onSurfaceVariant);
    p.drawText(QRectF(box.right() - dateWidth, box.top(), dateWidth, box.height()),
               Qt::AlignVCenter | Qt::AlignRight, date);
    // The title, its matching words marked.
    const QRectF titleBox(chip.right() + 8, box.top(), box.right() - dateWidth - 10 - (chip.right() + 8),
                          box.height());
    // Highlights index the raw title, so they are dropped when simplified() changed it and their
    // positions would no longer line up; the title box runs from 8 after the chip to 10 before the
    // date.
    drawMarkedLine(p, titleBox, m.title.simplified(),
                   m.title.simplified() == m.title ? m.titleHighlights : QList<HighlightRange>{},
                   AppFonts::text(14, QFont::Medium), theme.scheme.onSurface,
                   AppTheme::alpha(theme.scheme.primary, theme.dark ? 0.40 : 0.22));
}

void SearchResultsView::paintHit(QPainter& p, const SearchHit& hit, const QRect& rect, bool) {
    const AppTheme& theme = currentTheme();
    const QRectF box = QRectF(rect).adjusted(kSide + 22, 0, -kSide - 10, 0);
    // A thin guide line ties the lines to their conversation.
    p.fillRect(QRectF(kSide + 12, rect.top(), 2, rect.height()),
               AppTheme::alpha(theme.scheme.outlineVariant, 0.8));
    drawMarkedLine(p, box, hit.line, hit.highlights, AppFonts::text(13), theme.scheme.onSurfaceVariant,
                   AppTheme::alpha(theme.scheme.primary, theme.dark ? 0.40 : 0.22));
}

void SearchResultsView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A release outside any row gives -1, which activateRow ignores, as it does for the status
    // row.
    activateRow(rowAt(event->position().toPoint()));
}

} // namespace quenda
