/*
 * Covers its parent window and draws a floating card just above an anchor widget, listing the
 * quick inputs that match a slash-prefixed query with a manage row beneath them. matchQuickInputs
 * filters the inputs. The constructor places the card, takes a blurred backdrop of the window
 * under it, and watches the window's resizes and the anchor's key presses. Keys stay with the
 * anchor: the arrows move `_hovered` and mark it key-picked, Enter then emits chosen, and Escape
 * emits dismissed. The mouse sets `_hovered` on move and chooses, manages or dismisses on press.
 * `_hovered` equal to the match count stands for the manage row, and `_scroll` shifts the rows
 * within listRect.
 */
#include "widgets/chat/quick_input_overlay.h"

#include "widgets/shared/backdrop.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace quenda {

namespace {
constexpr int kRowHeight = 36;
constexpr int kManageHeight = 38;
constexpr int kPadding = 6;
} // namespace

// Text without a leading '/' matches nothing. The rest, lowercased, must appear in the lowercased
// name or content, so "/Mail" keeps an input named "Mail merge". A lone "/" keeps every input.
QList<QuickInput> matchQuickInputs(const QList<QuickInput>& inputs, const QString& text) {
    if (!text.startsWith(QLatin1Char('/')))
        return {};
    const QString query = text.mid(1).toLower();
    QList<QuickInput> out;
    for (const QuickInput& q : inputs)
        if (query.isEmpty() || q.name.toLower().contains(query) || q.content.toLower().contains(query))
            out.append(q);
    return out;
}

QuickInputOverlay::QuickInputOverlay(QWidget* window, QWidget* anchor, const QList<QuickInput>& matches)
    : QWidget(window), _anchor(anchor), _matches(matches) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // typing goes on in the input box
    window->installEventFilter(this);
    if (anchor)
        anchor->installEventFilter(this);
    // The card must be placed before the backdrop is taken, because `_card` is passed to
    // blurredBackdrop.
    place();
    _backdrop = blurredBackdrop(window, _card);
    show();
    raise();
}

bool QuickInputOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == _anchor && event->type() == QEvent::KeyPress) {
        // Typing goes on in the input box; the arrows pick a row and Enter takes the row picked
        // with them (with none picked, or one only pointed at, Enter sends what is typed).
        auto* key = static_cast<QKeyEvent*>(event);
        const int count = static_cast<int>(_matches.size());
        if (key->key() == Qt::Key_Down && count > 0) {
            // Down wraps to the first row from nothing picked, from the last row, or from the
            // manage row. With 3 matches it goes 0→1→2→0.
            setSelectedIndex(_hovered < 0 || _hovered >= count - 1 ? 0 : _hovered + 1);
            _keySelected = true;
            return true;
        }
        if (key->key() == Qt::Key_Up && count > 0) {
            // Up goes to the last match row from nothing picked, from the first row, or from the
            // manage row. Otherwise it moves one row up.
            setSelectedIndex(_hovered <= 0 || _hovered >= count ? count - 1 : _hovered - 1);
            _keySelected = true;
            return true;
        }
        // A row only pointed at has `_keySelected` cleared by mouseMoveEvent, and Shift+Enter is
        // left alone. In both cases the key reaches the input box.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && _keySelected && _hovered >= 0 &&
            _hovered < count && !(key->modifiers() & Qt::ShiftModifier)) {
            emit chosen(_matches[_hovered]);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit dismissed();
            return true;
        }
    }
    // Returning false lets every other key and event reach its target unchanged.
    return false;
}

QRect QuickInputOverlay::listRect() const {
    if (_matches.isEmpty())
        return {};
    // The list gets the card minus the manage row, its 1-pixel divider and the padding above and
    // below. At the 240 cap that is 240-38-1-12=189, room for five full rows and part of a sixth.
    const int listHeight = _card.height() - kManageHeight - 1 - 2 * kPadding;
    return QRect(_card.left(), _card.top() + kPadding, _card.width(), listHeight);
}

int QuickInputOverlay::maxScroll() const {
    // With 8 matches the rows take 288 pixels, so in a 189-pixel list the scroll can reach 99.
    return std::max(0, static_cast<int>(_matches.size()) * kRowHeight - listRect().height());
}

void QuickInputOverlay::setScrollOffset(int offset) {
    offset = std::clamp(offset, 0, maxScroll());
    if (offset != _scroll) {
        _scroll = offset;
        update();
    }
}

void QuickInputOverlay::setSelectedIndex(int index) {
    _hovered = index;
    // Only a match row is scrolled into view, and only by the least amount that shows it whole.
    // The manage row or -1 just repaints.
    if (index >= 0 && index < _matches.size()) {
        const QRect list = listRect();
        const int top = index * kRowHeight;
        if (top < _scroll)
            setScrollOffset(top);
        else if (top + kRowHeight > _scroll + list.height())
            setScrollOffset(top + kRowHeight - list.height());
    }
    update();
}

void QuickInputOverlay::wheelEvent(QWheelEvent* event) {
    // Wheel notches report 120 angle units each, so one notch moves one 36-pixel row. Touchpad
    // pixel deltas are used as they are. Rolling up gives a positive delta and moves toward
    // earlier rows.
    const int steps =
        event->pixelDelta().isNull() ? event->angleDelta().y() * kRowHeight / 120 : event->pixelDelta().y();
    setScrollOffset(_scroll - steps);
    event->accept();
}

void QuickInputOverlay::place() {
    QWidget* window = parentWidget();
    // The overlay spans the whole window, so a click outside the card still reaches
    // mousePressEvent and dismisses it.
    setGeometry(window->rect());
    const QFontMetrics fm(AppFonts::text(14));
    int width = 200;
    for (const QuickInput& q : _matches)
        width = std::max(width, fm.horizontalAdvance(q.name) + 160);
    width = std::min(width, 360);
    // With no matches the card is 44 pixels tall and shows only the empty message. Three matches
    // give 108+1+38+12=159, and anything taller is capped at 240.
    const int contentHeight = _matches.isEmpty() ? 44
                                                 : static_cast<int>(_matches.size()) * kRowHeight + 1 +
                                                       kManageHeight + 2 * kPadding;
    const int height = std::min(contentHeight, 240);
    QPoint anchorTopLeft =
        _anchor ? _anchor->mapTo(window, QPoint(0, 0)) : QPoint(12, window->height() - 100);
    // The card's bottom sits 4 pixels above the anchor's top. If that would push it above the
    // window, it is moved down to 4 pixels from the top.
    _card = QRect(anchorTopLeft.x(), anchorTopLeft.y() - 4 - height, width, height);
    if (_card.top() < 4)
        _card.moveTop(4);
}

QRect QuickInputOverlay::rowRect(int index) const {
    if (_matches.isEmpty() || index < 0 || index >= _matches.size())
        return {};
    const QRect list = listRect();
    // A row is inset 6 pixels from the card's sides and moved up by `_scroll`.
    const QRect r(_card.left() + 6, list.top() + index * kRowHeight - _scroll, _card.width() - 12,
                  kRowHeight);
    // A row scrolled out of the list is not there; one partly shown is (its shown part is drawn).
    return r.intersects(list) ? r : QRect();
}

QRect QuickInputOverlay::manageRect() const {
    if (_matches.isEmpty())
        return {};
    // QRect::bottom is top+height-1, hence the +1 that keeps the manage row exactly kPadding above
    // the card's edge.
    return QRect(_card.left() + 6, _card.bottom() - kPadding - kManageHeight + 1, _card.width() - 12,
                 kManageHeight);
}

void QuickInputOverlay::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(_card), 12, 12);
    // Four translucent black layers, widest first (i=8,6,4,2) and reaching further below than
    // above. They stack to a shadow that darkens toward the card.
    for (int i = 8; i > 0; i -= 2) {
        QPainterPath s;
        s.addRoundedRect(QRectF(_card).adjusted(-i / 2.0, -i / 4.0, i / 2.0, i / 1.5), 12 + i / 2.0,
                         12 + i / 2.0);
        p.fillPath(s, QColor(0, 0, 0, theme.dark ? 14 : 7));
    }
    p.save();
    // Clipping to the rounded card keeps the backdrop and tint inside its corners.
    p.setClipPath(card);
    if (!_backdrop.isNull())
        p.drawPixmap(_card.topLeft(), _backdrop);
    p.fillRect(_card, theme.dark ? AppTheme::alpha(theme.scheme.surfaceContainerHigh, 0.85)
                                 : AppTheme::alpha(Qt::white, 0.85));
    if (_matches.isEmpty()) {
        p.setFont(AppFonts::text(13));
        p.setPen(theme.scheme.onSurfaceVariant);
        p.drawText(_card, Qt::AlignCenter, QStringLiteral("无匹配的快捷输入"));
        p.restore();
        return;
    }
    p.save();
    // Rows partly scrolled out are cut at the list's edges.
    p.setClipRect(listRect(), Qt::IntersectClip);
    for (int i = 0; i < _matches.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.isNull())
            continue;
        if (i == _hovered) {
            QPainterPath row;
            row.addRoundedRect(QRectF(r), 8, 8);
            p.fillPath(row, AppTheme::alpha(theme.scheme.primary, 0.12));
        }
        const QFontMetrics nameFm(AppFonts::text(14));
        // The name takes at most half the row. The content is right-aligned in what remains after
        // a 12-pixel gap, with its newlines made spaces so it stays on one line.
        const int nameWidth = std::min(nameFm.horizontalAdvance(_matches[i].name), r.width() / 2);
        p.setFont(AppFonts::text(14));
        p.setPen(theme.scheme.onSurface);
        p.drawText(QRect(r.left() + 10, r.top(), nameWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   nameFm.elidedText(_matches[i].name, Qt::ElideRight, nameWidth));
        QString content = _matches[i].content;
        content.replace(QLatin1Char('\n'), QLatin1Char(' '));
        p.setFont(AppFonts::text(12));
        p.setPen(theme.scheme.onSurfaceVariant);
        const QFontMetrics contentFm(p.font());
        const QRect contentRect(r.left() + 10 + nameWidth + 12, r.top(), r.width() - nameWidth - 32,
                                r.height());
        p.drawText(contentRect, Qt::AlignVCenter | Qt::AlignRight,
                   contentFm.elidedText(content, Qt::ElideRight, contentRect.width()));
    }
    p.restore();
    if (maxScroll() > 0) {
        // A thin thumb at the right edge says there is more.
        const QRect list = listRect();
        const int total = static_cast<int>(_matches.size()) * kRowHeight;
        // The thumb's length is the shown fraction of the list, with a 24-pixel minimum, e.g.
        // 189*189/288≈124. It travels from the list's top to its bottom as `_scroll` goes from 0
        // to maxScroll.
        const double length = std::max(24.0, list.height() * double(list.height()) / total);
        const double top = list.top() + (list.height() - length) * _scroll / maxScroll();
        QPainterPath thumb;
        thumb.addRoundedRect(QRectF(_card.right() - 6, top, 4, length), 2, 2);
        p.fillPath(thumb, AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.35));
    }
    const QRect manage = manageRect();
    p.fillRect(QRect(_card.left() + 10, manage.top() - 1, _card.width() - 20, 1),
               AppTheme::alpha(Qt::gray, 0.3));
    // When managing is disabled, the manage row is drawn at 38% opacity with no highlight, and
    // mousePressEvent ignores it.
    if (_hovered == static_cast<int>(_matches.size()) && _manageEnabled) {
        QPainterPath row;
        row.addRoundedRect(QRectF(manage).adjusted(0, 3, 0, -3), 8, 8);
        p.fillPath(row, AppTheme::alpha(theme.scheme.primary, 0.12));
    }
    const QColor manageColor =
        _manageEnabled ? theme.scheme.onSurface : AppTheme::alpha(theme.scheme.onSurface, 0.38);
    drawIcon(p, QRectF(manage.left() + 10, manage.center().y() - 8, 16, 16), icons::settings, manageColor,
             16);
    p.setFont(AppFonts::text(13));
    p.setPen(manageColor);
    p.drawText(manage.adjusted(34, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("管理快捷输入…"));
    p.restore();
}

void QuickInputOverlay::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    int hovered = -1;
    // rowRect keeps a partly shown row whole, so the listRect test keeps the row's hidden part
    // from counting.
    for (int i = 0; i < _matches.size(); ++i)
        if (rowRect(i).contains(pos) && listRect().contains(pos))
            hovered = i;
    if (manageRect().contains(pos))
        hovered = static_cast<int>(_matches.size());
    if (hovered != _hovered) {
        _hovered = hovered;
        // A row reached by the mouse is not key-picked, so Enter then sends what is typed.
        _keySelected = false;
        setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void QuickInputOverlay::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < _matches.size(); ++i)
        if (rowRect(i).contains(pos) && listRect().contains(pos)) {
            emit chosen(_matches[i]);
            return;
        }
    if (manageRect().contains(pos)) {
        if (_manageEnabled)
            emit manageRequested();
        return;
    }
    // A press inside the card on padding or the divider does nothing.
    if (!_card.contains(pos))
        emit dismissed();
}

} // namespace quenda
