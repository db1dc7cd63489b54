/*
 * Layered placement for node graphs given as index lists: byHeight assigns nodes to layers from
 * the longest path down to a node without successors, orderByBarycentre then reorders each layer
 * in place against the one above, and placeRows turns the final layers and node sizes into centre
 * points. The calls run in that order, each taking the previous one's layers; node indices run
 * from 0 to count − 1 throughout, and a node missing from every layer is ignored by ordering and
 * keeps a (0, 0) centre.
 */
#include "diagrams/core/diagram_layers.h"

#include <algorithm>

namespace quenda::diagrams::layers {

QList<QList<int>> byHeight(int count, const QList<QList<int>>& successors) {
    QList<int> height(count, 0);
    // An iterative depth-first walk with an explicit stack rather than recursion, so long chains
    // cannot exhaust the call stack; each frame keeps the index of the next successor to visit.
    QList<int> state(count, 0); // 0 new, 1 in progress, 2 done
    QList<int> completed;
    completed.reserve(count);
    struct Frame {
        int node;
        int next;
    };
    QList<Frame> stack;
    for (int root = 0; root < count; ++root) {
        if (state[root] != 0)
            continue;
        state[root] = 1;
        stack.append({root, 0});
        while (!stack.isEmpty()) {
            Frame& frame = stack.back();
            const QList<int>& succ = successors[frame.node];
            if (frame.next < succ.size()) {
                const int s = succ[frame.next++];
                if (state[s] == 0) {
                    state[s] = 1;
                    stack.append({s, 0});
                } else {
                    // In progress (a cycle) counts 0.
                    const int h = state[s] == 2 ? height[s] : 0;
                    height[frame.node] = qMax(height[frame.node], h + 1);
                }
                continue;
            }
            const int done = frame.node;
            state[done] = 2;
            completed.append(done);
            stack.removeLast();
            if (!stack.isEmpty()) {
                Frame& parent = stack.back();
                // The child's height is final only here, after all its own successors, so it is
                // pushed up to the parent now rather than when the child was first pushed.
                height[parent.node] = qMax(height[parent.node], height[done] + 1);
            }
        }
    }
    int top = 0;
    for (const int h : height)
        top = qMax(top, h);
    // Flips heights into layer indices: for the chain 0→1→2 the heights are 2, 1, 0 and top is 2,
    // so 0 lands in layer 0 and 2 in layer 2. Zero nodes give no layers rather than one empty
    // layer.
    QList<QList<int>> result(count > 0 ? top + 1 : 0);
    for (const int node : completed)
        result[top - height[node]].append(node);
    return result;
}

void orderByBarycentre(QList<QList<int>>* layers, const QList<QList<int>>& neighbours, int passes) {
    const int count = int(neighbours.size());
    QList<int> layerOf(count, -1);
    QList<int> position(count, 0);
    for (qsizetype l = 0; l < layers->size(); ++l) {
        for (qsizetype i = 0; i < (*layers)[l].size(); ++i) {
            layerOf[(*layers)[l][i]] = int(l);
            position[(*layers)[l][i]] = int(i);
        }
    }
    // Layer 0 is never reordered; later layers use the positions just written for the layer above,
    // so each pass sweeps top-down over the new order.
    for (int pass = 0; pass < passes; ++pass) {
        for (qsizetype l = 1; l < layers->size(); ++l) {
            QList<int>& layer = (*layers)[l];
            QList<std::pair<double, int>> keyed;
            keyed.reserve(layer.size());
            for (qsizetype i = 0; i < layer.size(); ++i) {
                const int node = layer[i];
                double sum = 0;
                int n = 0;
                for (const int other : neighbours[node]) {
                    if (layerOf[other] == l - 1) {
                        sum += position[other];
                        ++n;
                    }
                }
                // For example, neighbours at positions 0 and 3 in the layer above give 1.5;
                // neighbours in other layers are ignored, and a node without any keeps its current
                // index, so it tends to stay in place.
                keyed.append({n > 0 ? sum / n : double(i), node});
            }
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (qsizetype i = 0; i < keyed.size(); ++i) {
                layer[i] = keyed[i].second;
                position[layer[i]] = int(i);
            }
        }
    }
}

QList<QPointF> placeRows(const QList<QList<int>>& layers, const QList<QSizeF>& sizes, double rowGap,
                         double nodeGap) {
    QList<QPointF> centres(sizes.size());
    double y = 0;
    for (const QList<int>& layer : layers) {
        double rowHeight = 0;
        double rowWidth = 0;
        for (const int node : layer) {
            rowHeight = qMax(rowHeight, sizes[node].height());
            rowWidth += sizes[node].width();
        }
        rowWidth += nodeGap * qMax<qsizetype>(0, layer.size() - 1);
        // For widths 40 and 60 with nodeGap 20 the row is 120 wide, x starts at −60 and the
        // centres are −40 and 30.
        double x = -rowWidth / 2;
        for (const int node : layer) {
            centres[node] = QPointF(x + sizes[node].width() / 2, y + rowHeight / 2);
            x += sizes[node].width() + nodeGap;
        }
        y += rowHeight + rowGap;
    }
    return centres;
}

} // namespace quenda::diagrams::layers
