#include "diagrams/flowchart/flowchart_painter.h"

#include "diagrams/flowchart/flowchart_geometry.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace quenda::diagrams {

void FlowchartPainter::paint(QPainter& painter, const FlowchartLayoutModel& layout,
                             const MermaidDiagramTheme& theme) {
    for (const LayoutEdge& edge : layout.edges)
        paintEdge(painter, edge, theme);
    for (const LayoutNode& node : layout.nodes)
        paintNode(painter, node, theme);
}

QList<QPolygonF> FlowchartPainter::dashes(const QList<QPointF>& points, double on, double off) {
    QList<QPolygonF> result;
    if (points.size() < 2 || on <= 0) return result;
    off = qMax(0.0, off);
    const double period = on + off;
    double phase = 0; // position within the current period, measured along the path
    QPolygonF current{points.front()};
    bool drawing = true;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double length = segment.length();
        double at = 0;
        while (at < length) {
            const double boundary = drawing ? on : period;
            const double step = qMin(boundary - phase, length - at);
            at += step;
            phase += step;
            const QPointF point = length > 0 ? segment.pointAt(at / length) : points[i];
            if (drawing) current.append(point);
            if (phase >= boundary - 1e-9) {
                if (drawing) {
                    result.append(current);
                    current.clear();
                    drawing = false;
                } else {
                    phase = 0;
                    drawing = true;
                    current = QPolygonF{point};
                }
            }
        }
    }
    if (drawing && current.size() >= 2) result.append(current);
    return result;
}

QPolygonF FlowchartPainter::arrowHead(QPointF from, QPointF tip) {
    const double theta = qAtan2(tip.y() - from.y(), tip.x() - from.x());
    const QPointF left = tip - kArrowLength * QPointF(qCos(theta - kArrowSpread), qSin(theta - kArrowSpread));
    const QPointF right =
        tip - kArrowLength * QPointF(qCos(theta + kArrowSpread), qSin(theta + kArrowSpread));
    return QPolygonF{tip, left, right};
}

void FlowchartPainter::paintEdge(QPainter& painter, const LayoutEdge& edge,
                                 const MermaidDiagramTheme& theme) {
    if (edge.points.size() < 2) return;
    painter.save();
    QPen pen(theme.lineColor, edge.style == EdgeLineStyle::thick ? kThickWidth : kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (edge.style == EdgeLineStyle::dotted) {
        for (const QPolygonF& dash : dashes(edge.points, kDash, kDashGap))
            painter.drawPolyline(dash);
    } else {
        painter.drawPolyline(QPolygonF(edge.points));
    }
    if (edge.hasArrow) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.lineColor);
        painter.drawPolygon(arrowHead(edge.points[edge.points.size() - 2], edge.points.back()));
    }
    painter.restore();
}

void FlowchartPainter::paintNode(QPainter& painter, const LayoutNode& node,
                                 const MermaidDiagramTheme& theme) {
    const QRectF r = node.rect();
    painter.save();
    QPen outline(theme.nodeStroke, kOutlineWidth);
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(theme.nodeFill);
    switch (node.shape) {
    case NodeShape::subroutine:
        painter.drawPath(flowchart_geometry::shapeOutline(node.shape, r));
        painter.drawLine(QPointF(r.left() + 8, r.top()), QPointF(r.left() + 8, r.bottom()));
        painter.drawLine(QPointF(r.right() - 8, r.top()), QPointF(r.right() - 8, r.bottom()));
        break;
    case NodeShape::cylinder: {
        const double d = 0.15 * r.height();
        const double e = d / 2;
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(r.left(), r.top() + e, r.width(), r.height() - d));
        painter.setPen(outline);
        painter.drawEllipse(QRectF(r.left(), r.top(), r.width(), d));
        painter.drawEllipse(QRectF(r.left(), r.bottom() - d, r.width(), d));
        painter.drawLine(QPointF(r.left(), r.top() + e), QPointF(r.left(), r.bottom() - e));
        painter.drawLine(QPointF(r.right(), r.top() + e), QPointF(r.right(), r.bottom() - e));
        break;
    }
    default:
        painter.drawPath(flowchart_geometry::shapeOutline(node.shape, r));
        break;
    }
    painter.restore();
}

} // namespace quenda::diagrams
