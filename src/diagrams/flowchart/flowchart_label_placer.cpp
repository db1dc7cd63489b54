#include "diagrams/flowchart/flowchart_label_placer.h"

#include "diagrams/flowchart/flowchart_geometry.h"

#include <QLineF>
#include <limits>

namespace quenda::diagrams {

namespace {

constexpr double kClearance = 2; // free space kept between a moved label and any node
constexpr double kStep = 4;      // spacing of the places tried along the edge
constexpr int kMaxPlaces = 2000; // bound on the places tried per edge

// True when `box` overlaps one of the first `count` rectangles (all of them when count < 0).
bool coversAny(const QRectF& box, const QList<QRectF>& rects, qsizetype count = -1) {
    const qsizetype end = count < 0 ? rects.size() : qMin(count, rects.size());
    for (qsizetype i = 0; i < end; ++i) {
        if (box.intersects(rects[i]))
            return true;
    }
    return false;
}

QList<QPointF> placesAlong(const QList<QPointF>& points) {
    double length = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        length += QLineF(points[i - 1], points[i]).length();
    const double step = qMax(kStep, length / kMaxPlaces);
    QList<QPointF> places;
    places.append(points.front());
    double carried = 0; // distance walked since the last place
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QLineF segment(points[i - 1], points[i]);
        const double segmentLength = segment.length();
        double at = step - carried;
        while (at <= segmentLength) {
            places.append(segment.pointAt(at / segmentLength));
            at += step;
        }
        carried = segmentLength - (at - step);
        places.append(points[i]);
    }
    return places;
}

} // namespace

void placeEdgeLabels(QList<LayoutEdge>& edges, const QList<QSizeF>& labelSizes,
                     const QList<QRectF>& nodeRects) {
    using flowchart_geometry::edgeLabelRect;
    QList<QRectF> labelBoxes(edges.size());
    for (qsizetype e = 0; e < edges.size(); ++e) {
        if (edges[e].labelPosition)
            labelBoxes[e] = edgeLabelRect(*edges[e].labelPosition, labelSizes[e]);
    }
    for (qsizetype e = 0; e < edges.size(); ++e) {
        LayoutEdge& edge = edges[e];
        if (!edge.labelPosition || edge.points.size() < 2)
            continue;
        // Earlier labels keep their places; this one moves when it covers a node or one of them.
        if (!coversAny(labelBoxes[e], nodeRects) && !coversAny(labelBoxes[e], labelBoxes, e))
            continue;
        const QPointF original = *edge.labelPosition;
        std::optional<QPointF> best;
        bool bestOverlapsLabel = true;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const QPointF& place : placesAlong(edge.points)) {
            const QRectF box = edgeLabelRect(place, labelSizes[e]);
            if (coversAny(box.adjusted(-kClearance, -kClearance, kClearance, kClearance), nodeRects))
                continue;
            const bool overlapsLabel = coversAny(box, labelBoxes, e);
            const double distance = QLineF(original, place).length();
            if ((!overlapsLabel && bestOverlapsLabel) ||
                (overlapsLabel == bestOverlapsLabel && distance < bestDistance)) {
                best = place;
                bestOverlapsLabel = overlapsLabel;
                bestDistance = distance;
            }
        }
        // A label that covers only other labels moves only to a place clear of all of them.
        if (best && bestOverlapsLabel && !coversAny(labelBoxes[e], nodeRects))
            best.reset();
        if (best) {
            edge.labelPosition = *best;
            labelBoxes[e] = edgeLabelRect(*best, labelSizes[e]);
        }
    }
}

} // namespace quenda::diagrams
