#include "diagrams/flowchart/flowchart_layout.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/flowchart/flowchart_bands.h"
#include "diagrams/flowchart/flowchart_geometry.h"
#include "diagrams/flowchart/flowchart_label_placer.h"
#include "diagrams/flowchart/flowchart_layering.h"
#include "diagrams/flowchart/flowchart_routing.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace quenda::diagrams {

namespace {

// Extra room around an edge label when a layer gap widens to hold it.
constexpr double kLabelGapRoom = 32;
// Distance between the channels of back edges that would otherwise run along each other.
constexpr double kChannelSpacing = 12;

bool isHorizontal(FlowDirection direction) {
    return direction == FlowDirection::leftRight || direction == FlowDirection::rightLeft;
}

// True when a segment of the polyline passes through a node other than its two ends.
bool crossesNode(const QList<QPointF>& points, const QList<RouteBox>& boxes, int from, int to) {
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QRectF segment = QRectF(points[i - 1], points[i]).normalized().adjusted(-1, -1, 1, 1);
        for (int n = 0; n < boxes.size(); ++n) {
            if (n == from || n == to)
                continue;
            const RouteBox& b = boxes[n];
            if (segment.intersects(QRectF(b.left(), b.top(), b.width, b.height)))
                return true;
        }
    }
    return false;
}

// Members of a subgraph stand next to each other within every layer, in the order of the
// subgraphs (outermost first), before the nodes outside any subgraph, so that frames hold their
// own nodes together.
void groupSubgraphMembers(const FlowchartModel& model, const FlowchartLayering& layering,
                          QList<QList<int>>* layers) {
    if (model.subgraphs.isEmpty())
        return;
    QHash<int, QString> groupOf;
    // Outer subgraphs close after their inner ones: walk backwards so that the outermost
    // subgraph of each node decides its group, and list groups outermost first.
    QStringList order;
    for (qsizetype s = model.subgraphs.size() - 1; s >= 0; --s) {
        const FlowSubgraph& subgraph = model.subgraphs[s];
        if (subgraph.parentId.isEmpty())
            order.append(subgraph.id + QString::number(s));
        for (const QString& id : subgraph.nodeIds) {
            const int node = layering.nodeIndex(id);
            if (node >= 0 && !groupOf.contains(node) && subgraph.parentId.isEmpty())
                groupOf.insert(node, subgraph.id + QString::number(s));
        }
    }
    std::reverse(order.begin(), order.end());
    QHash<QString, qsizetype> rank;
    for (qsizetype i = 0; i < order.size(); ++i)
        rank.insert(order[i], i);
    auto groupRank = [&](int node) {
        const auto it = groupOf.constFind(node);
        return it == groupOf.cend() ? order.size() : rank.value(*it);
    };
    for (QList<int>& layer : *layers)
        std::stable_sort(layer.begin(), layer.end(),
                         [&](int a, int b) { return groupRank(a) < groupRank(b); });
}

// The model with every link to or from a subgraph replaced by links to or from each of its nodes;
// the model itself when it has no such link.
FlowchartModel withSubgraphLinksExpanded(const FlowchartModel& model) {
    auto membersOf = [&](const QString& id) {
        const qsizetype index = model.subgraphIndex(id);
        if (index < 0)
            return QStringList{id};
        QStringList members;
        for (const QString& member : model.subgraphs[index].nodeIds) {
            if (model.nodes.contains(member))
                members.append(member);
        }
        return members;
    };
    FlowchartModel expanded;
    expanded.direction = model.direction;
    expanded.nodes = model.nodes;
    expanded.subgraphs = model.subgraphs;
    bool any = false;
    for (const FlowEdge& edge : model.edges) {
        const QStringList sources = membersOf(edge.from);
        const QStringList targets = membersOf(edge.to);
        any = any || sources != QStringList{edge.from} || targets != QStringList{edge.to};
        for (const QString& from : sources) {
            for (const QString& to : targets) {
                if (from == to && (sources.size() > 1 || targets.size() > 1))
                    continue;
                FlowEdge copy = edge;
                copy.from = from;
                copy.to = to;
                expanded.edges.append(copy);
            }
        }
    }
    if (!any)
        expanded.edges = model.edges;
    return expanded;
}

} // namespace

QRectF FlowchartLayout::frameTitleRect(const QRectF& frame, const QString& title,
                                       const MermaidDiagramTheme& theme) {
    const QSizeF size = measureTextLine(title, theme.labelTextStyle.withWeight(kFrameTitleWeight));
    const double width = qMin(size.width(), qMax(0.0, frame.width() - 2 * kFrameTitlePadX));
    return {frame.left() + kFrameTitlePadX, frame.top() + kFrameTitlePadY, width, size.height()};
}

QSizeF FlowchartLayout::measureNode(const QString& label, NodeShape shape, const MermaidDiagramTheme& theme,
                                    const TextEmphases& emphases) {
    const QSizeF text = measureTextLine(label, theme.nodeTextStyle, emphases);
    const double w = text.width() + kTextPadX;
    const double h = text.height() + kTextPadY;
    switch (shape) {
    case NodeShape::circle: {
        const double side = qMax(w, h);
        return {side, side};
    }
    case NodeShape::diamond:
    case NodeShape::hexagon:
        return {qMax(kWideScale * w, kWideMinWidth), qMax(kWideScale * h, kWideMinHeight)};
    default:
        return {qMax(w, kMinWidth), qMax(h, kMinHeight)};
    }
}

FlowchartLayoutModel FlowchartLayout::layout(const FlowchartModel& model, const DiagramConstraints&,
                                             const MermaidDiagramTheme& theme) const {
    FlowchartLayoutModel result;
    result.direction = model.direction;
    if (model.nodes.isEmpty())
        return result;

    const bool horizontal = isHorizontal(model.direction);
    const int count = int(model.nodes.size());

    // 1. Measure the nodes and the edge labels.
    QList<RouteBox> boxes(count);
    for (int i = 0; i < count; ++i) {
        const FlowNode& node = model.nodes.at(i);
        const QSizeF size = measureNode(node.label, node.shape, theme, node.labelEmphases);
        boxes[i].width = size.width();
        boxes[i].height = size.height();
        boxes[i].shape = node.shape;
    }
    QList<QSizeF> labelSizes(model.edges.size());
    for (qsizetype e = 0; e < model.edges.size(); ++e) {
        if (model.edges[e].label)
            labelSizes[e] =
                flowchart_geometry::edgeLabelSize(*model.edges[e].label, theme, model.edges[e].labelEmphases);
    }

    // 2.-4. Back edges, layers and the order within them. A link to a whole subgraph places its
    // nodes as links to each of them would.
    const FlowchartLayering layering(withSubgraphLinksExpanded(model));
    QList<QList<int>> layers = layering.layers();
    groupSubgraphMembers(model, layering, &layers);
    const int layerCount = int(layers.size());

    // 5. Positions, in top-down (or left-right) coordinates. The gap after a layer grows when a
    // label of an edge leaving it would not fit between the layers.
    QList<double> gaps(qMax(0, layerCount - 1), kLayerGap);
    for (qsizetype e = 0; e < model.edges.size(); ++e) {
        const FlowEdge& edge = model.edges[e];
        const int from = layering.nodeIndex(edge.from);
        const int to = layering.nodeIndex(edge.to);
        if (!edge.label || from < 0 || to < 0 || layering.isBackEdge(edge.from, edge.to))
            continue;
        const int layer = layering.layerOf(from);
        if (layer < gaps.size()) {
            const double extent = horizontal ? labelSizes[e].width() : labelSizes[e].height();
            gaps[layer] = qMax(gaps[layer], extent + kLabelGapRoom);
        }
    }
    auto along = [horizontal](const RouteBox& b) { return horizontal ? b.width : b.height; };
    auto across = [horizontal](const RouteBox& b) { return horizontal ? b.height : b.width; };
    QList<double> layerSpan(layerCount, 0);
    double widest = 0;
    for (int k = 0; k < layerCount; ++k) {
        double span = 0;
        for (const int node : layers[k])
            span += across(boxes[node]);
        span += kNodeGap * (layers[k].size() - 1);
        layerSpan[k] = span;
        widest = qMax(widest, span);
    }
    // Subgraphs keep bands of their own across the layers, so that frames hold only their members.
    QList<double> bandCentres;
    if (hasFramedSubgraph(model, layering)) {
        QList<double> extents(count);
        for (int i = 0; i < count; ++i)
            extents[i] = across(boxes[i]);
        const double low = horizontal ? kFramePad + kFrameTitle : kFramePad;
        bandCentres =
            placeInSubgraphBands(model, layering, layers, extents, low, kFramePad, kNodeGap, &widest);
        for (QList<int>& layer : layers)
            std::stable_sort(layer.begin(), layer.end(),
                             [&](int a, int b) { return bandCentres[a] < bandCentres[b]; });
    }
    double main = kMargin;
    for (int k = 0; k < layerCount; ++k) {
        double thickness = 0;
        for (const int node : layers[k])
            thickness = qMax(thickness, along(boxes[node]));
        double cursor = (widest - layerSpan[k]) / 2 + kMargin;
        for (const int node : layers[k]) {
            RouteBox& box = boxes[node];
            box.layer = k;
            const double centreAcross =
                bandCentres.isEmpty() ? cursor + across(box) / 2 : kMargin + bandCentres[node];
            const double centreAlong = main + thickness / 2;
            box.x = horizontal ? centreAlong : centreAcross;
            box.y = horizontal ? centreAcross : centreAlong;
            cursor += across(box) + kNodeGap;
        }
        main += thickness + (k < gaps.size() ? gaps[k] : 0);
        // A layer that a long link (`--->`) left empty still takes its room.
        main += layering.emptyLayersAfter(k) * (kLayerGap + (horizontal ? kMinWidth : kMinHeight));
    }

    // 6. Route the edges. Sources with several forward edges get T or S routes.
    QHash<QString, RouteHint> hints;
    {
        QList<QList<qsizetype>> outgoing(count);
        for (qsizetype e = 0; e < model.edges.size(); ++e) {
            const FlowEdge& edge = model.edges[e];
            const int from = layering.nodeIndex(edge.from);
            const int to = layering.nodeIndex(edge.to);
            if (from >= 0 && to >= 0 && !layering.isBackEdge(edge.from, edge.to) &&
                edge.style != EdgeLineStyle::invisible)
                outgoing[from].append(e);
        }
        for (const QList<qsizetype>& edges : std::as_const(outgoing)) {
            if (edges.size() < 2)
                continue;
            QSet<int> targetLayers;
            int nearest = layerCount;
            for (const qsizetype e : edges) {
                const int layer = layering.layerOf(layering.nodeIndex(model.edges[e].to));
                targetLayers.insert(layer);
                nearest = qMin(nearest, layer);
            }
            for (const qsizetype e : edges) {
                const FlowEdge& edge = model.edges[e];
                const QString identity = FlowchartLayering::edgeIdentity(edge.from, edge.to);
                if (targetLayers.size() == 1)
                    hints.insert(identity, RouteHint::tshape);
                else if (layering.layerOf(layering.nodeIndex(edge.to)) != nearest)
                    hints.insert(identity, RouteHint::sideRoute);
            }
        }
    }
    QList<LayerBand> bands(layerCount);
    for (int k = 0; k < layerCount; ++k) {
        const RouteBox& first = boxes[layers[k].front()];
        bands[k] =
            horizontal ? LayerBand{first.top(), first.bottom()} : LayerBand{first.left(), first.right()};
        for (const int node : layers[k]) {
            const RouteBox& box = boxes[node];
            bands[k].low = qMin(bands[k].low, horizontal ? box.top() : box.left());
            bands[k].high = qMax(bands[k].high, horizontal ? box.bottom() : box.right());
        }
    }
    const FlowchartRouter router(horizontal, bands);
    // Back edges keep their channels apart: one that would run along an earlier one moves out.
    struct Channel {
        double at;
        double from;
        double to;
    };
    QList<Channel> channels;
    auto channelOf = [horizontal](const EdgeRoute& route) {
        // The leg beside the layers: the middle one of the route.
        const qsizetype n = route.points.size();
        const QPointF a = route.points[n / 2 - 1];
        const QPointF b = route.points[n / 2];
        return horizontal ? Channel{a.y(), qMin(a.x(), b.x()), qMax(a.x(), b.x())}
                          : Channel{a.x(), qMin(a.y(), b.y()), qMax(a.y(), b.y())};
    };
    auto routeBack = [&](const RouteBox& s, const RouteBox& t) {
        EdgeRoute route;
        for (int attempt = 0; attempt <= channels.size(); ++attempt) {
            route = router.back(s, t, attempt * kChannelSpacing);
            const Channel mine = channelOf(route);
            const bool taken = std::any_of(channels.cbegin(), channels.cend(), [&](const Channel& other) {
                return qAbs(other.at - mine.at) < kChannelSpacing / 2 && other.from < mine.to &&
                       mine.from < other.to;
            });
            if (!taken)
                break;
        }
        channels.append(channelOf(route));
        return route;
    };
    // Self-loops stay beside their nodes; back edges keep clear of them too.
    for (const FlowEdge& edge : model.edges) {
        const int node = layering.nodeIndex(edge.from);
        if (node >= 0 && edge.from == edge.to)
            channels.append(channelOf(router.selfLoop(boxes[node], QSizeF())));
    }
    result.edges.reserve(model.edges.size());
    for (qsizetype e = 0; e < model.edges.size(); ++e) {
        const FlowEdge& edge = model.edges[e];
        LayoutEdge laid;
        laid.from = edge.from;
        laid.to = edge.to;
        laid.label = edge.label;
        laid.style = edge.style;
        laid.hasArrow = edge.hasArrow;
        laid.labelEmphases = edge.labelEmphases;
        laid.endMarker = edge.endMarker;
        laid.startMarker = edge.startMarker;
        const int from = layering.nodeIndex(edge.from);
        const int to = layering.nodeIndex(edge.to);
        if (from >= 0 && to >= 0) {
            EdgeRoute route;
            if (from == to)
                route = router.selfLoop(boxes[from], labelSizes[e]);
            else if (layering.isBackEdge(edge.from, edge.to))
                route = routeBack(boxes[from], boxes[to]);
            else {
                const RouteHint hint =
                    hints.value(FlowchartLayering::edgeIdentity(edge.from, edge.to), RouteHint::none);
                route = router.forward(boxes[from], boxes[to], hint);
                // An edge over several layers that would run through a node of a layer it passes
                // goes round the side instead.
                if (hint != RouteHint::sideRoute && qAbs(boxes[to].layer - boxes[from].layer) > 1 &&
                    crossesNode(route.points, boxes, from, to))
                    route = router.forward(boxes[from], boxes[to], RouteHint::sideRoute);
            }
            laid.points = route.points;
            if (edge.label)
                laid.labelPosition = route.labelPosition;
        }
        result.edges.append(std::move(laid));
    }

    // Bottom-top and right-left drawings are the mirror images of top-down and left-right ones.
    if (model.direction == FlowDirection::bottomTop || model.direction == FlowDirection::rightLeft) {
        const bool flipY = model.direction == FlowDirection::bottomTop;
        double largest = flipY ? boxes[0].y : boxes[0].x;
        for (const RouteBox& box : std::as_const(boxes))
            largest = qMax(largest, flipY ? box.y : box.x);
        const double axis = largest + kMargin;
        auto flip = [&](QPointF p) {
            return flipY ? QPointF(p.x(), axis - p.y()) : QPointF(axis - p.x(), p.y());
        };
        for (RouteBox& box : boxes) {
            const QPointF centre = flip({box.x, box.y});
            box.x = centre.x();
            box.y = centre.y();
        }
        for (qsizetype e = 0; e < result.edges.size(); ++e) {
            LayoutEdge& laid = result.edges[e];
            for (QPointF& point : laid.points)
                point = flip(point);
            if (laid.labelPosition) {
                // Mirror the label's box, not its anchor, so that it keeps its place by the line.
                const QRectF box = flowchart_geometry::edgeLabelRect(*laid.labelPosition, labelSizes[e]);
                const QPointF centre = flip(box.center());
                laid.labelPosition =
                    QPointF(centre.x(), centre.y() - box.height() / 2 + flowchart_geometry::kLabelRise);
            }
        }
    }

    QList<QRectF> nodeRects(count);
    for (int i = 0; i < count; ++i)
        nodeRects[i] = QRectF(boxes[i].left(), boxes[i].top(), boxes[i].width, boxes[i].height);

    // 8. (computed here, shifted with the rest below) Subgraph frames around their member nodes,
    // with room for the title on top.
    QList<QRectF> frames;
    QList<QRectF> obstacles = nodeRects;
    QHash<QString, QList<qsizetype>> childrenOf;
    for (const FlowSubgraph& subgraph : model.subgraphs) {
        if (!subgraph.parentId.isEmpty())
            childrenOf[subgraph.parentId].append(frames.size());
        QRectF frame;
        for (const QString& id : subgraph.nodeIds) {
            const int i = layering.nodeIndex(id);
            if (i >= 0)
                frame = frame.isNull() ? nodeRects[i] : frame.united(nodeRects[i]);
        }
        // A nested subgraph is closed before the one around it: its frame is already known and
        // lies inside this one.
        if (!subgraph.id.isEmpty()) {
            for (const qsizetype inner : childrenOf.value(subgraph.id)) {
                if (inner < frames.size() && !frames[inner].isNull())
                    frame = frame.isNull() ? frames[inner] : frame.united(frames[inner]);
            }
        }
        if (!frame.isNull()) {
            frame.adjust(-kFramePad, -kFramePad - kFrameTitle, kFramePad, kFramePad);
            if (!subgraph.title.isEmpty())
                obstacles.append(frameTitleRect(frame, subgraph.title, theme));
        }
        frames.append(frame);
    }

    // Links to or from a whole subgraph run between its frame and the other end.
    auto routeBoxOf = [&](const QString& id) -> std::optional<RouteBox> {
        if (const int node = layering.nodeIndex(id); node >= 0)
            return boxes[node];
        const qsizetype index = model.subgraphIndex(id);
        if (index < 0 || frames[index].isNull())
            return std::nullopt;
        const QRectF& frame = frames[index];
        RouteBox box;
        box.x = frame.center().x();
        box.y = frame.center().y();
        box.width = frame.width();
        box.height = frame.height();
        return box;
    };
    for (qsizetype e = 0; e < model.edges.size(); ++e) {
        const FlowEdge& edge = model.edges[e];
        LayoutEdge& laid = result.edges[e];
        if (!laid.points.isEmpty() ||
            (layering.nodeIndex(edge.from) >= 0 && layering.nodeIndex(edge.to) >= 0))
            continue;
        const std::optional<RouteBox> s = routeBoxOf(edge.from);
        const std::optional<RouteBox> t = routeBoxOf(edge.to);
        if (!s || !t)
            continue;
        const QRectF sRect(s->left(), s->top(), s->width, s->height);
        const QRectF tRect(t->left(), t->top(), t->width, t->height);
        if (sRect.intersects(tRect))
            continue; // one inside the other: no line to draw between them
        // Side by side along the flow (a tall frame beside a node): straight across between the
        // facing sides, in the middle of what they share.
        const bool vertical =
            model.direction == FlowDirection::topDown || model.direction == FlowDirection::bottomTop;
        const double low = vertical ? qMax(sRect.top(), tRect.top()) : qMax(sRect.left(), tRect.left());
        const double high =
            vertical ? qMin(sRect.bottom(), tRect.bottom()) : qMin(sRect.right(), tRect.right());
        if (high - low > 4) {
            const double at = (low + high) / 2;
            if (vertical) {
                const bool rightwards = tRect.center().x() > sRect.center().x();
                laid.points = {{rightwards ? sRect.right() : sRect.left(), at},
                               {rightwards ? tRect.left() : tRect.right(), at}};
            } else {
                const bool downwards = tRect.center().y() > sRect.center().y();
                laid.points = {{at, downwards ? sRect.bottom() : sRect.top()},
                               {at, downwards ? tRect.top() : tRect.bottom()}};
            }
            if (edge.label)
                laid.labelPosition = laid.points[0] + 0.33 * (laid.points[1] - laid.points[0]);
            continue;
        }
        const EdgeRoute route = router.forward(*s, *t, RouteHint::none);
        laid.points = route.points;
        if (edge.label)
            laid.labelPosition = route.labelPosition;
    }

    // Labels that would cover a node or a frame's title slide along their edge to a free place.
    placeEdgeLabels(result.edges, labelSizes, obstacles);

    // 7. Normalise: a margin of 40 around nodes, edges and labels.
    double minX = nodeRects[0].left(), minY = nodeRects[0].top();
    double maxX = nodeRects[0].right(), maxY = nodeRects[0].bottom();
    auto include = [&](double left, double top, double right, double bottom) {
        minX = qMin(minX, left);
        minY = qMin(minY, top);
        maxX = qMax(maxX, right);
        maxY = qMax(maxY, bottom);
    };
    for (const QRectF& rect : std::as_const(nodeRects))
        include(rect.left(), rect.top(), rect.right(), rect.bottom());
    for (const QRectF& rect : std::as_const(frames)) {
        if (!rect.isNull())
            include(rect.left(), rect.top(), rect.right(), rect.bottom());
    }
    for (qsizetype e = 0; e < result.edges.size(); ++e) {
        const LayoutEdge& laid = result.edges[e];
        for (const QPointF& point : laid.points)
            include(point.x(), point.y(), point.x(), point.y());
        if (laid.labelPosition) {
            const QRectF box = flowchart_geometry::edgeLabelRect(*laid.labelPosition, labelSizes[e]);
            include(box.left(), box.top(), box.right(), box.bottom());
        }
    }
    QPointF shift(kMargin - minX, kMargin - minY);
    if (qAbs(shift.x()) <= 0.5 && qAbs(shift.y()) <= 0.5)
        shift = QPointF(0, 0);
    for (RouteBox& box : boxes) {
        box.x += shift.x();
        box.y += shift.y();
    }
    for (LayoutEdge& laid : result.edges) {
        for (QPointF& point : laid.points)
            point += shift;
        if (laid.labelPosition)
            laid.labelPosition = *laid.labelPosition + shift;
    }
    result.width = maxX + shift.x() + kMargin;
    result.height = maxY + shift.y() + kMargin;

    for (const QList<int>& layer : layers) {
        for (const int i : layer) {
            const FlowNode& node = model.nodes.at(i);
            result.nodes.append(LayoutNode{node.id, node.label, node.shape, boxes[i].x, boxes[i].y,
                                           boxes[i].width, boxes[i].height, node.labelEmphases});
        }
    }

    for (qsizetype i = 0; i < model.subgraphs.size(); ++i) {
        const QRectF frame = frames[i].isNull() ? QRectF() : frames[i].translated(shift);
        result.subgraphs.append(LayoutSubgraph{model.subgraphs[i].title, frame});
    }
    return result;
}

} // namespace quenda::diagrams
