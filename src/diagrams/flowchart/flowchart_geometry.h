#pragma once

#include "diagrams/core/text_emphasis.h"
#include "diagrams/flowchart/flowchart_model.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

// Geometry that the flowchart layout and renderer share.
namespace quenda::diagrams::flowchart_geometry {

// Edge label boxes: 6 of padding left and right, 2 above and below; the top lies 10 above the
// anchor and the box is centred on the anchor horizontally.
inline constexpr double kLabelPadX = 6;
inline constexpr double kLabelPadY = 2;
inline constexpr double kLabelRise = 10;

QSizeF edgeLabelSize(const QString& label, const MermaidDiagramTheme& theme,
                     const TextEmphases& emphases = {});
QRectF edgeLabelRect(QPointF anchor, QSizeF size);

// The outline of a node's shape inside its rectangle (the cylinder as its silhouette), grown
// outwards by `offset` (shrunk when negative): an outline stroked with width w covers the band
// between the outlines at -w/2 and +w/2, with mitred corners.
QPainterPath shapeOutline(NodeShape shape, const QRectF& rect, double offset = 0);

// A convex polygon with every side moved outwards by `offset` (inwards when negative).
QPolygonF offsetConvexPolygon(const QPolygonF& polygon, double offset);

// How far the shape's outline lies inside its rectangle at mid-height on the left and right
// sides (the slanted sides of parallelograms and trapezoids); zero for every other shape.
double sideInset(NodeShape shape, double width);

} // namespace quenda::diagrams::flowchart_geometry
