/*
 * Gives the flowchart layout and renderer the same measures: label box size and position, the side
 * inset of slanted shapes, and node outlines grown or shrunk by an offset. Rounded and elliptic
 * shapes grow their radii. Polygonal shapes go through offsetConvexPolygon, so their corners stay
 * mitred instead of rounding off.
 */
#include "diagrams/flowchart/flowchart_geometry.h"

#include "diagrams/core/diagram_text.h"

#include <QPolygonF>
#include <cmath>

namespace quenda::diagrams::flowchart_geometry {

// For example, text 50 by 14 gives a box of 62 by 18.
QSizeF edgeLabelSize(const QString& label, const MermaidDiagramTheme& theme, const TextEmphases& emphases) {
    const QSizeF text = measureTextLine(label, theme.labelTextStyle, emphases);
    return {text.width() + 2 * kLabelPadX, text.height() + 2 * kLabelPadY};
}

// The anchor lies 10 below the box's top edge and at its horizontal centre.
QRectF edgeLabelRect(QPointF anchor, QSizeF size) {
    return {anchor.x() - size.width() / 2, anchor.y() - kLabelRise, size.width(), size.height()};
}

// The slant `d = 0.15 * width` that shapeOutline uses is halved here, because a slanted side is
// halfway across at mid-height. For example, a width of 100 gives 7.5.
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

// Returns the input unchanged for fewer than three points or a zero offset. The vertex average is
// used to turn each side normal outwards, which holds for convex input.
QPolygonF offsetConvexPolygon(const QPolygonF& polygon, double offset) {
    const qsizetype n = polygon.size();
    if (n < 3 || offset == 0)
        return polygon;
    QPointF centre(0, 0);
    for (const QPointF& p : polygon)
        centre += p;
    centre /= double(n);
    // Each side as the line {p : normal . p = distance}, with its normal pointing outwards.
    QList<QPointF> normals(n);
    QList<double> distances(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = polygon[i];
        const QPointF b = polygon[(i + 1) % n];
        const QPointF side = b - a;
        const double length = std::hypot(side.x(), side.y());
        QPointF normal = length > 0 ? QPointF(side.y(), -side.x()) / length : QPointF(0, 0);
        if (QPointF::dotProduct(normal, (a + b) / 2 - centre) < 0)
            normal = -normal;
        normals[i] = normal;
        // Adding `offset` to the line constant moves the side along its outward normal.
        distances[i] = QPointF::dotProduct(normal, a) + offset;
    }
    QPolygonF result(n);
    // Each new vertex is where the shifted previous side meets the shifted current side, solved by
    // Cramer's rule. For example, the unit square with offset 1 gives corners (-1,-1), (2,-1),
    // (2,2) and (-1,2).
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype before = (i + n - 1) % n;
        const QPointF a = normals[before];
        const QPointF b = normals[i];
        const double det = a.x() * b.y() - a.y() * b.x();
        // Parallel neighbouring sides, or a zero-length side with a zero normal, have no
        // intersection. The vertex then moves along the current side's normal instead.
        if (std::abs(det) < 1e-9) {
            result[i] = polygon[i] + offset * b;
            continue;
        }
        result[i] = QPointF((distances[before] * b.y() - a.y() * distances[i]) / det,
                            (a.x() * distances[i] - distances[before] * b.x()) / det);
    }
    return result;
}

// `r` is the grown rectangle used by the rounded shapes, whose corner radius also grows by
// `offset` and never drops below 0. The polygon vertices come from the ungrown rectangle, because
// offsetConvexPolygon does the growing.
QPainterPath shapeOutline(NodeShape shape, const QRectF& rect, double offset) {
    const QRectF r = rect.adjusted(-offset, -offset, offset, offset);
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    const double w = rect.width(), h = rect.height();
    const double cx = rect.center().x(), cy = rect.center().y();
    QPainterPath path;
    auto polygon = [&path, offset](std::initializer_list<QPointF> points) {
        path.addPolygon(offsetConvexPolygon(QPolygonF(QList<QPointF>(points)), offset));
        path.closeSubpath();
    };
    auto rounded = [&path, &r, offset](double radius) {
        const double grown = qMax(0.0, radius + offset);
        path.addRoundedRect(r, grown, grown);
    };
    switch (shape) {
    case NodeShape::rectangle:
    case NodeShape::subroutine:
        rounded(6);
        break;
    case NodeShape::rounded:
    case NodeShape::stadium:
        rounded(qMin(h / 2, w / 2));
        break;
    // Each cap is an ellipse 0.15 of the height tall. The body rectangle spans between the caps'
    // centres, and only its sides are grown. simplified merges the three pieces into one
    // silhouette.
    case NodeShape::cylinder: {
        const double d = 0.15 * h;
        const double e = d / 2;
        path.addRect(QRectF(l - offset, t + e, w + 2 * offset, h - d));
        path.addEllipse(QRectF(l, t, w, d).adjusted(-offset, -offset, offset, offset));
        path.addEllipse(QRectF(l, b - d, w, d).adjusted(-offset, -offset, offset, offset));
        path = path.simplified();
        break;
    }
    case NodeShape::circle: {
        const double radius = qMax(0.0, qMin(w, h) / 2 + offset);
        path.addEllipse(QPointF(cx, cy), radius, radius);
        break;
    }
    case NodeShape::diamond:
        polygon({{cx, t}, {rt, cy}, {cx, b}, {l, cy}});
        break;
    case NodeShape::hexagon: {
        // The slant or notch is a share of the width: 0.15 for hexagons, parallelograms and
        // trapezoids, and 0.12 for the asymmetric shape. For example, a width of 100 puts the
        // hexagon's points 15 in from each side.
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
