/*
 * Places a state diagram. Each state is measured, then top-level states are put in rows by their
 * longest path from states with no incoming transition. Each row is ordered by the mean position
 * of its predecessors and centred on x = 0. Composite states then get their children stacked in a
 * column inside their frames, recursively, each with its own edge routing. Top-level transitions
 * become orthogonal polylines whose labels avoid states and earlier labels. Notes go beside or
 * below their states, and finally everything is shifted so the drawing starts at kMargin.
 */
#include "diagrams/state/state_diagram_layout.h"

#include <utility>

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"

#include <algorithm>

namespace quenda::diagrams {

namespace {

// The widest label of the transitions drawn inside composite `s`, 0 when none has a label.
double innerLabelWidth(const StateNode& s, const MermaidDiagramTheme& theme) {
    // Labels are measured on a single line in the label style, the same measure used when placing
    // them.
    double widest = 0;
    for (const StateTransition& t : s.transitions) {
        if (t.label)
            widest = qMax(widest, measureTextLine(*t.label, theme.labelTextStyle).width());
    }
    return widest;
}

// How far right of the column's centre the lines going back up run inside a composite: clear of
// the states and of the labels beside the lines going down.
double backLaneOffset(double widest, double labelWidth) {
    // Example: widest 120 and a label 50 wide give max(60, 62) + 10 = 72; with no labels, 60 + 10
    // = 70.
    return qMax(widest / 2, labelWidth > 0 ? labelWidth + 12 : 0.0) + 10;
}

} // namespace

// Composite sizes here must match placeChildren: children are stacked with 40 between them and
// start kCompositeHeader + 20 below the frame's top.
QSizeF StateDiagramLayout::measure(const StateNode& node, const MermaidDiagramTheme& theme) {
    switch (node.type) {
    case StateType::start:
    case StateType::end:
        // Pseudo-states have fixed sizes, whatever their label.
        return {24, 24};
    case StateType::choice:
        return {40, 40};
    case StateType::fork:
    case StateType::join:
        return {120, 8};
    default:
        break;
    }
    const QSizeF text =
        measureTextLine(node.label, node.type == StateType::composite ? theme.nodeTextStyle.withWeight(600)
                                                                      : theme.nodeTextStyle);
    // The label gets 24 of padding on each side and 12 above and below.
    double width = text.width() + 48;
    double height = text.height() + 24;
    if (node.description) {
        const QSizeF d = measureTextLine(*node.description, theme.labelTextStyle);
        width = qMax(width, d.width() + 48);
        height += d.height() + 4;
    }
    if (node.type == StateType::composite && !node.children.isEmpty()) {
        double widest = 0;
        double sum = 0;
        // Each child is measured recursively, plus 40 below it, so sum is the column height
        // placeChildren will fill.
        for (const StateNode& child : node.children) {
            const QSizeF size = measure(child, theme);
            widest = qMax(widest, size.width());
            sum += size.height() + 40;
        }
        // At least the widest child plus 20 on each side. Labels need more: widest 120 and a label
        // 50 wide give 2 * (72 + 6 + 50 + 10) = 276, room for a lane and its label on both sides
        // of the centred column.
        width = qMax(width, widest + 40);
        // Room for the labels beside the lines on either side of the column.
        if (const double label = innerLabelWidth(node, theme); label > 0)
            width = qMax(width, 2 * (backLaneOffset(widest, label) + 6 + label + 10));
        // The header strip and the gaps around the column are added to the stacked children.
        height = qMax(height, sum + kCompositeHeader + 40);
    }
    // Every state without a fixed size is at least 80 by 40.
    return {qMax(width, 80.0), qMax(height, 40.0)};
}

namespace {

// Copies the state's identity, description and size. The caller sets the position, and
// placeChildren adds children and edges.
LayoutStateNode placed(const StateNode& node, QSizeF size) {
    LayoutStateNode out;
    out.id = node.id;
    out.label = node.label;
    out.type = node.type;
    out.description = node.description;
    out.width = size.width();
    out.height = size.height();
    return out;
}

// Positions are absolute at every depth, so the whole subtree moves, edges and edge labels
// included.
void translate(LayoutStateNode* node, QPointF by) {
    node->x += by.x();
    node->y += by.y();
    for (LayoutStateNode& child : node->children)
        translate(&child, by);
    for (LayoutStateEdge& e : node->edges) {
        for (QPointF& p : e.points)
            p += by;
        if (e.labelPosition)
            e.labelPosition = *e.labelPosition + by;
    }
}

// The children of composite `s` in a column inside its laid-out frame `c`. The column holds each
// concurrent region (a group of children joined by transitions) in turn, each from its start down
// to its end. A transition to the next child runs straight down; one that skips children runs down
// the left side of the column, one back up (or to itself) up the right side, clear of the children.
void placeChildren(LayoutStateNode* c, const StateNode& s, const MermaidDiagramTheme& theme) {
    // Child positions by id; a repeated id keeps its last index.
    QHash<QString, int> index;
    for (qsizetype k = 0; k < s.children.size(); ++k)
        index.insert(s.children[k].id, int(k));
    // Union-find over the children: a transition between two children joins their groups, and each
    // group is keyed by its lowest index.
    QList<int> group(s.children.size());
    for (qsizetype k = 0; k < group.size(); ++k)
        group[k] = int(k);
    // Walks up to the root, then points every node on the way directly at it, so later lookups are
    // short.
    auto root = [&](int k) {
        int r = k;
        while (group[r] != r)
            r = group[r];
        while (group[k] != r) // path compression, without recursion on long chains
            k = std::exchange(group[k], r);
        return r;
    };
    for (const StateTransition& t : s.transitions) {
        const int a = index.value(t.from, -1);
        const int b = index.value(t.to, -1);
        if (a < 0 || b < 0)
            continue;
        const int ra = root(a), rb = root(b);
        // The larger root is hung under the smaller, which keeps a group's root at its lowest
        // child index.
        if (ra < rb)
            group[rb] = ra;
        else if (rb < ra)
            group[ra] = rb;
    }
    QList<int> order(s.children.size());
    for (qsizetype k = 0; k < order.size(); ++k)
        order[k] = int(k);
    auto rank = [&](int k) {
        const StateType type = s.children[k].type;
        return type == StateType::start ? 0 : type == StateType::end ? 2 : 1;
    };
    // Example: children A, start, B, end with start→A→B→end form one group rooted at 0. Ranks 1,
    // 0, 1, 2 give the column start, A, B, end. Unconnected children form groups of their own,
    // ordered by index.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int ga = root(a), gb = root(b);
        return ga != gb ? ga < gb : rank(a) < rank(b);
    });
    double widest = 0;
    for (const StateNode& child : s.children)
        widest = qMax(widest, StateDiagramLayout::measure(child, theme).width());
    // The frame's centre minus half its height is its top; children begin below the header.
    double childTop = c->y - c->height / 2 + StateDiagramLayout::kCompositeHeader + 20;
    QHash<QString, int> placedIndex;
    QList<int> row(s.children.size());
    for (qsizetype k = 0; k < order.size(); ++k) {
        const StateNode& child = s.children[order[k]];
        LayoutStateNode laid = placed(child, StateDiagramLayout::measure(child, theme));
        laid.x = c->x;
        laid.y = childTop + laid.height / 2;
        childTop += laid.height + 40;
        // laid's x and y are set before the recursion, because placeChildren reads the frame's
        // centre and height.
        if (child.type == StateType::composite && !child.children.isEmpty())
            placeChildren(&laid, child, theme);
        placedIndex.insert(child.id, int(c->children.size()));
        // row maps a placed index to the child's position in the column; transitions compare these
        // to find skipped children.
        row[c->children.size()] = int(k);
        c->children.append(laid);
    }
    for (const StateTransition& t : s.transitions) {
        const int a = placedIndex.value(t.from, -1);
        const int b = placedIndex.value(t.to, -1);
        if (a < 0 || b < 0)
            continue;
        const LayoutStateNode& f = c->children[a];
        const LayoutStateNode& g = c->children[b];
        LayoutStateEdge e{t.from, t.to, t.label, {}, {}};
        // Self loops and upward transitions run up the right lane, leaving from and entering by
        // the right sides.
        if (a == b || g.y < f.y) {
            const double r = c->x + backLaneOffset(widest, innerLabelWidth(s, theme));
            e.points = {{f.x + f.width / 2, f.y}, {r, f.y}, {r, g.y}, {g.x + g.width / 2, g.y}};
        } else if (row[b] > row[a] + 1) {
            const double l = c->x - backLaneOffset(widest, innerLabelWidth(s, theme));
            e.points = {{f.x - f.width / 2, f.y}, {l, f.y}, {l, g.y}, {g.x - g.width / 2, g.y}};
        } else {
            // A transition to the next child is a straight drop from bottom centre to top centre.
            e.points = {{f.x, f.y + f.height / 2}, {g.x, g.y - g.height / 2}};
        }
        c->edges.append(e);
    }
}

} // namespace

StateDiagramLayoutModel StateDiagramLayout::layout(const StateDiagramModel& model, const DiagramConstraints&,
                                                   const MermaidDiagramTheme& theme) const {
    StateDiagramLayoutModel out;
    // An empty diagram gives an empty layout.
    const int count = int(model.states.size());
    if (count == 0)
        return out;

    // 1. Measure.
    QList<LayoutStateNode> nodes;
    for (const StateNode& s : model.states)
        nodes.append(placed(s, measure(s, theme)));

    // 2. Layers by longest path (depth-first from the roots, iteratively).
    QList<QList<int>> successors(count);
    QList<int> indegree(count, 0);
    for (const StateTransition& t : model.transitions) {
        // Transitions that name an unknown state are ignored here and again when routing.
        const int a = model.states.indexOf(t.from);
        const int b = model.states.indexOf(t.to);
        if (a < 0 || b < 0)
            continue;
        successors[a].append(b);
        ++indegree[b];
    }
    QList<int> roots;
    for (int i = 0; i < count; ++i) {
        if (indegree[i] == 0)
            roots.append(i);
    }
    // When every state has an incoming transition, state 0 is the single root.
    if (roots.isEmpty())
        roots.append(0);
    QList<int> layer(count, -1);
    QList<int> firstLayered;
    QList<bool> onPath(count, false);
    // An explicit stack stands in for recursion, so long chains cannot exhaust the call stack;
    // next is the index of the next successor to visit.
    struct Frame {
        int node;
        int depth;
        int next;
    };
    for (const int root : roots) {
        QList<Frame> stack;
        auto enter = [&](int node, int depth) {
            // A node on the current path would close a cycle and is skipped; one already at this
            // depth or deeper is not revisited. Otherwise its layer rises to depth, so it ends at
            // its longest path. Example: A→B, A→C, C→B puts A at 0, C at 1 and B at 2, though B
            // was first reached at 1.
            if (onPath[node] || layer[node] >= depth)
                return;
            // firstLayered keeps the order in which nodes first got a layer, which becomes the
            // first order within each row.
            if (layer[node] < 0)
                firstLayered.append(node);
            layer[node] = depth;
            onPath[node] = true;
            stack.append({node, depth, 0});
        };
        enter(root, 0);
        while (!stack.isEmpty()) {
            Frame& f = stack.back();
            if (f.next < successors[f.node].size()) {
                const int s = successors[f.node][f.next++];
                const int depth = f.depth + 1;
                enter(s, depth);
                continue;
            }
            onPath[f.node] = false;
            stack.removeLast();
        }
    }
    // States no root reaches are put in row 0.
    for (int i = 0; i < count; ++i) {
        if (layer[i] < 0) {
            layer[i] = 0;
            firstLayered.append(i);
        }
    }
    int top = 0;
    for (const int l : layer)
        top = qMax(top, l);
    // One row per layer, up to the highest layer.
    QList<QList<int>> rows(top + 1);
    for (const int node : firstLayered)
        rows[layer[node]].append(node);

    // 3. Order: four passes down by the predecessors' mean position.
    QList<QList<int>> predecessors(count);
    for (int a = 0; a < count; ++a) {
        for (const int b : successors[a])
            predecessors[b].append(a);
    }
    QList<int> position(count, 0);
    for (const QList<int>& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i)
            position[row[i]] = int(i);
    }
    // Each pass works down from row 1. A node's key is the mean position of its predecessors in
    // the row just above, or its current index when it has none there. Stable sorting keeps ties
    // in order, and positions update at once so the next row sees the new order. Example: above
    // are P at 0 and Q at 1; X, fed by both, keys 0.5 and Y, fed by P, keys 0, so the row becomes
    // Y, X.
    for (int pass = 0; pass < 4; ++pass) {
        for (qsizetype l = 1; l < rows.size(); ++l) {
            QList<std::pair<double, int>> keyed;
            for (qsizetype i = 0; i < rows[l].size(); ++i) {
                const int node = rows[l][i];
                double sum = 0;
                int n = 0;
                for (const int p : predecessors[node]) {
                    if (layer[p] == l - 1) {
                        sum += position[p];
                        ++n;
                    }
                }
                keyed.append({n > 0 ? sum / n : double(i), node});
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (qsizetype i = 0; i < keyed.size(); ++i) {
                rows[l][i] = keyed[i].second;
                position[keyed[i].second] = int(i);
            }
        }
    }

    // 4. Positions.
    double y = 0;
    QList<double> rowBottom(rows.size(), 0);
    for (qsizetype l = 0; l < rows.size(); ++l) {
        double rowHeight = 0;
        double rowWidth = 0;
        for (const int n : rows[l]) {
            rowHeight = qMax(rowHeight, nodes[n].height);
            rowWidth += nodes[n].width;
        }
        // Gaps only between states: n states have n - 1 gaps.
        rowWidth += kNodeGap * qMax<qsizetype>(0, rows[l].size() - 1);
        // Rows are centred on x = 0; the final shift moves everything to the margin.
        double x = -rowWidth / 2;
        for (const int n : rows[l]) {
            nodes[n].x = x + nodes[n].width / 2;
            // Each state is centred vertically in its row, whose height is that of its tallest
            // state.
            nodes[n].y = y + rowHeight / 2;
            x += nodes[n].width + kNodeGap;
        }
        rowBottom[l] = y + rowHeight;
        y += rowHeight + kRowGap;
    }

    // 5. Composite children in a column, nested composites likewise inside their frames.
    for (int i = 0; i < count; ++i) {
        // Children are placed after their parent's position is known, because they are laid out
        // relative to its centre.
        const StateNode& s = model.states.at(i);
        if (s.type == StateType::composite && !s.children.isEmpty())
            placeChildren(&nodes[i], s, theme);
    }

    // 6. Top-level transitions.
    QList<QRectF> labelRects;
    for (const StateTransition& t : model.transitions) {
        const int a = model.states.indexOf(t.from);
        const int b = model.states.indexOf(t.to);
        if (a < 0 || b < 0)
            continue;
        const LayoutStateNode& s = nodes[a];
        const LayoutStateNode& g = nodes[b];
        LayoutStateEdge e{t.from, t.to, t.label, {}, {}};
        const double sb = s.y + s.height / 2;
        const double gt = g.y - g.height / 2;
        // Same row (centres within 1) but apart: a straight line between the facing sides.
        if (a != b && qAbs(g.y - s.y) < 1 && qAbs(g.x - s.x) > 1) {
            const bool right = g.x > s.x;
            e.points = {{s.x + (right ? s.width : -s.width) / 2, s.y},
                        {g.x + (right ? -g.width : g.width) / 2, g.y}};
        } else if (a != b && gt > sb - 10 && layer[b] - layer[a] > 1) {
            // Several rows down: beside the rows in between, so the line passes no state.
            double c = qMax(s.x + s.width / 2, g.x + g.width / 2);
            for (int l = layer[a] + 1; l < layer[b]; ++l) {
                for (const int n : rows[l])
                    c = qMax(c, nodes[n].x + nodes[n].width / 2);
            }
            // Several rows down, the line runs 30 beyond c, the rightmost edge of both ends and of
            // every state in the rows between, leaving 20 below the source and entering 20 above
            // the target.
            e.points = {{s.x, sb},         {s.x, sb + 20}, {c + 30, sb + 20},
                        {c + 30, gt - 20}, {g.x, gt - 20}, {g.x, gt}};
        } else if (a != b && gt > sb - 10) {
            // Next row: straight down, or down to the middle height, across and down again when
            // the centres differ.
            const double m = (sb + gt) / 2;
            e.points = {{s.x, sb}};
            if (qAbs(s.x - g.x) > 1)
                e.points << QPointF(s.x, m) << QPointF(g.x, m);
            e.points << QPointF(g.x, gt);
        } else {
            // Upward, self and overlapping transitions loop round the right, 30 beyond the larger
            // centre plus the larger half-width, with 12 of clearance at both ends.
            const double r = qMax(s.x, g.x) + qMax(s.width, g.width) / 2 + 30;
            e.points = {{s.x, sb}, {s.x, sb + 12}, {r, sb + 12}, {r, gt - 12}, {g.x, gt - 12}, {g.x, gt}};
        }
        if (e.label) {
            const QSizeF size = measureTextLine(*e.label, theme.labelTextStyle);
            // Beside the middle of a run (right of a vertical one): the middle run first, then the
            // others, the first place that covers no state and no earlier label.
            auto anchorOn = [&](qsizetype run) {
                const QPointF& p1 = e.points[run];
                const QPointF& p2 = e.points[run + 1];
                const QPointF mid = (p1 + p2) / 2;
                // A vertical run gets its label shifted right by half the label width plus
                // kLabelPadX and 4; any other run gets it centred on the midpoint.
                return qAbs(p1.x() - p2.x()) < 1 ? mid + QPointF(size.width() / 2 + paint::kLabelPadX + 4, 0)
                                                 : mid;
            };
            auto clear = [&](QPointF anchor) {
                const QRectF r = paint::labelBoxRect(anchor, size);
                for (const LayoutStateNode& n : std::as_const(nodes)) {
                    if (r.intersects(n.rect()))
                        return false;
                }
                for (const QRectF& placed : std::as_const(labelRects)) {
                    if (r.intersects(placed))
                        return false;
                }
                return true;
            };
            // The middle run's index: 2 points give run 0, 4 give 1 and 6 give 2.
            const qsizetype middle = e.points.size() / 2 - 1;
            e.labelPosition = anchorOn(middle);
            // When no run is clear, the middle one is kept even though it overlaps.
            if (!clear(*e.labelPosition)) {
                for (qsizetype run = 0; run + 1 < e.points.size(); ++run) {
                    if (run != middle && clear(anchorOn(run))) {
                        e.labelPosition = anchorOn(run);
                        break;
                    }
                }
            }
            // Recorded so that later labels avoid this one.
            labelRects.append(paint::labelBoxRect(*e.labelPosition, size));
        }
        out.edges.append(e);
    }

    // 7. Notes, then normalise everything (notes included) to the margin.
    QList<LayoutStateNote> notes;
    for (const StateNote& note : model.notes) {
        const int i = model.states.indexOf(note.stateId);
        if (i < 0)
            continue;
        const DiagramTextBlock text =
            DiagramTextBlock::wrapped(note.text, theme.labelTextStyle, kNoteTextWidth, kNoteLines);
        // Notes are at most 120 wide and carry 16 of padding in each direction.
        const double w = qMin(text.size().width() + 16, 120.0);
        const double h = text.size().height() + 16;
        const LayoutStateNode& s = nodes[i];
        const double right = s.x + s.width / 2 + 20;
        const double left = s.x - s.width / 2 - 20 - w;
        // Any position other than rightOf prefers the left side.
        const bool wantsRight = note.position == StateNotePosition::rightOf;
        // On the side asked for; on the other side or below the state when that would cover
        // another state or note.
        const QList<QPointF> places = {{wantsRight ? right : left, s.y - h / 2},
                                       {wantsRight ? left : right, s.y - h / 2},
                                       {s.x - w / 2, s.y + s.height / 2 + 10}};
        QPointF chosen = places.front();
        for (const QPointF& place : places) {
            const QRectF r(place, QSizeF(w, h));
            bool blocked = false;
            // States are grown by 4 on each side, so a note never touches one.
            for (const LayoutStateNode& other : std::as_const(nodes))
                blocked = blocked || r.intersects(other.rect().adjusted(-4, -4, 4, 4));
            for (const LayoutStateNote& other : std::as_const(notes))
                blocked = blocked || r.intersects(other.rect());
            // When every place is blocked, the preferred side is used anyway.
            if (!blocked) {
                chosen = place;
                break;
            }
        }
        notes.append(LayoutStateNote{note.text, chosen.x(), chosen.y(), w, h});
    }
    QRectF bounds;
    // bounds grows to cover every state, edge point, edge label and note.
    auto unite = [&bounds](const QRectF& r) { bounds = bounds.isNull() ? r : bounds.united(r); };
    for (const LayoutStateNode& n : nodes)
        unite(n.rect());
    for (const LayoutStateEdge& e : std::as_const(out.edges)) {
        // Points get a tiny size, because QRectF treats a zero-size rectangle as null and united()
        // ignores a null one.
        for (const QPointF& p : e.points)
            unite(QRectF(p, QSizeF(0.01, 0.01)));
        if (e.labelPosition)
            unite(paint::labelBoxRect(*e.labelPosition, measureTextLine(*e.label, theme.labelTextStyle)));
    }
    for (const LayoutStateNote& n : std::as_const(notes))
        unite(n.rect());
    // Example: with bounds left at -150 and top at 0, the shift is (kMargin + 150, kMargin).
    QPointF shift(kMargin - bounds.left(), kMargin - bounds.top());
    // Shifts of half a unit or less are dropped.
    if (qAbs(shift.x()) <= 0.5 && qAbs(shift.y()) <= 0.5)
        shift = QPointF();
    // translate also moves nested children and their edges; top-level edges are moved below.
    for (LayoutStateNode& n : nodes)
        translate(&n, shift);
    for (LayoutStateEdge& e : out.edges) {
        for (QPointF& p : e.points)
            p += shift;
        if (e.labelPosition)
            e.labelPosition = *e.labelPosition + shift;
    }
    for (LayoutStateNote& n : notes) {
        n.x += shift.x();
        n.y += shift.y();
    }
    out.notes = notes;
    // The size is the shifted far edge plus a second margin.
    out.width = bounds.right() + shift.x() + kMargin;
    out.height = bounds.bottom() + shift.y() + kMargin;
    // Nodes are output row by row in their final order, not in model order.
    for (const QList<int>& row : std::as_const(rows)) {
        for (const int i : row)
            out.nodes.append(nodes[i]);
    }
    return out;
}

} // namespace quenda::diagrams
