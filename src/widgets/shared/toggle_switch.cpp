/*
 * Paints a switch from one value, _position, moving from 0 (off) to 1 (on). setChecked either
 * animates it with a QVariantAnimation or sets it directly, and paintEvent derives the track
 * colour, the outline, and the thumb's colour, size and place from it. Clicks come from Pressable;
 * they flip the state and then emit toggled.
 */
#include "widgets/shared/toggle_switch.h"

#include "widgets/theme/app_theme.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quenda {

namespace {
constexpr double kTrackWidth = 52;
constexpr double kTrackHeight = 32;
} // namespace

ToggleSwitch::ToggleSwitch(double scale, QWidget* parent) : Pressable(parent), _scale(scale) {
    // Two spare pixels plus translate(1, 1) in painting leave room for the 2 px outline straddling
    // the track edge. At scale 0.7 the widget is 37+2 by 23+2 px.
    setFixedSize(qCeil(kTrackWidth * scale) + 2, qCeil(kTrackHeight * scale) + 2);
    setFocusPolicy(Qt::StrongFocus);
    _animation.setDuration(150);
    _animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _position = v.toDouble();
        update();
    });
    connect(this, &Pressable::clicked, this, [this] {
        setChecked(!_checked);
        emit toggled(_checked);
    });
}

void ToggleSwitch::setChecked(bool checked, bool animate) {
    if (checked == _checked)
        return;
    _checked = checked;
    _animation.stop();
    // A hidden switch jumps straight to its end. The animation starts from the current position,
    // so reversing mid-slide continues smoothly.
    if (animate && isVisible()) {
        _animation.setStartValue(_position);
        _animation.setEndValue(checked ? 1.0 : 0.0);
        _animation.start();
    } else {
        _position = checked ? 1.0 : 0.0;
        update();
    }
}

void ToggleSwitch::setOpacity(double opacity) {
    _opacity = opacity;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? _opacity : std::min(_opacity, 0.38));
    p.translate(1, 1);
    p.scale(_scale, _scale);
    const QRectF track(0, 0, kTrackWidth, kTrackHeight);
    QPainterPath path;
    path.addRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    const double t = _position;
    // A linear blend per channel, alpha included: 0 gives a, 1 gives b.
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    p.fillPath(path, mix(s.surfaceContainerHighest, s.primary));
    if (t < 1) {
        // The outline fades out as the switch turns on and is skipped once fully on.
        p.setPen(QPen(AppTheme::alpha(s.outline, 1 - t), 2));
        p.drawPath(path);
    }
    // The thumb grows from 16 (off) to 24 (on) and slides across.
    const double diameter = (hovered() || pressed() ? 2 : 0) + 16 + 8 * t;
    const double offX = kTrackHeight / 2;
    const double onX = kTrackWidth - kTrackHeight / 2;
    const QPointF centre(offX + (onX - offX) * t, kTrackHeight / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(s.outline, s.onPrimary));
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}

} // namespace quenda
