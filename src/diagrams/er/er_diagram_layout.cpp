/*
 * Lays out an ER diagram. It sizes each entity box from its label and attribute texts, arranges
 * the boxes in rows with the shared layers helpers, routes every relationship, places its label,
 * and finally shifts everything so the drawing starts at the margin. Rows come from the
 * relationships' from→to successor lists; the undirected neighbour lists set the order within a
 * row. A relationship becomes a loop when an entity relates to itself, a detour around the right
 * of the layers in between when a straight line would cross another entity, and otherwise a
 * straight line between borders. Labels on straight lines avoid the entities and the labels placed
 * before them, so relationship order affects where labels go.
 */
#include "diagrams/er/er_diagram_layout.h"

#include <algorithm>

#include "diagrams/core/diagram_layers.h"
#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"

#include <QLineF>
#include <limits>

namespace quenda::diagrams {

// The direction is scaled by the smaller of the factors that reach a vertical or a horizontal
// side. For a 100×40 rect centred at the origin and toward (100, 10), tx = 0.5 and ty = 2, giving
// (50, 5) on the right side. A target at the centre returns the centre.
QPointF ErDiagramLayout::borderPoint(const QRectF& rect, QPointF toward) {
    const QPointF c = rect.center();
    const QPointF d = toward - c;
    if (qFuzzyIsNull(d.x()) && qFuzzyIsNull(d.y()))
        return c;
    const double inf = std::numeric_limits<double>::infinity();
    const double tx = qFuzzyIsNull(d.x()) ? inf : (rect.width() / 2) / qAbs(d.x());
    const double ty = qFuzzyIsNull(d.y()) ? inf : (rect.height() / 2) / qAbs(d.y());
    return c + qMin(tx, ty) * d;
}

ErDiagramLayoutModel ErDiagramLayout::layout(const ErDiagramModel& model, const DiagramConstraints&,
                                             const MermaidDiagramTheme& theme) const {
    ErDiagramLayoutModel out;
    const int count = int(model.entities.size());
    // With no entities, the model is returned without computing any bounds or size.
    if (count == 0)
        return out;

    QList<LayoutErEntity> nodes;
    QList<QSizeF> sizes;
    for (const ErEntity& e : model.entities) {
        LayoutErEntity n{e.name, e.label, e.attributes, 0, 0, 0, 0, kHeader, 0};
        // Three attributes give a body of 20·3 + 12 = 72 and a total height of 104.
        n.bodyHeight = kRow * e.attributes.size() + kBodyPad;
        n.height = kHeader + n.bodyHeight;
        // Width is the largest of 140, the label set at weight 600 plus 32, and each attribute's
        // text plus 32.
        double width =
            qMax(kMinWidth, measureTextLine(e.label, theme.nodeTextStyle.withWeight(600)).width() + 32);
        for (const ErAttribute& a : e.attributes)
            width = qMax(width, measureTextLine(erAttributeText(a), theme.labelTextStyle).width() + 32);
        n.width = width;
        nodes.append(n);
        sizes.append(QSizeF(n.width, n.height));
    }

    QList<QList<int>> successors(count);
    QList<QList<int>> neighbours(count);
    // Self-relations and unknown names are skipped, and duplicates are ignored. successors is
    // directed for layering; neighbours is undirected for ordering.
    for (const ErRelationship& r : model.relationships) {
        const int a = model.indexOf(r.from);
        const int b = model.indexOf(r.to);
        if (a < 0 || b < 0 || a == b)
            continue;
        if (!successors[a].contains(b))
            successors[a].append(b);
        if (!neighbours[a].contains(b))
            neighbours[a].append(b);
        if (!neighbours[b].contains(a))
            neighbours[b].append(a);
    }
    QList<QList<int>> rows = layers::byHeight(count, successors);
    layers::orderByBarycentre(&rows, neighbours);
    const QList<QPointF> centres = layers::placeRows(rows, sizes, kLayerGap, kNodeGap);
    for (int i = 0; i < count; ++i) {
        nodes[i].x = centres[i].x();
        nodes[i].y = centres[i].y();
    }
    // The layer index and vertical extent of each row, which the detour route needs.
    QList<int> layerOf(count, 0);
    QList<double> layerTop(rows.size(), 0), layerBottom(rows.size(), 0);
    for (qsizetype l = 0; l < rows.size(); ++l) {
        bool first = true;
        for (const int n : rows[l]) {
            layerOf[n] = int(l);
            const QRectF r = nodes[n].rect();
            layerTop[l] = first ? r.top() : qMin(layerTop[l], r.top());
            layerBottom[l] = first ? r.bottom() : qMax(layerBottom[l], r.bottom());
            first = false;
        }
    }
    // Whether the straight line from `p` to `q` passes through an entity other than `a` and `b`.
    auto crossesOther = [&](QPointF p, QPointF q, int a, int b) {
        const QLineF line(p, q);
        for (int n = 0; n < count; ++n) {
            if (n == a || n == b)
                continue;
            const QRectF r = nodes[n].rect();
            // A midpoint inside the box catches a segment that lies wholly within it, which the
            // side intersections would miss.
            if (r.contains(line.pointAt(0.5)))
                return true;
            const QLineF sides[] = {{r.topLeft(), r.topRight()},
                                    {r.topRight(), r.bottomRight()},
                                    {r.bottomRight(), r.bottomLeft()},
                                    {r.bottomLeft(), r.topLeft()}};
            for (const QLineF& side : sides) {
                if (line.intersects(side, nullptr) == QLineF::BoundedIntersection)
                    return true;
            }
        }
        return false;
    };

    auto labelBox = [&](QPointF anchor, const QString& label) {
        return paint::labelBoxRect(anchor, measureTextLine(label, theme.labelTextStyle));
    };
    QList<QRectF> placedLabels;
    // Checks against every entity and every label placed so far.
    auto coversEntity = [&](const QRectF& box) {
        for (const LayoutErEntity& n : std::as_const(nodes)) {
            if (box.intersects(n.rect()))
                return true;
        }
        for (const QRectF& placed : std::as_const(placedLabels)) {
            if (box.intersects(placed))
                return true;
        }
        return false;
    };
    for (const ErRelationship& r : model.relationships) {
        const int a = model.indexOf(r.from);
        const int b = model.indexOf(r.to);
        // Relationships naming an unknown entity produce no edge. Self-relations do produce one
        // here, as a loop.
        if (a < 0 || b < 0)
            continue;
        LayoutErEdge edge{r.from, r.to, r.fromCardinality, r.toCardinality, r.lineStyle, r.label, {}, {}};
        const QRectF fr = nodes[a].rect();
        const QRectF tr = nodes[b].rect();
        if (a == b) {
            // An entity related to itself: a loop on its right side.
            const double right = fr.right();
            const double y = fr.center().y();
            // The loop is at most 32 tall (a quarter of the entity's height when that is less) and
            // reaches 36 to the right. Its label is centred beyond the loop.
            const double h = qMin(16.0, fr.height() / 4);
            edge.points = {{right, y - h}, {right + 36, y - h}, {right + 36, y + h}, {right, y + h}};
            if (r.label) {
                const double w = measureTextLine(*r.label, theme.labelTextStyle).width();
                edge.labelPosition = QPointF(right + 44 + w / 2 + paint::kLabelPadX, y + 4);
            }
        } else if (const QPointF start = borderPoint(fr, tr.center()), end = borderPoint(tr, fr.center());
                   qAbs(layerOf[a] - layerOf[b]) > 1 && crossesOther(start, end, a, b)) {
            // A straight line would cross an entity of a layer in between: out of the upper
            // entity's bottom, round the right of the layers in between, into the lower one's top.
            const bool fromAbove = layerOf[a] < layerOf[b];
            const int low = qMin(layerOf[a], layerOf[b]);
            const int high = qMax(layerOf[a], layerOf[b]);
            const QRectF upper = fromAbove ? fr : tr;
            const QRectF lower = fromAbove ? tr : fr;
            // The lane x is the rightmost edge of both ends and of every entity in the layers
            // between, plus 24. The horizontal runs sit 16 below the upper layer's bottom and 16
            // above the lower layer's top. Points are built from upper to lower and reversed when
            // a is below, so they always run from the relationship's from to its to.
            double c = qMax(upper.right(), lower.right());
            for (int l = low + 1; l < high; ++l) {
                for (const int n : rows[l])
                    c = qMax(c, nodes[n].rect().right());
            }
            c += 24;
            const double laneA = layerBottom[low] + 16;
            const double laneB = layerTop[high] - 16;
            const double ux = upper.center().x();
            const double lx = lower.center().x();
            edge.points = {{ux, upper.bottom()}, {ux, laneA}, {c, laneA},
                           {c, laneB},           {lx, laneB}, {lx, lower.top()}};
            if (!fromAbove)
                std::reverse(edge.points.begin(), edge.points.end());
            if (r.label) {
                const double w = measureTextLine(*r.label, theme.labelTextStyle).width();
                // The label sits right of the vertical run, halfway between the two lanes.
                edge.labelPosition = QPointF(c + 8 + w / 2 + paint::kLabelPadX, (laneA + laneB) / 2);
                placedLabels.append(labelBox(*edge.labelPosition, *r.label));
            }
        } else {
            edge.points = {start, end};
            if (r.label) {
                // The midpoint, or the nearest place along the line where the label covers no
                // entity and no other label.
                const QLineF line(start, end);
                QPointF chosen = line.pointAt(0.5);
                // Candidates move outward from the midpoint in alternating steps. If every
                // candidate covers something, the midpoint is kept.
                for (const double t : {0.5, 0.4, 0.6, 0.3, 0.7, 0.2, 0.8}) {
                    const QPointF p = line.pointAt(t);
                    if (!coversEntity(labelBox(p, *r.label))) {
                        chosen = p;
                        break;
                    }
                }
                edge.labelPosition = chosen;
                placedLabels.append(labelBox(chosen, *r.label));
            }
        }
        out.edges.append(edge);
    }

    QRectF bounds;
    // The first rect starts the bounds. Points get a tiny size so that united does not ignore them
    // as null rects.
    auto unite = [&bounds](const QRectF& r) { bounds = bounds.isNull() ? r : bounds.united(r); };
    for (const LayoutErEntity& n : std::as_const(nodes))
        unite(n.rect());
    for (const LayoutErEdge& e : std::as_const(out.edges)) {
        for (const QPointF& p : e.points)
            unite(QRectF(p, QSizeF(0.01, 0.01)));
        if (e.labelPosition)
            unite(labelBox(*e.labelPosition, *e.label));
    }
    // Moves the top-left of the bounds to kMargin, ignoring shifts of half a pixel or less. Width
    // and height then add kMargin on the far sides as well.
    QPointF shift(kMargin - bounds.left(), kMargin - bounds.top());
    if (qAbs(shift.x()) <= 0.5 && qAbs(shift.y()) <= 0.5)
        shift = QPointF();
    for (LayoutErEntity& n : nodes) {
        n.x += shift.x();
        n.y += shift.y();
    }
    for (LayoutErEdge& e : out.edges) {
        for (QPointF& p : e.points)
            p += shift;
        if (e.labelPosition)
            e.labelPosition = *e.labelPosition + shift;
    }
    out.width = bounds.right() + shift.x() + kMargin;
    out.height = bounds.bottom() + shift.y() + kMargin;
    // Entities are output in row order rather than model order. Edges refer to entities by name,
    // not by index.
    for (const QList<int>& row : std::as_const(rows)) {
        for (const int i : row)
            out.entities.append(nodes[i]);
    }
    return out;
}

} // namespace quenda::diagrams
