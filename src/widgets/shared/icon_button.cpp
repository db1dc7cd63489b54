/*
 * Paints IconButton, a fixed-size Pressable with 8 px of padding around one icon glyph, layering
 * an optional background, a hover tint and the glyph; every setter repaints.
 */
#include "widgets/shared/icon_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace quenda {

IconButton::IconButton(char16_t icon, int iconSize, QWidget* parent)
    : Pressable(parent), _icon(icon), _iconSize(iconSize) {
    // An icon size of 24 gives a 40 x 40 button.
    setFixedSize(iconSize + 16, iconSize + 16);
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
    // A disabled button is drawn at no more than 0.38 opacity.
    p.setOpacity(isEnabled() ? _opacity : std::min(_opacity, 0.38));
    QPainterPath shape;
    // The same shape, a circle or a rounded rect, carries both the background and the hover tint.
    if (_round)
        shape.addEllipse(QRectF(rect()));
    else
        shape.addRoundedRect(QRectF(rect()), _radius, _radius);
    if (_background)
        p.fillPath(shape, *_background);
    // Without a set hover colour the tint is onSurface at 8% alpha.
    if (hovered() && isEnabled())
        p.fillPath(shape, _hoverColor.value_or(AppTheme::alpha(theme.scheme.onSurface, 0.08)));
    drawIcon(p, rect(), _icon, _iconColor.value_or(theme.scheme.onSurfaceVariant), _iconSize);
}

} // namespace quenda
