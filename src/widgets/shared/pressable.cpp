#include "widgets/shared/pressable.h"

#include <QEvent>
#include <QMouseEvent>

namespace quenda {

Pressable::Pressable(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void Pressable::setHovered(bool hovered) {
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    emit hoverChanged(hovered);
    update();
}

void Pressable::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void Pressable::leaveEvent(QEvent*) {
    _pressed = false;
    setHovered(false);
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    update();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    if (tap && isEnabled())
        emit clicked();
}

void Pressable::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        _pressed = false;
        setHovered(false);
    }
    QWidget::changeEvent(event);
}

} // namespace quenda
