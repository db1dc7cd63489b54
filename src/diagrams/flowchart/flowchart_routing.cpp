#include "diagrams/flowchart/flowchart_routing.h"

#include "diagrams/flowchart/flowchart_geometry.h"

#include <QtMath>

namespace quenda::diagrams {

namespace {

using flowchart_geometry::sideInset;

// Distances of the routes, in logical pixels.
constexpr double kTDrop = 25;      // T route: first leg out of the source
constexpr double kSDrop = 15;      // S route: legs out of the source and into the target
constexpr double kSSide = 40;      // S route: distance beside the leftmost (topmost) node
constexpr double kSLabel = 48;     // S route: label beside the leftmost (topmost) node
constexpr double kBackSide = 30;   // back edges: channel beside the nodes
constexpr double kBackLeg = 15;    // back edges: legs out of the source and into the target
constexpr double kStraightGap = 4; // larger offsets between the ends give a stepped route
constexpr double kLoopDepth = 30;  // self-loops: how far the loop stands out
constexpr double kLoopLabelGap = 4;

double rightSide(const RouteBox& n) {
    return n.right() - sideInset(n.shape, n.width);
}
double leftSide(const RouteBox& n) {
    return n.left() + sideInset(n.shape, n.width);
}

// The point where the horizontal (or vertical) line through `inside` leaves the node's outline
// towards `outside`, found by bisection on the outline the renderer draws.
QPointF outlineExit(const RouteBox& n, QPointF inside, QPointF outside) {
    const QPainterPath outline =
        flowchart_geometry::shapeOutline(n.shape, QRectF(n.left(), n.top(), n.width, n.height));
    for (int i = 0; i < 40; ++i) {
        const QPointF mid = (inside + outside) / 2;
        if (outline.contains(mid))
            inside = mid;
        else
            outside = mid;
    }
    return (inside + outside) / 2;
}

} // namespace

LayerBand FlowchartRouter::span(int first, int last, LayerBand defaults) const {
    for (int layer = qMax(0, first); layer <= last && layer < _bands.size(); ++layer) {
        defaults.low = qMin(defaults.low, _bands[layer].low);
        defaults.high = qMax(defaults.high, _bands[layer].high);
    }
    return defaults;
}

QPointF FlowchartRouter::connectionPoint(const RouteBox& n, QPointF toward) const {
    const double dx = toward.x() - n.x;
    const double dy = toward.y() - n.y;
    const QPointF side = dx > 0 ? QPointF(rightSide(n), n.y) : QPointF(leftSide(n), n.y);
    const QPointF end = dy > 0 ? QPointF(n.x, n.bottom()) : QPointF(n.x, n.top());
    if (_horizontal)
        return qAbs(dx) > 1 ? side : end;
    return qAbs(dy) > 1 ? end : side;
}

EdgeRoute FlowchartRouter::forward(const RouteBox& s, const RouteBox& t, RouteHint hint) const {
    EdgeRoute route;
    QList<QPointF>& p = route.points;
    const QPointF target = connectionPoint(t, QPointF(s.x, s.y));
    if (hint == RouteHint::tshape) {
        if (!_horizontal) {
            const double y = s.bottom() + kTDrop;
            p = {{s.x, s.bottom()}, {s.x, y}};
            if (qAbs(target.x() - s.x) > 2)
                p.append({target.x(), y});
            p.append(target);
            route.labelPosition = {target.x() + 8, (y + target.y()) / 2};
        } else {
            const double x = s.right() + kTDrop;
            p = {{rightSide(s), s.y}, {x, s.y}};
            if (qAbs(target.y() - s.y) > 2)
                p.append({x, target.y()});
            p.append(target);
            route.labelPosition = {(x + target.x()) / 2, target.y() - 12};
        }
        return route;
    }
    if (hint == RouteHint::sideRoute) {
        if (!_horizontal) {
            // Beside the source, the target and every layer in between.
            const double a = span(s.layer + 1, t.layer - 1, {qMin(s.left(), t.left()), 0}).low;
            p = {{s.x, s.bottom()},
                 {s.x, s.bottom() + kSDrop},
                 {a - kSSide, s.bottom() + kSDrop},
                 {a - kSSide, t.top() - kSDrop},
                 {t.x, t.top() - kSDrop},
                 {t.x, t.top()}};
            route.labelPosition = {a - kSLabel, (s.bottom() + t.top()) / 2};
        } else {
            const double a = span(s.layer + 1, t.layer - 1, {qMin(s.top(), t.top()), 0}).low;
            p = {{rightSide(s), s.y},
                 {s.right() + kSDrop, s.y},
                 {s.right() + kSDrop, a - kSSide},
                 {t.left() - kSDrop, a - kSSide},
                 {t.left() - kSDrop, t.y},
                 {leftSide(t), t.y}};
            route.labelPosition = {(s.right() + t.left()) / 2, a - kSLabel};
        }
        return route;
    }
    const QPointF start = connectionPoint(s, QPointF(t.x, t.y));
    p = {start};
    if (!_horizontal && qAbs(start.x() - target.x()) > kStraightGap) {
        const double m = (start.y() + target.y()) / 2;
        p.append({start.x(), m});
        p.append({target.x(), m});
    } else if (_horizontal && qAbs(start.y() - target.y()) > kStraightGap) {
        const double m = (start.x() + target.x()) / 2;
        p.append({m, start.y()});
        p.append({m, target.y()});
    }
    p.append(target);
    if (p.size() == 2)
        route.labelPosition = start + 0.33 * (target - start);
    else
        route.labelPosition = (p[1] + p[2]) / 2 + QPointF(8, 0);
    return route;
}

EdgeRoute FlowchartRouter::back(const RouteBox& s, const RouteBox& t, double channelOffset) const {
    EdgeRoute route;
    QList<QPointF>& p = route.points;
    if (!_horizontal) {
        // The channel runs beside every layer from the target's to the source's.
        const double rx =
            span(t.layer, s.layer, {0, qMax(s.right(), t.right())}).high + kBackSide + channelOffset;
        if (s.y > t.y) {
            p = {{s.x, s.bottom()},        {s.x, s.bottom() + kBackLeg}, {rx, s.bottom() + kBackLeg},
                 {rx, t.top() - kBackLeg}, {t.x, t.top() - kBackLeg},    {t.x, t.top()}};
        } else {
            p = {{s.x, s.bottom()}, {rx, s.bottom()}, {rx, t.top()}, {t.x, t.top()}};
        }
    } else {
        const LayerBand band = span(qMin(s.layer, t.layer), qMax(s.layer, t.layer),
                                    {qMin(s.top(), t.top()), qMax(s.bottom(), t.bottom())});
        const bool above = s.y > t.y;
        const double ry =
            above ? band.low - kBackSide - channelOffset : band.high + kBackSide + channelOffset;
        // Out of the source's top (bottom) side and into the target's, so that the back edge
        // neither leaves where forward arrows arrive nor arrives beside them: short legs into the
        // gaps between the nodes of a column, then the channel beyond every column it passes.
        const double sy = above ? s.top() : s.bottom();
        const double ty = above ? t.top() : t.bottom();
        const double leg = above ? -kBackLeg : kBackLeg;
        const double sx = s.right() + kBackLeg + 5;
        const double tx = t.left() - kBackSide;
        p = {{s.x, sy}, {s.x, sy + leg}, {sx, sy + leg},  {sx, ry},
             {tx, ry},  {tx, ty + leg},  {t.x, ty + leg}, {t.x, ty}};
    }
    const qsizetype n = p.size();
    route.labelPosition = (p[n / 2 - 1] + p[n / 2]) / 2;
    return route;
}

EdgeRoute FlowchartRouter::selfLoop(const RouteBox& n, QSizeF labelSize) const {
    EdgeRoute route;
    if (!_horizontal) {
        // Out of the right side below the centre, around, and back in above it.
        const double q = n.height / 4;
        const double x = n.right() + kLoopDepth;
        const QPointF out = outlineExit(n, {n.x, n.y + q}, {n.right() + 1, n.y + q});
        const QPointF in = outlineExit(n, {n.x, n.y - q}, {n.right() + 1, n.y - q});
        route.points = {out, {x, out.y()}, {x, in.y()}, in};
        route.labelPosition = {x + kLoopLabelGap + labelSize.width() / 2,
                               n.y - labelSize.height() / 2 + flowchart_geometry::kLabelRise};
    } else {
        // Out of the bottom right of the centre, around, and back in left of it.
        const double q = n.width / 4;
        const double y = n.bottom() + kLoopDepth;
        const QPointF out = outlineExit(n, {n.x + q, n.y}, {n.x + q, n.bottom() + 1});
        const QPointF in = outlineExit(n, {n.x - q, n.y}, {n.x - q, n.bottom() + 1});
        route.points = {out, {out.x(), y}, {in.x(), y}, in};
        route.labelPosition = {n.x, y + kLoopLabelGap + flowchart_geometry::kLabelRise};
    }
    return route;
}

} // namespace quenda::diagrams
