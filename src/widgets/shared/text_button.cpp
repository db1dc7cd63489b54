#include "widgets/shared/text_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quenda {

TextButton::TextButton(const QString& text, Style style, QWidget* parent)
    : Pressable(parent), _text(text), _style(style) {
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedWidth(sizeHint().width());
}

void TextButton::setText(const QString& text) {
    _text = text;
    setFixedWidth(sizeHint().width());
    update();
}

void TextButton::setIcon(std::optional<char16_t> icon) {
    _icon = icon;
    setFixedWidth(sizeHint().width());
    update();
}

void TextButton::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

void TextButton::setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    if (busy)
        _busyTimer = startTimer(16);
    else if (_busyTimer) {
        killTimer(_busyTimer);
        _busyTimer = 0;
    }
    update();
}

void TextButton::timerEvent(QTimerEvent*) {
    _busyAngle = (_busyAngle + 12) % 360;
    update();
}

QSize TextButton::sizeHint() const {
    const QFontMetrics fm(AppFonts::text(14, QFont::Medium));
    int w = fm.horizontalAdvance(_text) + 32;
    if (_icon)
        w += 24;
    return QSize(std::max(w, 64), 36);
}

void TextButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    const QColor accent = _color.value_or(theme.scheme.primary);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    QColor label = accent;
    if (_style == Style::filled) {
        QColor fill = accent;
        if (hovered() && isEnabled())
            fill = fill.lighter(theme.dark ? 115 : 110);
        p.fillPath(shape, fill);
        label = _color ? QColor(Qt::white) : theme.scheme.onPrimary;
    } else {
        if (_style == Style::outlined)
            p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outline, 0.6), 1));
        if (hovered() && isEnabled())
            p.fillPath(shape, AppTheme::alpha(accent, 0.08));
    }
    if (_busy) {
        const QRectF ring(width() / 2.0 - 8, height() / 2.0 - 8, 16, 16);
        p.setPen(QPen(label, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, -_busyAngle * 16, 270 * 16);
        return;
    }
    const QFont font = AppFonts::text(14, QFont::Medium);
    const QFontMetrics fm(font);
    const int textWidth = fm.horizontalAdvance(_text);
    const int total = textWidth + (_icon ? 24 : 0);
    int x = (width() - total) / 2;
    if (_icon) {
        drawIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *_icon, label, 18);
        x += 24;
    }
    p.setFont(font);
    p.setPen(label);
    p.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

} // namespace quenda
