/*
 * A base for painted clickable widgets: it tracks hover and press, repaints on each change, and
 * emits clicked for a left press released inside it while enabled, or for Space or Enter through
 * keyboard activation. Keyboard focus also sets hover, so a focused control looks like one under
 * the pointer; subclasses paint from that state and can follow hoverChanged.
 */
#include "widgets/shared/pressable.h"

#include "widgets/shared/key_activation.h"

#include <QEvent>
#include <QMouseEvent>

namespace quenda {

Pressable::Pressable(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // From the keyboard: Tab reaches the control, Space or Enter clicks it, and while it has the
    // focus it looks as it does under the pointer.
    enableKeyboardActivation(
        this, [this] { emit clicked(); },
        [this](bool focused) {
            // Losing focus keeps the hover while the pointer is still over the control.
            if (focused)
                setHovered(true);
            else if (!underMouse())
                setHovered(false);
        });
}

void Pressable::setHovered(bool hovered) {
    // hoverChanged is emitted only on a real change, so focus and pointer both setting hover give
    // one signal.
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
    // Clearing the press here means a press that ends after the pointer has left does not click.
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
    // A click needs the press to have started here, the left button, and a release inside the
    // widget.
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    if (tap && isEnabled())
        emit clicked();
}

void Pressable::changeEvent(QEvent* event) {
    // Disabling drops the press and the hover so a disabled control is never left highlighted.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        _pressed = false;
        setHovered(false);
    }
    QWidget::changeEvent(event);
}

} // namespace quenda
