/*
 * Paints a pill-shaped button whose colours come from its style and an optional override colour,
 * and sizes it from the label, an optional icon and its Metrics. Setters that change the content
 * call contentChanged so the layout asks for sizeHint again. setBusy starts a timer whose
 * timerEvent turns the spinner angle, and while busy paintEvent draws only the spinner in place of
 * the icon and label.
 */
#include "widgets/shared/app_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <algorithm>

namespace quenda {

namespace {
constexpr int kIconSize = 18;
} // namespace

AppButton::AppButton(const QString& label, Style style, QWidget* parent)
    : AppButton(label, style, Metrics{}, parent) {}

AppButton::AppButton(const QString& label, Style style, Metrics metrics, QWidget* parent)
    : Pressable(parent), _label(label), _style(style), _metrics(metrics) {
    // Only the height is fixed; the width follows sizeHint.
    setFixedHeight(metrics.height);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

void AppButton::keyPressEvent(QKeyEvent* event) {
    // These keys emit clicked at once, with no press state; a disabled button passes the key on to
    // the base class.
    if (isEnabled() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        emit clicked();
    else
        Pressable::keyPressEvent(event);
}

void AppButton::setLabel(const QString& label) {
    _label = label;
    setAccessibleName(label);
    contentChanged();
    update();
}

void AppButton::setIcon(std::optional<char16_t> icon) {
    _icon = icon;
    contentChanged();
    update();
}

void AppButton::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void AppButton::setBusy(bool busy) {
    // Without this return, a second setBusy(true) would start another timer and lose the id of the
    // first.
    if (busy == _busy)
        return;
    _busy = busy;
    if (busy) {
        _busyTimer = startTimer(16);
    } else if (_busyTimer) {
        killTimer(_busyTimer);
        _busyTimer = 0;
    }
    update();
}

void AppButton::timerEvent(QTimerEvent*) {
    // 12° per 16 ms tick turns the spinner once every 30 ticks, about half a second.
    _busyAngle = (_busyAngle + 12) % 360;
    update();
}

QSize AppButton::sizeHint() const {
    const int text = QFontMetrics(AppFonts::text(14, QFont::Medium)).horizontalAdvance(_label);
    // For example, a 60 px label with an icon and the default metrics gives 60 + 40 + 18 + 8 = 126
    // px.
    const int width = text + _metrics.padding + (_icon ? kIconSize + _metrics.iconGap : 0);
    return {std::max(width, _metrics.minWidth), _metrics.height};
}

void AppButton::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    const QColor accent = _color.value_or(s.primary);
    QColor background = Qt::transparent;
    QColor foreground = accent;
    switch (_style) {
    case Style::filled:
        background = accent;
        // White text on a custom colour, otherwise the theme's matching onPrimary.
        foreground = _color ? QColor(Qt::white) : s.onPrimary;
        break;
    case Style::tonal:
        background = AppTheme::alpha(accent, 0.12);
        break;
    case Style::outlined:
    case Style::text:
        break;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    // The half-pixel inset keeps the 1 px outline on pixel centres inside the widget; a radius of
    // half the height makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(shape, background);
    if (_style == Style::outlined) {
        p.setPen(QPen(s.outlineVariant, 1));
        p.drawPath(shape);
    }
    // The hover or focus overlay, twice as strong while pressed.
    if (isEnabled() && (hovered() || hasFocus()))
        p.fillPath(shape, AppTheme::alpha(foreground, pressed() ? 0.16 : 0.08));

    if (_busy) {
        const QRectF ring(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.setPen(QPen(foreground, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree; as _busyAngle grows, the negative start moves
        // the 270° arc clockwise, leaving a 90° gap.
        p.drawArc(ring, -_busyAngle * 16, 270 * 16);
        return;
    }
    const QFont font = AppFonts::text(14, QFont::Medium);
    const int textWidth = QFontMetrics(font).horizontalAdvance(_label);
    const int contentWidth = textWidth + (_icon ? kIconSize + _metrics.iconGap : 0);
    // The icon and text are centred together as one block.
    double x = (width() - contentWidth) / 2.0;
    if (_icon) {
        drawIcon(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *_icon, foreground,
                 kIconSize);
        x += kIconSize + _metrics.iconGap;
    }
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

} // namespace quenda
