/*
 * Lays out a class diagram in layers. Each class is measured into a header and two member
 * compartments, and relations decide which class sits above which. The layers helpers then turn
 * these into rows, order the rows and place their centres. Relation ends that share one side of a
 * class get horizontal port offsets, and each relation is routed as a polyline according to how
 * its two classes sit. Everything is shifted to the margin, notes are placed around their classes
 * without overlapping, and the total size is computed; nodes are returned in row order, not model
 * order.
 */
#include "diagrams/class_diagram/class_diagram_layout.h"

#include "diagrams/core/diagram_layers.h"
#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"

#include <QHash>
#include <algorithm>

namespace quenda::diagrams {

namespace {

// The class drawn above the other: the one a triangle or diamond marks, else the left one.
bool fromIsUpper(const ClassRelation& r) {
    // For example, an inheritance whose marker is at `from` puts `from` above; relations of any
    // other type keep `from` above.
    switch (r.type) {
    case RelationType::inheritance:
    case RelationType::realization:
    case RelationType::composition:
    case RelationType::aggregation:
        return r.markerAtFrom;
    default:
        return true;
    }
}

QString titleText(const ClassEntity& c) {
    // For example, the label "List" with generic "T" gives the title "List<T>".
    return c.generic ? c.label + u'<' + *c.generic + u'>' : c.label;
}

} // namespace

QRectF ClassDiagramLayout::labelRect(QPointF anchor, const QString& label, const MermaidDiagramTheme& theme) {
    // Used both for the bounds and for the final size, so label boxes count in both.
    return paint::labelBoxRect(anchor, measureTextLine(label, theme.labelTextStyle));
}

ClassDiagramLayoutModel ClassDiagramLayout::layout(const ClassDiagramModel& model, const DiagramConstraints&,
                                                   const MermaidDiagramTheme& theme) const {
    ClassDiagramLayoutModel out;
    const int count = int(model.classes.size());
    // An empty diagram returns the default model without further work.
    if (count == 0)
        return out;

    // 1-2. Measure.
    QList<LayoutClassNode> nodes;
    QList<QSizeF> sizes;
    for (const ClassEntity& c : model.classes) {
        LayoutClassNode node;
        node.id = c.id;
        node.label = c.label;
        node.kind = c.kind;
        node.stereotype = c.stereotype;
        node.generic = c.generic;
        node.fields = c.fields();
        node.methods = c.methods();
        // Only a plain class kind with no stereotype gets the short header; any other kind, or a
        // stereotype, reserves the taller one.
        node.headerHeight =
            c.kind == ClassEntityKind::classKind && c.stereotype.isEmpty() ? kHeaderPlain : kHeaderStereotype;
        // An empty compartment is still kCompartmentPad tall.
        node.fieldsHeight = kMemberLine * node.fields.size() + kCompartmentPad;
        node.methodsHeight = kMemberLine * node.methods.size() + kCompartmentPad;
        // The width is the widest of the bold title and every member line, each plus kTextPad, and
        // never less than kMinWidth.
        double width = qMax(
            kMinWidth, measureTextLine(titleText(c), theme.nodeTextStyle.withWeight(600)).width() + kTextPad);
        for (const ClassMember& m : c.members)
            width =
                qMax(width, measureTextLine(classMemberDisplay(m), theme.labelTextStyle).width() + kTextPad);
        node.width = width;
        node.height = node.headerHeight + node.fieldsHeight + node.methodsHeight;
        nodes.append(node);
        sizes.append(QSizeF(node.width, node.height));
    }

    // 3-5. Layers, order, positions.
    QList<QList<int>> successors(count);
    QList<QList<int>> neighbours(count);
    for (const ClassRelation& r : model.relations) {
        const int a = model.classes.indexOf(r.from);
        const int b = model.classes.indexOf(r.to);
        // Relations naming a class not in the model are skipped here and in every later pass.
        if (a < 0 || b < 0)
            continue;
        if (a != b) {
            if (fromIsUpper(r))
                successors[a].append(b);
            else
                successors[b].append(a);
        }
        neighbours[a].append(b);
        neighbours[b].append(a);
    }
    QList<QList<int>> rows = layers::byHeight(count, successors);
    // Reordering is only attempted when there are two or more rows.
    if (rows.size() >= 2)
        layers::orderByBarycentre(&rows, neighbours);
    // The returned centres are indexed by class index, like `nodes`.
    const QList<QPointF> centres = layers::placeRows(rows, sizes, kLayerGap, kNodeGap);
    // These are the inverse of `rows`: a class's row and its position within that row.
    QList<int> layerOf(count, 0);
    QList<int> indexInLayer(count, 0);
    for (qsizetype l = 0; l < rows.size(); ++l) {
        for (qsizetype i = 0; i < rows[l].size(); ++i) {
            layerOf[rows[l][i]] = int(l);
            indexInLayer[rows[l][i]] = int(i);
        }
    }
    for (int i = 0; i < count; ++i) {
        nodes[i].x = centres[i].x();
        nodes[i].y = centres[i].y();
    }

    // Ports: the relations meeting one side (top or bottom) of a class share its middle when they
    // look alike (a tree of inheritance arrows under one triangle); different markers or several
    // labels are spread along the side, ordered by where their other ends stand.
    const qsizetype relationCount = model.relations.size();
    // Offsets are horizontal distances from a class's centre; they stay 0, the middle, unless a
    // side is spread below.
    QList<double> fromPort(relationCount, 0), toPort(relationCount, 0);
    {
        struct End {
            qsizetype relation;
            bool atFrom;
            double otherX;
            int key; // marker type and whether the marker is at this end
            bool labelled;
        };
        // For example, the bottom side of class 3 is key 7 and its top side is key 6.
        QHash<qint64, QList<End>> sides; // node * 2 + (bottom ? 1 : 0)
        for (qsizetype i = 0; i < relationCount; ++i) {
            const ClassRelation& r = model.relations[i];
            const int a = model.classes.indexOf(r.from);
            const int b = model.classes.indexOf(r.to);
            // Only relations between different layers get ports; self and same-layer relations
            // attach elsewhere.
            if (a < 0 || b < 0 || a == b || layerOf[a] == layerOf[b])
                continue;
            const bool marked = r.type != RelationType::link && r.type != RelationType::dashedLink;
            const bool aAbove = layerOf[a] < layerOf[b];
            // The upper class's end sits on its bottom side and the lower class's end on its top
            // side. Two inheritance arrows into the same parent both carry the marker at that end,
            // so their keys match.
            sides[qint64(a) * 2 + (aAbove ? 1 : 0)].append(End{
                i, true, nodes[b].x, int(r.type) * 2 + (marked && r.markerAtFrom ? 1 : 0), bool(r.label)});
            sides[qint64(b) * 2 + (aAbove ? 0 : 1)].append(End{
                i, false, nodes[a].x, int(r.type) * 2 + (marked && !r.markerAtFrom ? 1 : 0), bool(r.label)});
        }
        for (auto it = sides.begin(); it != sides.end(); ++it) {
            QList<End>& ends = it.value();
            if (ends.size() < 2)
                continue;
            int labelled = 0;
            bool alike = true;
            for (const End& e : ends) {
                labelled += e.labelled ? 1 : 0;
                alike = alike && e.key == ends.front().key;
            }
            // Ends that all look alike, with at most one label, keep the shared middle.
            if (alike && labelled < 2)
                continue;
            std::stable_sort(ends.begin(), ends.end(),
                             [](const End& x, const End& y) { return x.otherX < y.otherX; });
            const double width = nodes[int(it.key() / 2)].width;
            // Step example: a 200-wide class with 3 ends gives (200-24)/2 = 88, capped at 40, so
            // the offsets are -40, 0 and 40. A 60-wide class gives 18, so the offsets are -18, 0
            // and 18.
            const double step = qMin(40.0, (width - 24) / double(ends.size() - 1));
            for (qsizetype k = 0; k < ends.size(); ++k) {
                const double offset = (double(k) - double(ends.size() - 1) / 2) * step;
                (ends[k].atFrom ? fromPort : toPort)[ends[k].relation] = offset;
            }
        }
    }
    // The gap under each layer and above it, where the long relations turn.
    QList<double> layerTop(rows.size(), 0), layerBottom(rows.size(), 0);
    // These extents of each row are where the lanes of the long relations run.
    for (qsizetype l = 0; l < rows.size(); ++l) {
        bool first = true;
        for (const int n : rows[l]) {
            const double top = nodes[n].y - nodes[n].height / 2;
            const double bottom = nodes[n].y + nodes[n].height / 2;
            layerTop[l] = first ? top : qMin(layerTop[l], top);
            layerBottom[l] = first ? bottom : qMax(layerBottom[l], bottom);
            first = false;
        }
    }

    // 6. Edges.
    for (qsizetype ri = 0; ri < relationCount; ++ri) {
        const ClassRelation& r = model.relations[ri];
        const int a = model.classes.indexOf(r.from);
        const int b = model.classes.indexOf(r.to);
        if (a < 0 || b < 0)
            continue;
        const LayoutClassNode& f = nodes[a];
        const LayoutClassNode& t = nodes[b];
        LayoutClassEdge edge{r.from,          r.to,           r.type, r.label, r.fromCardinality,
                             r.toCardinality, r.markerAtFrom, {},     {}};
        edge.markerAtBoth = r.markerAtBoth;
        const QSizeF labelSize = r.label ? measureTextLine(*r.label, theme.labelTextStyle) : QSizeF();
        QPointF label;
        if (a == b) {
            // A relation of a class to itself: a loop on its right.
            const double right = f.x + f.width / 2;
            // The loop sticks out 24 to the right and leaves and re-enters 12 above and 12 below
            // the centre.
            edge.points = {
                {right, f.y - 12}, {right + 24, f.y - 12}, {right + 24, f.y + 12}, {right, f.y + 12}};
            label = QPointF(right + 32 + labelSize.width() / 2 + paint::kLabelPadX, f.y);
        } else if (qAbs(layerOf[a] - layerOf[b]) > 1) {
            // Out of the upper class's bottom into the gap below its layer, around the right of
            // every class of the layers in between, and down the gap above the lower class's layer
            // into its top: never across another class.
            const bool fromAbove = layerOf[a] < layerOf[b];
            const int low = qMin(layerOf[a], layerOf[b]);
            const int high = qMax(layerOf[a], layerOf[b]);
            // The vertical run goes 24 right of the rightmost edge among both classes and every
            // class in the layers between them.
            double c = qMax(f.x + f.width / 2, t.x + t.width / 2);
            for (int l = low + 1; l < high; ++l) {
                for (const int n : rows[l])
                    c = qMax(c, nodes[n].x + nodes[n].width / 2);
            }
            const LayoutClassNode& upper = fromAbove ? f : t;
            const LayoutClassNode& lower = fromAbove ? t : f;
            const double upperX = upper.x + (fromAbove ? fromPort[ri] : toPort[ri]);
            const double lowerX = lower.x + (fromAbove ? toPort[ri] : fromPort[ri]);
            // The horizontal lanes run 20 below the upper layer's lowest bottom and 20 above the
            // lower layer's highest top.
            const double laneA = layerBottom[low] + 20;
            const double laneB = layerTop[high] - 20;
            edge.points = {{upperX, upper.y + upper.height / 2},
                           {upperX, laneA},
                           {c + 24, laneA},
                           {c + 24, laneB},
                           {lowerX, laneB},
                           {lowerX, lower.y - lower.height / 2}};
            // Points are built from the top down, so they are reversed to always run from `from`
            // to `to`.
            if (!fromAbove)
                std::reverse(edge.points.begin(), edge.points.end());
            label = QPointF(c + 32 + labelSize.width() / 2 + paint::kLabelPadX, (laneA + laneB) / 2);
        } else if (layerOf[a] == layerOf[b]) {
            const bool fromLeft = f.x < t.x;
            // Neighbours in a row are joined by a straight line between their facing sides, with
            // the label 4 above it.
            if (qAbs(indexInLayer[a] - indexInLayer[b]) == 1) {
                const QPointF start(f.x + (fromLeft ? f.width : -f.width) / 2, f.y);
                const QPointF end(t.x + (fromLeft ? -t.width : t.width) / 2, t.y);
                edge.points = {start, end};
                label = QPointF((start.x() + end.x()) / 2, f.y - 4);
            } else {
                // Under the row, clear of the classes between them.
                double bottom = 0;
                for (const int n : rows[layerOf[a]])
                    bottom = qMax(bottom, nodes[n].y + nodes[n].height / 2);
                // The lane runs 20 below the lowest class in the row; both ends leave from the
                // classes' bottom centres.
                const double lane = bottom + 20;
                edge.points = {
                    {f.x, f.y + f.height / 2}, {f.x, lane}, {t.x, lane}, {t.x, t.y + t.height / 2}};
                label = QPointF((f.x + t.x) / 2, lane + 14);
            }
        } else {
            // The remaining case is adjacent layers, joined from the upper class's bottom to the
            // lower class's top at their port positions.
            const bool fromAbove = f.y < t.y;
            const double fx = f.x + fromPort[ri];
            const double tx = t.x + toPort[ri];
            const QPointF start(fx, fromAbove ? f.y + f.height / 2 : f.y - f.height / 2);
            const QPointF end(tx, fromAbove ? t.y - t.height / 2 : t.y + t.height / 2);
            const double m = (start.y() + end.y()) / 2;
            // Ports more than 5 apart get an elbow at mid height; closer ones give a single
            // vertical line at the start's x.
            if (qAbs(fx - tx) > 5) {
                edge.points = {start, {fx, m}, {tx, m}, end};
                // Beside the upper class's run, on the side away from the other relations that
                // share the class's side when this one leaves from its left part.
                const QPointF upper = fromAbove ? start : end;
                const double upperPort = fromAbove ? fromPort[ri] : toPort[ri];
                // Cardinalities sit right of the ends: the label goes left of the line then.
                const bool counted = r.fromCardinality || r.toCardinality;
                // For example, a relation with a cardinality, or one leaving from a left port,
                // gets side -1, which puts the label left of the run.
                const double side = counted || upperPort < 0 ? -1 : 1;
                label = QPointF(upper.x() + side * (12 + labelSize.width() / 2), (upper.y() + m) / 2);
            } else {
                edge.points = {start, QPointF(start.x(), end.y())};
                // Across the line, or left of it when cardinalities sit right of its ends.
                label = r.fromCardinality || r.toCardinality
                            ? QPointF(start.x() - 12 - labelSize.width() / 2, m)
                            : QPointF(start.x(), m);
            }
        }
        // Unlabelled edges keep an empty label position.
        if (r.label)
            edge.labelPosition = label;
        out.edges.append(edge);
    }

    // 7. Normalise.
    QRectF bounds;
    for (const LayoutClassNode& n : nodes)
        bounds = bounds.isNull() ? n.rect() : bounds.united(n.rect());
    for (const LayoutClassEdge& e : std::as_const(out.edges)) {
        for (const QPointF& p : e.points)
            bounds = bounds.united(QRectF(p, QSizeF(0.01, 0.01)));
        if (e.labelPosition)
            bounds = bounds.united(labelRect(*e.labelPosition, *e.label, theme));
    }
    // Moves the drawing's top-left to kMargin; a shift of at most half a unit on both axes is
    // dropped.
    QPointF shift(kMargin - bounds.left(), kMargin - bounds.top());
    if (qAbs(shift.x()) <= 0.5 && qAbs(shift.y()) <= 0.5)
        shift = QPointF();
    for (LayoutClassNode& n : nodes) {
        n.x += shift.x();
        n.y += shift.y();
    }
    for (LayoutClassEdge& e : out.edges) {
        for (QPointF& p : e.points)
            p += shift;
        if (e.labelPosition)
            e.labelPosition = *e.labelPosition + shift;
    }

    // 8. Notes: beside their class where there is room, else below or left of it; free notes in
    // a column on the left.
    double freeY = kMargin;
    for (const ClassNote& note : model.notes) {
        const double oneLine = measureTextLine(note.text, theme.labelTextStyle).width() + 16;
        // The note's width is its one-line width, clamped between 130 and 260.
        const double width = qMin(qMax(oneLine, 130.0), 260.0);
        const DiagramTextBlock text =
            DiagramTextBlock::wrapped(note.text, theme.labelTextStyle, width - 16, 4);
        const double height = text.size().height() + 16;
        const int owner = note.forClass ? model.classes.indexOf(*note.forClass) : -1;
        LayoutClassNote laid{note.text, 0, 0, width, height};
        // Notes without a class, or naming an unknown class, are stacked in a left column, 10
        // apart.
        if (owner < 0) {
            laid.x = kMargin;
            laid.y = freeY;
            freeY += height + 10;
        } else {
            const LayoutClassNode& c = nodes[owner];
            // A spot is blocked if it touches any class padded by 5, or any note placed earlier.
            auto blocked = [&](const QRectF& r) {
                for (int i = 0; i < count; ++i) {
                    if (r.intersects(nodes[i].rect().adjusted(-5, -5, 5, 5)))
                        return true;
                }
                for (const LayoutClassNote& placed : std::as_const(out.notes)) {
                    if (r.intersects(placed.rect()))
                        return true;
                }
                return false;
            };
            // The spots are tried in order: right of the class, below it, then left of it. If all
            // are blocked, the last spot is used anyway.
            const QList<QPointF> places = {
                {c.x + c.width / 2 + 20, c.y - height / 2},
                {c.x - width / 2, c.y + c.height / 2 + 10},
                {c.x - c.width / 2 - 20 - width, c.y - height / 2},
            };
            QPointF chosen = places.back();
            for (const QPointF& place : places) {
                if (!blocked(QRectF(place, QSizeF(width, height)))) {
                    chosen = place;
                    break;
                }
            }
            laid.x = chosen.x();
            laid.y = chosen.y();
        }
        out.notes.append(laid);
    }
    // Notes left or above the drawing move everything into it.
    double left = kMargin, top = kMargin;
    for (const LayoutClassNote& n : std::as_const(out.notes)) {
        left = qMin(left, n.x);
        top = qMin(top, n.y);
    }
    const QPointF noteShift(kMargin - left, kMargin - top);
    if (noteShift.x() > 0 || noteShift.y() > 0) {
        for (LayoutClassNode& n : nodes) {
            n.x += noteShift.x();
            n.y += noteShift.y();
        }
        for (LayoutClassEdge& e : out.edges) {
            for (QPointF& p : e.points)
                p += noteShift;
            if (e.labelPosition)
                e.labelPosition = *e.labelPosition + noteShift;
        }
        for (LayoutClassNote& n : out.notes) {
            n.x += noteShift.x();
            n.y += noteShift.y();
        }
    }

    // 9. Size.
    double right = 0, bottom = 0;
    for (const LayoutClassNode& n : nodes) {
        right = qMax(right, n.x + n.width / 2);
        bottom = qMax(bottom, n.y + n.height / 2);
    }
    for (const LayoutClassEdge& e : std::as_const(out.edges)) {
        for (const QPointF& p : e.points) {
            right = qMax(right, p.x());
            bottom = qMax(bottom, p.y());
        }
        if (e.labelPosition) {
            const QRectF r = labelRect(*e.labelPosition, *e.label, theme);
            right = qMax(right, r.right());
            bottom = qMax(bottom, r.bottom());
        }
    }
    for (const LayoutClassNote& n : std::as_const(out.notes)) {
        right = qMax(right, n.x + n.width);
        bottom = qMax(bottom, n.y + n.height);
    }
    out.width = right + kMargin;
    out.height = bottom + kMargin;
    // Nodes are emitted row by row, so their order follows the layout, not the model.
    for (const QList<int>& row : std::as_const(rows)) {
        for (const int i : row)
            out.nodes.append(nodes[i]);
    }
    return out;
}

} // namespace quenda::diagrams
