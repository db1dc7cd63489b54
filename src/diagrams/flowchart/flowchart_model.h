#pragma once

#include "diagrams/core/diagram_model.h"
#include "diagrams/core/text_emphasis.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenda::diagrams {

enum class FlowDirection { topDown, bottomTop, leftRight, rightLeft };

enum class NodeShape {
    rectangle,
    rounded,
    stadium,
    subroutine,
    cylinder,
    circle,
    diamond,
    hexagon,
    parallelogram,
    parallelogramAlt,
    trapezoid,
    trapezoidAlt,
    asymmetric,
};

// `invisible` (`~~~`) links place their nodes like any edge but draw nothing.
enum class EdgeLineStyle { solid, dotted, thick, invisible };

// What an edge's end looks like: `-->` an arrow head, `--o` a circle, `--x` a cross.
enum class EdgeMarker { none, arrow, circle, cross };

struct FlowNode {
    QString id;
    QString label;
    NodeShape shape = NodeShape::rectangle;
    // Bold and italic stretches of the label (Markdown strings).
    TextEmphases labelEmphases;

    bool operator==(const FlowNode&) const = default;
};

struct FlowEdge {
    QString from;
    QString to;
    std::optional<QString> label;
    EdgeLineStyle style = EdgeLineStyle::solid;
    bool hasArrow = true;
    TextEmphases labelEmphases;
    // The marker at the target end when `hasArrow`, and the one at the source end (`<-->`, `o--o`).
    EdgeMarker endMarker = EdgeMarker::arrow;
    EdgeMarker startMarker = EdgeMarker::none;
    // How many layers the edge asks to span at least: `-->` 1, `--->` 2, `---->` 3.
    int length = 1;

    bool operator==(const FlowEdge&) const = default;
};

struct FlowSubgraph {
    QString id;
    QString title;
    QStringList nodeIds;
    // The id of the subgraph this one is nested in, empty at the top level.
    QString parentId;

    bool operator==(const FlowSubgraph&) const = default;
};

// Nodes by id, iterated in the order in which their ids were first seen.
class FlowNodeMap {
public:
    bool contains(const QString& id) const { return _index.contains(id); }
    const FlowNode* find(const QString& id) const;
    qsizetype size() const { return _nodes.size(); }
    bool isEmpty() const { return _nodes.isEmpty(); }

    // Stores the node under its id, replacing an earlier one in its place.
    void insertOrReplace(const FlowNode& node);
    // Stores the node only when its id is not known yet.
    void insertIfAbsent(const FlowNode& node);
    void remove(const QString& id);

    QList<FlowNode>::const_iterator begin() const { return _nodes.cbegin(); }
    QList<FlowNode>::const_iterator end() const { return _nodes.cend(); }
    const FlowNode& at(qsizetype index) const { return _nodes.at(index); }
    QStringList ids() const;

private:
    QList<FlowNode> _nodes;
    QHash<QString, qsizetype> _index;
};

class FlowchartModel : public DiagramModel {
public:
    FlowDirection direction = FlowDirection::topDown;
    FlowNodeMap nodes;
    // An end of an edge is a node id or, for links to a whole subgraph (`A --> Group`), the id of
    // a subgraph.
    QList<FlowEdge> edges;
    QList<FlowSubgraph> subgraphs;

    // The index of the subgraph with this id that is no node, or -1.
    qsizetype subgraphIndex(const QString& id) const;
};

} // namespace quenda::diagrams
