#pragma once

#include "diagrams/flowchart/flowchart_model.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

namespace quenda::diagrams {

// A placed node as the router sees it: centre, size and shape.
struct RouteBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    NodeShape shape = NodeShape::rectangle;
    int layer = 0;

    double left() const { return x - width / 2; }
    double right() const { return x + width / 2; }
    double top() const { return y - height / 2; }
    double bottom() const { return y + height / 2; }
};

// How an edge leaves a source with several forward edges: T when all targets share one layer
// (down, across, down), S around the side for targets beyond the nearest layer.
enum class RouteHint { none, tshape, sideRoute };

struct EdgeRoute {
    QList<QPointF> points;
    QPointF labelPosition;
};

// The extent of one layer across the flow: the smallest left and largest right of its nodes in
// vertical drawings, the smallest top and largest bottom in horizontal ones.
struct LayerBand {
    double low = 0;
    double high = 0;
};

// Routes edges as orthogonal or straight polylines in top-down (vertical) or left-right
// (horizontal) coordinates; bottom-top and right-left drawings are mirrored afterwards. Routes
// that run beside the layers (S routes and back edges) keep clear of every layer they pass.
class FlowchartRouter {
public:
    FlowchartRouter(bool horizontal, QList<LayerBand> bands)
        : _horizontal(horizontal), _bands(std::move(bands)) {}

    // The midpoint of the side of `node` that faces `toward` (on the outline for slanted sides).
    QPointF connectionPoint(const RouteBox& node, QPointF toward) const;

    EdgeRoute forward(const RouteBox& source, const RouteBox& target, RouteHint hint) const;
    // `channelOffset` moves the channel beside the layers further out, to keep it apart from
    // other back edges.
    EdgeRoute back(const RouteBox& source, const RouteBox& target, double channelOffset = 0) const;
    // A loop beside the node (right of it in vertical drawings, below it in horizontal ones); the
    // label sits just outside the loop.
    EdgeRoute selfLoop(const RouteBox& node, QSizeF labelSize) const;

private:
    // The lowest `low` and highest `high` of the layers from `first` to `last` (inclusive); the
    // given defaults when the range is empty.
    LayerBand span(int first, int last, LayerBand defaults) const;

    bool _horizontal;
    QList<LayerBand> _bands;
};

} // namespace quenda::diagrams
