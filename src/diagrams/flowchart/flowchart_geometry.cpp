#include "diagrams/flowchart/flowchart_geometry.h"

#include "diagrams/core/diagram_text.h"

#include <QPolygonF>

namespace quenda::diagrams::flowchart_geometry {

QSizeF edgeLabelSize(const QString& label, const MermaidDiagramTheme& theme) {
    const QSizeF text = measureTextLine(label, theme.labelTextStyle);
    return {text.width() + 2 * kLabelPadX, text.height() + 2 * kLabelPadY};
}

QRectF edgeLabelRect(QPointF anchor, QSizeF size) {
    return {anchor.x() - size.width() / 2, anchor.y() - kLabelRise, size.width(), size.height()};
}

double sideInset(NodeShape shape, double width) {
    switch (shape) {
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt:
        return 0.15 * width / 2;
    default:
        return 0;
    }
}

QPainterPath shapeOutline(NodeShape shape, const QRectF& r) {
    const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    const double w = r.width(), h = r.height();
    const double cx = r.center().x(), cy = r.center().y();
    QPainterPath path;
    auto polygon = [&path](std::initializer_list<QPointF> points) {
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
    };
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::subroutine:
        path.addRoundedRect(r, 6, 6);
        break;
    case NodeShape::rounded:
    case NodeShape::stadium:
        path.addRoundedRect(r, qMin(h / 2, w / 2), qMin(h / 2, w / 2));
        break;
    case NodeShape::cylinder: {
        const double d = 0.15 * h;
        const double e = d / 2;
        path.addRect(QRectF(l, t + e, w, h - d));
        path.addEllipse(QRectF(l, t, w, d));
        path.addEllipse(QRectF(l, b - d, w, d));
        path = path.simplified();
        break;
    }
    case NodeShape::circle: {
        const double radius = qMin(w, h) / 2;
        path.addEllipse(QPointF(cx, cy), radius, radius);
        break;
    }
    case NodeShape::diamond:
        polygon({{cx, t}, {rt, cy}, {cx, b}, {l, cy}});
        break;
    case NodeShape::hexagon: {
        const double d = 0.15 * w;
        polygon({{l + d, t}, {rt - d, t}, {rt, cy}, {rt - d, b}, {l + d, b}, {l, cy}});
        break;
    }
    case NodeShape::parallelogram: {
        const double d = 0.15 * w;
        polygon({{l + d, t}, {rt, t}, {rt - d, b}, {l, b}});
        break;
    }
    case NodeShape::parallelogramAlt: {
        const double d = 0.15 * w;
        polygon({{l, t}, {rt - d, t}, {rt, b}, {l + d, b}});
        break;
    }
    case NodeShape::trapezoid: {
        const double d = 0.15 * w;
        polygon({{l + d, t}, {rt - d, t}, {rt, b}, {l, b}});
        break;
    }
    case NodeShape::trapezoidAlt: {
        const double d = 0.15 * w;
        polygon({{l, t}, {rt, t}, {rt - d, b}, {l + d, b}});
        break;
    }
    case NodeShape::asymmetric: {
        const double d = 0.12 * w;
        polygon({{l + d, t}, {rt, t}, {rt, b}, {l + d, b}, {l, cy}});
        break;
    }
    }
    return path;
}

} // namespace quenda::diagrams::flowchart_geometry
