#pragma once

#include "diagrams/flowchart/flowchart_layout_model.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QList>
#include <QPolygonF>

class QPainter;

namespace quenda::diagrams {

// Strokes and shapes of a flowchart: all edges, then all node shapes, at the layout's coordinates.
class FlowchartPainter {
public:
    static constexpr double kThickWidth = 3.0;
    static constexpr double kLineWidth = 1.5;
    static constexpr double kOutlineWidth = 1.5;
    static constexpr double kDash = 6;
    static constexpr double kDashGap = 4;
    static constexpr double kArrowLength = 10;
    static constexpr double kArrowSpread = 0.45; // radians either side of the edge's direction
    static constexpr double kMarkerRadius = 4.5; // circle and cross ends

    static void paint(QPainter& painter, const FlowchartLayoutModel& layout,
                      const MermaidDiagramTheme& theme);
    static void paintEdge(QPainter& painter, const LayoutEdge& edge, const MermaidDiagramTheme& theme);
    static void paintNode(QPainter& painter, const LayoutNode& node, const MermaidDiagramTheme& theme);

    // The drawn pieces of a dashed polyline: `on` drawn, `off` skipped, starting with a dash at the
    // first point; a dash that meets a corner follows it.
    static QList<QPolygonF> dashes(const QList<QPointF>& points, double on, double off);
    // The arrow head with its tip at `tip`, pointing along the direction from `from` to `tip`.
    static QPolygonF arrowHead(QPointF from, QPointF tip);
    // The end of a link at `tip`, coming from `from`: an arrow head, a filled circle or a cross.
    static void paintMarker(QPainter& painter, EdgeMarker marker, QPointF from, QPointF tip,
                            const QColor& color);
};

} // namespace quenda::diagrams
