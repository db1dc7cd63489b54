/*
 * Builds the easing curves as single cubic Bézier segments from (0,0) to (1,1), each created once
 * on first use, and interpolates between two values along one of them.
 */
#include "widgets/style/curves.h"

#include <algorithm>

namespace quenda::curves {

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // BezierSpline takes the two control points and the end point; the segment starts at (0,0).
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve& easeIn() {
    static const QEasingCurve c = cubic(0.42, 0.0, 1.0, 1.0);
    return c;
}

const QEasingCurve& easeOut() {
    static const QEasingCurve c = cubic(0.0, 0.0, 0.58, 1.0);
    return c;
}

const QEasingCurve& easeInOut() {
    static const QEasingCurve c = cubic(0.42, 0.0, 0.58, 1.0);
    return c;
}

const QEasingCurve& easeOutCubic() {
    static const QEasingCurve c = cubic(0.215, 0.61, 0.355, 1.0);
    return c;
}

double tween(double from, double to, const QEasingCurve& curve, double t) {
    // Progress outside 0..1 is clamped, so tween(10, 20, curve, 1.5) returns 20.
    t = std::clamp(t, 0.0, 1.0);
    return from + (to - from) * curve.valueForProgress(t);
}

} // namespace quenda::curves
