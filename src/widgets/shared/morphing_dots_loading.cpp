/*
 * Animates three dots by repainting about 30 times a second while shown, each paint taking the
 * cycle position from the elapsed clock and the opacity and scale of each dot from dotAt. dotAt
 * depends only on its arguments, so any moment of the cycle can be computed without a widget.
 */
#include "widgets/shared/morphing_dots_loading.h"

#include "widgets/style/curves.h"

#include <QPainter>

namespace quenda {

MorphingDotsLoading::MorphingDotsLoading(QWidget* parent, double dotSize, double spacing, double peakScale)
    : QWidget(parent), _dotSize(dotSize), _spacing(spacing), _peakScale(peakScale) {
    setFixedSize(26, 6);
    _timer.setInterval(33);
    connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Each dot is active for half a cycle starting 0.2 later than the one before (dot 0 over 0..0.5,
// dot 1 over 0.2..0.7, dot 2 over 0.4..0.9) and rests at opacity 0.4 and scale 1 otherwise; it
// eases up to its peak at the middle of its window and back down.
MorphingDotsLoading::Dot MorphingDotsLoading::dotAt(int i, double t, double peakScale) {
    const double start = 0.2 * i;
    if (t < start || t > start + 0.5)
        return {0.4, 1.0};
    const double u = (t - start) / 0.5;
    const double peak = peakScale - 1.0;
    if (u < 0.5) {
        const double e = curves::easeOut().valueForProgress(2 * u);
        return {0.4 + 0.6 * e, 1.0 + peak * e};
    }
    const double e = curves::easeIn().valueForProgress(2 * u - 1);
    return {1.0 - 0.6 * e, peakScale - peak * e};
}

void MorphingDotsLoading::showEvent(QShowEvent*) {
    // Restarting the clock makes every showing begin at cycle position 0.
    _clock.start();
    _timer.start();
}

void MorphingDotsLoading::hideEvent(QHideEvent*) {
    _timer.stop();
}

void MorphingDotsLoading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Before the first show the clock is invalid and every dot is drawn at rest.
    const double t = _clock.isValid() ? static_cast<double>(_clock.elapsed() % kCycleMs) / kCycleMs : 0.0;
    const double total = 3 * _dotSize + 2 * _spacing;
    // The row is centred and x starts at the first dot's centre: with the defaults the row is 23
    // wide, so in a 26-wide box x starts at 1.5 + 2.5 = 4.
    double x = (width() - total) / 2.0 + _dotSize / 2;
    for (int i = 0; i < 3; ++i) {
        const Dot d = dotAt(i, t, _peakScale);
        QColor c(Qt::gray);
        c.setAlphaF(static_cast<float>(d.opacity));
        p.setBrush(c);
        const double r = _dotSize * d.scale / 2;
        p.drawEllipse(QPointF(x, height() / 2.0), r, r);
        x += _dotSize + _spacing;
    }
}

} // namespace quenda
