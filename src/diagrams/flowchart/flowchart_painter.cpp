/*
 * Draws a laid-out flowchart with a QPainter: every edge first, then every node shape over it, so
 * edge ends that reach under a node are hidden by it. Dotted edges are cut into dash polylines by
 * `dashes` and each piece is stroked on its own; arrow, circle and cross ends are drawn by
 * `paintMarker` from the direction of the edge's first or last segment. On Qt's raster engine,
 * edges become separate square-capped segments and node outlines become two filled shapes (grown
 * in the stroke colour, shrunk in the fill colour); other engines get real pen strokes. Each paint
 * method saves and restores the painter, so the pens and brushes it sets do not reach the caller.
 */
#include "diagrams/flowchart/flowchart_painter.h"

#include "diagrams/flowchart/flowchart_geometry.h"

#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>
#include <QtMath>

namespace quenda::diagrams {

void FlowchartPainter::paint(QPainter& painter, const FlowchartLayoutModel& layout,
                             const MermaidDiagramTheme& theme) {
    for (const LayoutEdge& edge : layout.edges)
        paintEdge(painter, edge, theme);
    for (const LayoutNode& node : layout.nodes)
        paintNode(painter, node, theme);
}

// Walks the polyline once, carrying the position within the on/off period across corners. Worked
// example with on 6 and off 4 on a straight 15-long segment from (0,0): a dash from (0,0) to
// (6,0), a gap to (10,0), then a last dash from (10,0) to (15,0) that is kept at the end.
QList<QPolygonF> FlowchartPainter::dashes(const QList<QPointF>& points, double on, double off) {
    QList<QPolygonF> result;
    if (points.size() < 2 || on <= 0)
        return result;
    // A negative gap counts as none, so the period equals `on` and the dashes run back to back.
    off = qMax(0.0, off);
    const double period = on + off;
    // Because `phase` is not reset at a corner, a dash that starts on one segment goes on along
    // the next, and the corner point is appended to it.
    double phase = 0; // position within the current period, measured along the path
    QPolygonF current{points.front()};
    bool drawing = true;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double length = segment.length();
        double at = 0;
        while (at < length) {
            // The point at which the current state ends: at `on` while drawing a dash, at the full
            // period while skipping a gap.
            const double boundary = drawing ? on : period;
            const double step = qMin(boundary - phase, length - at);
            at += step;
            phase += step;
            const QPointF point = length > 0 ? segment.pointAt(at / length) : points[i];
            if (drawing)
                current.append(point);
            // The small tolerance keeps rounding in the summed steps from leaving a dash a hair
            // short of its boundary, which would cost an extra near-zero step.
            if (phase >= boundary - 1e-9) {
                if (drawing) {
                    result.append(current);
                    current.clear();
                    drawing = false;
                } else {
                    phase = 0;
                    drawing = true;
                    // The next dash starts at the point where the gap ended.
                    current = QPolygonF{point};
                }
            }
        }
    }
    // A dash still open at the end of the path is kept only when it has at least two points; a
    // lone start point would draw nothing.
    if (drawing && current.size() >= 2)
        result.append(current);
    return result;
}

// The two back corners lie kArrowLength behind the tip, turned kArrowSpread either side of the
// edge's direction; with 10 and 0.45 rad the base is about 2 × 10 × sin 0.45 ≈ 8.7 wide.
QPolygonF FlowchartPainter::arrowHead(QPointF from, QPointF tip) {
    const double theta = qAtan2(tip.y() - from.y(), tip.x() - from.x());
    const QPointF left = tip - kArrowLength * QPointF(qCos(theta - kArrowSpread), qSin(theta - kArrowSpread));
    const QPointF right =
        tip - kArrowLength * QPointF(qCos(theta + kArrowSpread), qSin(theta + kArrowSpread));
    return QPolygonF{tip, left, right};
}

namespace {

// Raster painting draws strokes as filled bands, which Qt's raster engine fills several times
// faster than it strokes antialiased paths; vector output (SVG) keeps real strokes.
bool isRaster(const QPainter& painter) {
    // A painter with no paint engine counts as not raster and takes the stroking path.
    return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
}

// A polyline stroked with round caps and round joins. On raster devices it is drawn as
// separate square-capped segments, which Qt fills several times faster: on the orthogonal routes
// of a flowchart the band is the same but for the outer corners of joins and the ends of dashes
// (square instead of rounded, a fraction of a pixel at these widths); the other ends lie under
// the nodes, which are painted over the edges.
void strokeRound(QPainter& painter, const QPolygonF& points, const QColor& color, double width, bool raster) {
    if (points.size() < 2)
        return;
    QPen pen(color, width);
    // Square caps stretch each separate segment by half the width past its ends, so at a
    // right-angle corner the two segments overlap and leave no notch.
    pen.setCapStyle(raster ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (!raster) {
        painter.drawPolyline(points);
        return;
    }
    // Up to 16 segments are kept on the stack; longer routes grow the array on the heap.
    QVarLengthArray<QLineF, 16> segments;
    for (qsizetype i = 1; i < points.size(); ++i)
        segments.append(QLineF(points[i - 1], points[i]));
    painter.drawLines(segments.constData(), int(segments.size()));
}

// Straight lines in the outline colour, as the subroutine's and cylinder's side lines.
void strokeLines(QPainter& painter, const QList<QLineF>& lines, const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(lines);
}

// A shape filled and then outlined (mitred corners). On raster devices with opaque colours: the
// shape grown by half the outline width in the outline colour, then the shape shrunk by as much
// in the fill colour.
void fillAndOutline(QPainter& painter, NodeShape shape, const QRectF& rect, const MermaidDiagramTheme& theme,
                    bool fast) {
    // An outline is centred on the shape's border, half inside and half outside, so growing and
    // shrinking by half the width gives the same band as a stroke.
    const double half = FlowchartPainter::kOutlineWidth / 2;
    // The fast path relies on the inner fill covering the stroke-coloured shape, so the caller
    // passes `fast` only for opaque colours.
    if (fast) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.nodeStroke);
        painter.drawPath(flowchart_geometry::shapeOutline(shape, rect, half));
        painter.setBrush(theme.nodeFill);
        painter.drawPath(flowchart_geometry::shapeOutline(shape, rect, -half));
        return;
    }
    QPen outline(theme.nodeStroke, FlowchartPainter::kOutlineWidth);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(theme.nodeFill);
    painter.drawPath(flowchart_geometry::shapeOutline(shape, rect));
}

void fillAndOutlineEllipse(QPainter& painter, const QRectF& rect, const MermaidDiagramTheme& theme,
                           bool fast) {
    // Same two-step fill as fillAndOutline, for the ellipses of the cylinder's ends.
    const double half = FlowchartPainter::kOutlineWidth / 2;
    if (fast) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.nodeStroke);
        // The ellipse grown by half the outline width in the stroke colour, then the one shrunk by
        // as much in the fill colour, leaves a ring of the outline's width.
        painter.drawEllipse(rect.adjusted(-half, -half, half, half));
        painter.setBrush(theme.nodeFill);
        painter.drawEllipse(rect.adjusted(half, half, -half, -half));
        return;
    }
    painter.setPen(QPen(theme.nodeStroke, FlowchartPainter::kOutlineWidth));
    painter.setBrush(theme.nodeFill);
    painter.drawEllipse(rect);
}

} // namespace

void FlowchartPainter::paintMarker(QPainter& painter, EdgeMarker marker, QPointF from, QPointF tip,
                                   const QColor& color) {
    const QLineF line(from, tip);
    // A last segment of zero length has no direction, so no marker is drawn for it.
    if (marker == EdgeMarker::none || line.length() <= 0)
        return;
    // The unit vector along the edge places the circle and the cross back from the tip.
    const QPointF unit = (tip - from) / line.length();
    switch (marker) {
    case EdgeMarker::none:
        return;
    case EdgeMarker::arrow:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(arrowHead(from, tip));
        return;
    case EdgeMarker::circle:
        // A filled disc that touches the node.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The disc's centre sits one radius back from the tip, so its rim just reaches the tip.
        painter.drawEllipse(tip - kMarkerRadius * unit, kMarkerRadius, kMarkerRadius);
        return;
    case EdgeMarker::cross: {
        // The cross is centred one radius plus one pixel back from the tip.
        const QPointF centre = tip - (kMarkerRadius + 1) * unit;
        // `a` and `b` are the edge's direction turned by +45° and −45° and scaled to the radius,
        // so the two strokes form an X at 45° to the edge, each 2 × 4.5 = 9 long.
        const QPointF a = kMarkerRadius * QPointF(unit.x() - unit.y(), unit.y() + unit.x()) / M_SQRT2;
        const QPointF b = kMarkerRadius * QPointF(unit.x() + unit.y(), unit.y() - unit.x()) / M_SQRT2;
        QPen pen(color, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(QLineF(centre - a, centre + a));
        painter.drawLine(QLineF(centre - b, centre + b));
        return;
    }
    }
}

void FlowchartPainter::paintEdge(QPainter& painter, const LayoutEdge& edge,
                                 const MermaidDiagramTheme& theme) {
    // Edges with fewer than two points have no position to draw; invisible links only shape the
    // layout.
    if (edge.points.size() < 2 || edge.style == EdgeLineStyle::invisible)
        return;
    painter.save();
    const bool raster = isRaster(painter);
    // Thick links are drawn at twice the width of the others (3.0 against 1.5).
    const double width = edge.style == EdgeLineStyle::thick ? kThickWidth : kLineWidth;
    if (edge.style == EdgeLineStyle::dotted) {
        for (const QPolygonF& dash : dashes(edge.points, kDash, kDashGap))
            strokeRound(painter, dash, theme.lineColor, width, raster);
    } else {
        strokeRound(painter, QPolygonF(edge.points), theme.lineColor, width, raster);
    }
    // An edge flagged with an arrow but without an end marker still gets an arrow head, so
    // `hasArrow` alone gives the default end.
    if (edge.hasArrow)
        paintMarker(painter, edge.endMarker == EdgeMarker::none ? EdgeMarker::arrow : edge.endMarker,
                    edge.points[edge.points.size() - 2], edge.points.back(), theme.lineColor);
    // The start marker points from the second point back to the first; paintMarker returns at once
    // for EdgeMarker::none.
    paintMarker(painter, edge.startMarker, edge.points[1], edge.points.front(), theme.lineColor);
    painter.restore();
}

void FlowchartPainter::paintNode(QPainter& painter, const LayoutNode& node,
                                 const MermaidDiagramTheme& theme) {
    const QRectF r = node.rect();
    painter.save();
    // The two-fill outline is used only on raster devices and only when both node colours are
    // fully opaque, since a translucent fill would show the stroke colour beneath it.
    const bool fast = isRaster(painter) && theme.nodeFill.alpha() == 255 && theme.nodeStroke.alpha() == 255;
    switch (node.shape) {
    case NodeShape::subroutine:
        // The subroutine's two inner side lines sit 8 pixels in from the left and right edges and
        // are drawn over the filled shape.
        fillAndOutline(painter, node.shape, r, theme, fast);
        strokeLines(painter,
                    {QLineF(r.left() + 8, r.top(), r.left() + 8, r.bottom()),
                     QLineF(r.right() - 8, r.top(), r.right() - 8, r.bottom())},
                    theme.nodeStroke, kOutlineWidth);
        break;
    case NodeShape::cylinder: {
        // `d` is the height of each end ellipse and `e` half of it; for a node 50 high, d = 7.5
        // and e = 3.75, so the body runs from top + 3.75 down 42.5 and the side lines run between
        // the ellipses' middles.
        const double d = 0.15 * r.height();
        const double e = d / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.nodeFill);
        // The body is filled without an outline first; the end ellipses then draw their outlines
        // over its ends, and the straight side lines give the body its left and right edges.
        painter.drawRect(QRectF(r.left(), r.top() + e, r.width(), r.height() - d));
        fillAndOutlineEllipse(painter, QRectF(r.left(), r.top(), r.width(), d), theme, fast);
        fillAndOutlineEllipse(painter, QRectF(r.left(), r.bottom() - d, r.width(), d), theme, fast);
        strokeLines(painter,
                    {QLineF(r.left(), r.top() + e, r.left(), r.bottom() - e),
                     QLineF(r.right(), r.top() + e, r.right(), r.bottom() - e)},
                    theme.nodeStroke, kOutlineWidth);
        break;
    }
    default:
        fillAndOutline(painter, node.shape, r, theme, fast);
        break;
    }
    painter.restore();
}

} // namespace quenda::diagrams
