/*
 * Overlays a fading highlight on one message, asking the caller's rectangle function every 16 ms
 * so the overlay tracks the message as it moves. Both the position updates and the paint strength
 * run off one clock started in the constructor; once 1400 ms have passed, the timer stops and the
 * widget deletes itself.
 */
#include "widgets/chat/message_flash.h"

#include "widgets/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenda {

MessageFlash::MessageFlash(QWidget* area, std::function<QRect()> rectOf)
    : QWidget(area), _rectOf(std::move(rectOf)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("messageFlash"));
    _clock.start();
    _timer = new QTimer(this);
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, &MessageFlash::follow);
    _timer->start();
    follow();
    show();
    raise();
}

double MessageFlash::strength() const {
    // t goes from 0 to 1 over the duration; |sin(2πt)| peaks at t = 0.25 (strength 0.85) and t =
    // 0.75 (0.55), and the result is zero at 0.5 and from 1 on.
    const double t = std::clamp(static_cast<double>(_clock.elapsed()) / kDurationMs, 0.0, 1.0);
    // Two pulses, the second fainter: |sin| under a falling envelope.
    return std::abs(std::sin(t * 2 * std::numbers::pi)) * (1.0 - t * 0.6) * (t < 1.0 ? 1.0 : 0.0);
}

void MessageFlash::follow() {
    if (_clock.elapsed() >= kDurationMs) {
        _timer->stop();
        deleteLater();
        return;
    }
    const QRect target = _rectOf ? _rectOf() : QRect();
    // An empty rectangle hides the overlay but keeps the timer running, so it shows again if the
    // message comes back before time runs out.
    if (target.isEmpty()) {
        hide();
        return;
    }
    // The glow reaches 6 px past the message's sides and 4 px past its top and bottom.
    setGeometry(target.adjusted(-6, -4, 6, 4));
    if (!isVisible())
        show();
    update();
}

void MessageFlash::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    const double s = strength();
    if (s <= 0.01)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.fillPath(shape, AppTheme::alpha(theme.scheme.primary, (theme.dark ? 0.22 : 0.14) * s));
    p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.primary, 0.75 * s), 2));
}

} // namespace quenda
