/*
 * Paints a title-bar button from its hover state and calls its tap callback for a left click that
 * both starts and ends inside it.
 */
#include "app/window_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace quenda {

WindowButton::WindowButton(char16_t icon, int iconSize, bool isClose, std::function<void()> onTap,
                           QWidget* parent)
    : QWidget(parent), _icon(icon), _iconSize(iconSize), _isClose(isClose), _onTap(std::move(onTap)) {
    setFixedSize(47, 29);
    // Without WA_Hover the widget would get no hover events.
    setAttribute(Qt::WA_Hover);
}

void WindowButton::setIcon(char16_t icon, int iconSize) {
    _icon = icon;
    _iconSize = iconSize;
    update();
}

QColor WindowButton::backgroundColor() const {
    if (!_hovered)
        return Qt::transparent;
    // The close button's hover red is fixed and does not change with the theme.
    if (_isClose)
        return QColor(0xE8, 0x11, 0x23);
    return AppTheme::alpha(currentTheme().scheme.onSurface, 0.08);
}

QColor WindowButton::iconColor() const {
    if (_hovered && _isClose)
        return Qt::white;
    return currentTheme().scheme.onSurface;
}

void WindowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
    drawIcon(p, rect(), _icon, iconColor(), _iconSize);
}

void WindowButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void WindowButton::leaveEvent(QEvent*) {
    _hovered = false;
    // Leaving cancels a press, so a press that goes outside and back does not count as a tap.
    _pressed = false;
    update();
}

void WindowButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        _pressed = true;
}

void WindowButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // The flag is cleared before the callback runs, so a callback that changes the window leaves
    // no stale press behind.
    _pressed = false;
    if (tap && _onTap)
        _onTap();
}

} // namespace quenda
