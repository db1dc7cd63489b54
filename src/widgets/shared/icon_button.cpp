#include "widgets/shared/icon_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

IconButton::IconButton(char16_t icon, int iconSize, QWidget* parent)
    : QWidget(parent), _icon(icon), _iconSize(iconSize) {
    setFixedSize(iconSize + 16, iconSize + 16);
    setCursor(Qt::PointingHandCursor);
}

void IconButton::setIcon(char16_t icon) {
    _icon = icon;
    update();
}

void IconButton::setColors(std::optional<QColor> iconColor, std::optional<QColor> hoverColor) {
    _iconColor = iconColor;
    _hoverColor = hoverColor;
    update();
}

void IconButton::setRound(bool round, std::optional<QColor> background) {
    _round = round;
    _background = background;
    update();
}

void IconButton::setOpacity(double opacity) {
    _opacity = opacity;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? _opacity : std::min(_opacity, 0.38));
    QPainterPath shape;
    if (_round)
        shape.addEllipse(QRectF(rect()));
    else
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
    if (_background)
        p.fillPath(shape, *_background);
    if (_hovered && isEnabled())
        p.fillPath(shape, _hoverColor.value_or(AppTheme::alpha(theme.scheme.onSurface, 0.08)));
    drawIcon(p, rect(), _icon, _iconColor.value_or(theme.scheme.onSurfaceVariant), _iconSize);
}

void IconButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void IconButton::leaveEvent(QEvent*) {
    _hovered = false;
    _pressed = false;
    update();
}

void IconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        _pressed = true;
}

void IconButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && isEnabled())
        emit clicked();
}

} // namespace quenda
