#pragma once

#include <QEasingCurve>

namespace quenda::curves {

// The standard animation curves as cubic Bézier segments.
QEasingCurve cubic(double x1, double y1, double x2, double y2);
const QEasingCurve& easeIn();       // (0.42, 0, 1, 1)
const QEasingCurve& easeOut();      // (0, 0, 0.58, 1)
const QEasingCurve& easeInOut();    // (0.42, 0, 0.58, 1)
const QEasingCurve& easeOutCubic(); // (0.215, 0.61, 0.355, 1)

// from + (to - from) * curve(t), t clamped to 0..1.
double tween(double from, double to, const QEasingCurve& curve, double t);

} // namespace quenda::curves
