/*
 * Slides a content panel in from the left over a scrim covering the whole parent, driving both
 * from one 0..1 progress value animated over 250 ms. open and close restart the animation from
 * wherever progress stands, so closing during an opening slides back smoothly; the widget hides
 * itself and emits closed only when a closing animation finishes. Opening moves keyboard focus to
 * the drawer and closing hands it back to the widget that had it.
 */
#include "widgets/chat/drawer.h"

#include "widgets/style/curves.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quenda {

Drawer::Drawer(QWidget* content, QWidget* parent) : QWidget(parent), _content(content) {
    content->setParent(this);
    hide();
    _animation.setDuration(250);
    _animation.setEasingCurve(curves::easeOutCubic());
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _progress = v.toDouble();
        place();
        update();
    });
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        if (!_open) {
            hide();
            emit closed();
        }
    });
}

void Drawer::open() {
    if (_open)
        return;
    _open = true;
    // The drawer takes its parent's whole rectangle, so it needs a parent by the time open is
    // called.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // The keys come to the drawer (Esc closes it) instead of the page beneath its scrim.
    QWidget* focused = QApplication::focusWidget();
    // Focus is taken only when it lies outside the drawer; if it is already inside, the earlier
    // _focusBefore is kept.
    if (!focused || (focused != this && !isAncestorOf(focused))) {
        _focusBefore = focused;
        setFocus(Qt::PopupFocusReason);
    }
    _animation.stop();
    _animation.setStartValue(_progress);
    _animation.setEndValue(1.0);
    _animation.start();
}

void Drawer::close() {
    if (!_open)
        return;
    _open = false;
    QWidget* focused = QApplication::focusWidget();
    // Focus goes back only while it is still in the drawer; if it moved elsewhere meanwhile, it
    // stays there.
    if (_focusBefore && (!focused || focused == this || isAncestorOf(focused)))
        _focusBefore->setFocus(Qt::PopupFocusReason);
    _focusBefore = nullptr;
    _animation.stop();
    _animation.setStartValue(_progress);
    _animation.setEndValue(0.0);
    _animation.start();
}

void Drawer::place() {
    const int w = _content->width();
    // x runs from -w at progress 0 to 0 at progress 1; at 0.5 with a 280-px panel the panel starts
    // at x = -140.
    _content->setGeometry(static_cast<int>(-w + w * _progress), 0, w, height());
}

void Drawer::resizeEvent(QResizeEvent*) {
    place();
}

void Drawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The scrim's alpha grows with progress up to 138 of 255.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(138 * _progress)));
}

void Drawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && _open) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Drawer::mousePressEvent(QMouseEvent* event) {
    if (!_content->geometry().contains(event->position().toPoint()))
        close();
}

} // namespace quenda
