#pragma once

#include "diagrams/core/diagram_model.h"
#include "diagrams/flowchart/flowchart_model.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

namespace quenda::diagrams {

struct LayoutNode {
    QString id;
    QString label;
    NodeShape shape = NodeShape::rectangle;
    double x = 0; // centre
    double y = 0;
    double width = 0;
    double height = 0;
    TextEmphases labelEmphases;

    QRectF rect() const { return {x - width / 2, y - height / 2, width, height}; }
    bool operator==(const LayoutNode&) const = default;
};

struct LayoutEdge {
    QString from;
    QString to;
    std::optional<QString> label;
    EdgeLineStyle style = EdgeLineStyle::solid;
    bool hasArrow = true;
    // The polyline from the source to the target; empty when an endpoint has no position.
    QList<QPointF> points;
    std::optional<QPointF> labelPosition;
    TextEmphases labelEmphases;
    EdgeMarker endMarker = EdgeMarker::arrow;
    EdgeMarker startMarker = EdgeMarker::none;

    bool operator==(const LayoutEdge&) const = default;
};

struct LayoutSubgraph {
    QString title;
    QRectF rect; // the zero rectangle when none of the members is a node

    bool operator==(const LayoutSubgraph&) const = default;
};

class FlowchartLayoutModel : public LayoutModel {
public:
    QList<LayoutNode> nodes; // layer by layer, each layer in its final order
    QList<LayoutEdge> edges; // one per model edge, in model order
    QList<LayoutSubgraph> subgraphs;
    FlowDirection direction = FlowDirection::topDown;

    bool operator==(const FlowchartLayoutModel& other) const {
        return width == other.width && height == other.height && nodes == other.nodes &&
               edges == other.edges && subgraphs == other.subgraphs && direction == other.direction;
    }
};

} // namespace quenda::diagrams
