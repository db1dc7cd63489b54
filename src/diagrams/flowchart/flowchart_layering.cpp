/*
 * Builds a flowchart's layered structure in three passes that must run in this order. The
 * constructor numbers nodes in model order and gathers successors from edges whose ends both
 * exist. An iterative depth-first search then marks back edges. The remaining forward edges, with
 * their lengths, feed a longest-path layer assignment that also counts the empty layers long links
 * leave. Barycentre sweeps then reorder each layer by the mean position of its neighbours in the
 * adjacent layer.
 */
#include "diagrams/flowchart/flowchart_layering.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace quenda::diagrams {

FlowchartLayering::FlowchartLayering(const FlowchartModel& model) {
    _count = int(model.nodes.size());
    _ids = model.nodes.ids();
    for (int i = 0; i < _count; ++i)
        _index.insert(_ids[i], i);

    QList<QList<int>> successors(_count);
    for (const FlowEdge& edge : model.edges) {
        const int from = nodeIndex(edge.from);
        const int to = nodeIndex(edge.to);
        if (from >= 0 && to >= 0)
            successors[from].append(to);
    }
    // Must run before the forward lists below are built, because isBackEdge reads the set this
    // fills.
    findBackEdges(successors);

    _forwardSuccessors.resize(_count);
    _forwardPredecessors.resize(_count);
    _forwardLengths.resize(_count);
    for (const FlowEdge& edge : model.edges) {
        const int from = nodeIndex(edge.from);
        const int to = nodeIndex(edge.to);
        if (from < 0 || to < 0 || isBackEdge(edge.from, edge.to))
            continue;
        _forwardSuccessors[from].append(to);
        // A length below 1 counts as 1, so each forward edge puts its target at least one layer
        // further on. A length of 3 from layer 0 puts the target at layer 3 or later.
        _forwardLengths[from].append(qMax(1, edge.length));
        _forwardPredecessors[to].append(from);
    }
    assignLayers();
    orderLayers();
}

void FlowchartLayering::findBackEdges(const QList<QList<int>>& successors) {
    // Depth-first search without recursion, so that long chains cannot exhaust the stack.
    QList<bool> visited(_count, false);
    QList<bool> onPath(_count, false);
    std::vector<std::pair<int, qsizetype>> stack;
    for (int start = 0; start < _count; ++start) {
        if (visited[start])
            continue;
        visited[start] = onPath[start] = true;
        stack.push_back({start, 0});
        while (!stack.empty()) {
            // Each stack frame holds a node and the index of its next successor to try, so a node
            // resumes where it stopped once a child is finished.
            auto& [node, next] = stack.back();
            if (next < successors[node].size()) {
                const int successor = successors[node][next++];
                // A successor still on the current path closes a cycle, including a self-loop, so
                // this edge is marked as a back edge. Dropping every such edge leaves the forward
                // graph acyclic, which the longest-path pass relies on to terminate.
                if (onPath[successor]) {
                    _backEdges.insert(edgeIdentity(_ids[node], _ids[successor]));
                } else if (!visited[successor]) {
                    visited[successor] = onPath[successor] = true;
                    stack.push_back({successor, 0});
                }
            } else {
                onPath[node] = false;
                stack.pop_back();
            }
        }
    }
}

void FlowchartLayering::assignLayers() {
    _layerOf = QList<int>(_count, -1);
    QList<int> discovery;
    discovery.reserve(_count);
    std::deque<int> queue;
    for (int i = 0; i < _count; ++i) {
        if (_forwardPredecessors[i].isEmpty()) {
            _layerOf[i] = 0;
            discovery.append(i);
            queue.push_back(i);
        }
    }
    if (queue.empty() && _count > 0) {
        _layerOf[0] = 0;
        discovery.append(0);
        queue.push_back(0);
    }
    // Longest path from the roots. A node whose layer has not changed since it was last processed
    // has nothing new to pass on, so its later copies in the queue are skipped.
    QList<int> processedLayer(_count, -1);
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        const int layer = _layerOf[node];
        // A queued copy whose layer was already passed on is skipped, so a node is only
        // reprocessed after its layer has grown.
        if (processedLayer[node] == layer)
            continue;
        processedLayer[node] = layer;
        for (qsizetype i = 0; i < _forwardSuccessors[node].size(); ++i) {
            const int successor = _forwardSuccessors[node][i];
            const int next = layer + _forwardLengths[node][i];
            // A successor is only requeued when this path pushes it strictly further, so its final
            // layer is the longest path from any root.
            if (_layerOf[successor] < 0 || _layerOf[successor] < next) {
                if (_layerOf[successor] < 0)
                    discovery.append(successor);
                _layerOf[successor] = next;
                queue.push_back(successor);
            }
        }
    }
    for (int i = 0; i < _count; ++i) {
        if (_layerOf[i] < 0) {
            _layerOf[i] = 0;
            discovery.append(i);
        }
    }
    int layerCount = 0;
    for (const int layer : std::as_const(_layerOf))
        layerCount = qMax(layerCount, layer + 1);
    QList<QList<int>> layers(layerCount);
    // Filling layers in discovery order gives each layer its starting order before the sweeps.
    for (const int node : std::as_const(discovery))
        layers[_layerOf[node]].append(node);
    // Drop empty layers and renumber; the room of those that long links left empty is kept.
    for (QList<int>& layer : layers) {
        if (layer.isEmpty()) {
            if (!_emptyAfter.isEmpty())
                ++_emptyAfter.back();
            continue;
        }
        for (const int node : std::as_const(layer))
            _layerOf[node] = int(_layers.size());
        _layers.append(std::move(layer));
        _emptyAfter.append(0);
    }
}

void FlowchartLayering::orderLayers() {
    QList<int> position(_count, 0);
    auto renumber = [&](const QList<int>& layer) {
        for (int i = 0; i < layer.size(); ++i)
            position[layer[i]] = i;
    };
    for (const QList<int>& layer : std::as_const(_layers))
        renumber(layer);

    auto sortLayer = [&](int layerIndex, int referenceLayer, const QList<QList<int>>& neighbours) {
        QList<int>& layer = _layers[layerIndex];
        QList<std::pair<double, int>> keyed;
        keyed.reserve(layer.size());
        for (const int node : std::as_const(layer)) {
            double sum = 0;
            int count = 0;
            for (const int other : neighbours[node]) {
                // Only neighbours in the reference layer count; an edge spanning several layers
                // adds nothing to the key.
                if (_layerOf[other] == referenceLayer) {
                    sum += position[other];
                    ++count;
                }
            }
            // A node with no neighbour in the reference layer keeps its current position as its
            // key. The stable sort also leaves tied nodes in their present order.
            keyed.append({count > 0 ? sum / count : double(position[node]), node});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < keyed.size(); ++i)
            layer[i] = keyed[i].second;
        renumber(layer);
    };

    const int last = int(_layers.size()) - 1;
    // The sweeps run down, up, down, up. Down sweeps key each layer on predecessors in the layer
    // above and up sweeps on successors below. Each sorted layer is renumbered before the next one
    // reads its positions.
    for (int sweep = 0; sweep < 4; ++sweep) {
        if (sweep % 2 == 0) {
            for (int i = 1; i <= last; ++i)
                sortLayer(i, i - 1, _forwardPredecessors);
        } else {
            for (int i = last - 1; i >= 0; --i)
                sortLayer(i, i + 1, _forwardSuccessors);
        }
    }
}

} // namespace quenda::diagrams
