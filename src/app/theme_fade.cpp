/*
 * Lays a snapshot over the window and fades it from opaque to invisible over the given duration.
 */
#include "app/theme_fade.h"

#include <QPainter>

namespace quenda {

ThemeFade::ThemeFade(QWidget* window, const QPixmap& before, int durationMs)
    : QWidget(window), _before(before) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The geometry is taken once, at construction, and covers the window's whole rect.
    setGeometry(window->rect());
    _animation.setStartValue(1.0);
    _animation.setEndValue(0.0);
    _animation.setDuration(durationMs);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _opacity = v.toDouble();
        update();
    });
    // After the fade ends, the overlay deletes itself through the event loop.
    connect(&_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    // Raised above its siblings so that the snapshot covers the window's other children.
    raise();
    _animation.start();
}

void ThemeFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(_opacity);
    p.drawPixmap(rect(), _before);
}

} // namespace quenda
