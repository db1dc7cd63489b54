/*
 * Subgraph indexes double as group ids, and one extra index, `root`, stands for the whole diagram.
 * The work runs in three passes. First come each node's innermost group, each group's parent and
 * each group's span of layers. Next, each group is laid out from the inside out, and finally
 * offsets are summed from the outside in to give absolute centres. The code relies on the list
 * order: an inner subgraph always precedes the one that encloses it.
 */
#include "diagrams/flowchart/flowchart_bands.h"

#include <QHash>
#include <limits>

namespace quenda::diagrams {

// Returns false when there are no subgraphs, or when no member id resolves to a layered node.
bool hasFramedSubgraph(const FlowchartModel& model, const FlowchartLayering& layering) {
    for (const FlowSubgraph& subgraph : model.subgraphs) {
        for (const QString& id : subgraph.nodeIds) {
            if (layering.nodeIndex(id) >= 0)
                return true;
        }
    }
    return false;
}

QList<double> placeInSubgraphBands(const FlowchartModel& model, const FlowchartLayering& layering,
                                   const QList<QList<int>>& layers, const QList<double>& across,
                                   double padLow, double padHigh, double gap, double* extent) {
    const int count = int(across.size());
    const int groupCount = int(model.subgraphs.size());
    // `root` is one past the last subgraph, so every per-group list has groupCount + 1 slots.
    const int root = groupCount;

    // Subgraphs close before the ones around them, so inner groups come first in the list and a
    // node's innermost subgraph is the first that names it.
    QList<int> innermost(count, root);
    for (int s = 0; s < groupCount; ++s) {
        for (const QString& id : model.subgraphs[s].nodeIds) {
            const int node = layering.nodeIndex(id);
            // Only the first subgraph that names a node claims it; later, outer ones leave it
            // alone. Nodes that no subgraph names stay in root.
            if (node >= 0 && innermost[node] == root)
                innermost[node] = s;
        }
    }
    QList<int> parent(groupCount, root);
    {
        QHash<QString, int> nearestLater;
        // The walk runs backwards and inserts each id after handling that index. So for index `s`
        // the map holds only later subgraphs, and a repeated id resolves to the nearest later one.
        // A parent id that is unknown, or found only earlier, leaves root as the parent.
        for (int s = groupCount - 1; s >= 0; --s) {
            const QString& parentId = model.subgraphs[s].parentId;
            if (!parentId.isEmpty())
                parent[s] = nearestLater.value(parentId, root);
            nearestLater.insert(model.subgraphs[s].id, s);
        }
    }
    QList<QList<int>> children(groupCount + 1);
    for (int s = 0; s < groupCount; ++s)
        children[parent[s]].append(s);

    // Each group's own nodes, layer by layer in layer order, and the layers it spans.
    struct Row {
        int layer;
        QList<int> nodes;
    };
    QList<QList<Row>> rows(groupCount + 1);
    QList<int> low(groupCount + 1, std::numeric_limits<int>::max());
    QList<int> high(groupCount + 1, -1);
    // Layers are visited in order, so a group's rows are in ascending layer order. A new row
    // starts whenever the layer changes.
    for (int k = 0; k < layers.size(); ++k) {
        for (const int node : layers[k]) {
            const int g = innermost[node];
            if (rows[g].isEmpty() || rows[g].back().layer != k)
                rows[g].append(Row{k, {}});
            rows[g].back().nodes.append(node);
            low[g] = qMin(low[g], k);
            high[g] = qMax(high[g], k);
        }
    }
    // Ascending order passes a child's span into its parent before the parent passes its own span
    // upward. So a grandchild's layers reach every group around it. Groups with no nodes keep high
    // = -1 and low = INT_MAX, which changes nothing here.
    for (int s = 0; s < groupCount; ++s) {
        low[parent[s]] = qMin(low[parent[s]], low[s]);
        high[parent[s]] = qMax(high[parent[s]], high[s]);
    }

    // Inner groups first: each group's width and the offsets of its bands and nodes within it.
    QList<double> width(groupCount + 1, 0);
    QList<double> offset(groupCount + 1, 0); // a group's place within its parent
    QList<double> relative(count, 0);        // a node's centre within its innermost group
    // Children always have lower indexes than their parents, so their widths are final before the
    // parent uses them. Groups with no nodes are skipped and keep width 0.
    for (int g = 0; g <= root; ++g) {
        if (high[g] < 0)
            continue;
        const double before = g == root ? 0 : padLow;
        const double after = g == root ? 0 : padHigh;
        QList<int> placed;
        double contentWidth = 0;
        // Greedy placement: each child goes just past every placed child whose layer span overlaps
        // its own. For example, with A on layers 0–2 and 100 wide, B on layers 3–4 and a gap of
        // 20, B shares A's band at offset 0. C on layers 2–3 then goes to 120.
        for (const int child : std::as_const(children[g])) {
            if (high[child] < 0)
                continue;
            double at = 0;
            for (const int other : std::as_const(placed)) {
                if (low[other] <= high[child] && low[child] <= high[other])
                    at = qMax(at, offset[other] + width[other] + gap);
            }
            offset[child] = at;
            placed.append(child);
            contentWidth = qMax(contentWidth, at + width[child]);
        }
        // Returns the right end of the bands that cover the layer, or -1 when none do.
        auto bandsEnd = [&](int layer) {
            double end = -1;
            for (const int child : std::as_const(placed)) {
                if (low[child] <= layer && layer <= high[child])
                    end = qMax(end, offset[child] + width[child]);
            }
            return end;
        };
        QList<double> rowStart(rows[g].size(), 0);
        QList<double> rowWidth(rows[g].size(), 0);
        for (qsizetype r = 0; r < rows[g].size(); ++r) {
            for (const int node : std::as_const(rows[g][r].nodes))
                rowWidth[r] += across[node];
            // For example, nodes 40 and 60 across with a gap of 20 give a row width of 120. The
            // row then starts one gap past the end of the bands in its layer.
            rowWidth[r] += gap * (rows[g][r].nodes.size() - 1);
            const double end = bandsEnd(rows[g][r].layer);
            rowStart[r] = end < 0 ? -1 : end + gap;
            contentWidth = qMax(contentWidth, qMax(0.0, rowStart[r]) + rowWidth[r]);
        }
        for (qsizetype r = 0; r < rows[g].size(); ++r) {
            // A layer without bands is centred in the group.
            double cursor = before + (rowStart[r] < 0 ? (contentWidth - rowWidth[r]) / 2 : rowStart[r]);
            for (const int node : std::as_const(rows[g][r].nodes)) {
                relative[node] = cursor + across[node] / 2;
                cursor += across[node] + gap;
            }
        }
        // The children's offsets get padLow only now, because the row starts above already add
        // `before` on their own.
        for (const int child : std::as_const(placed))
            offset[child] += before;
        width[g] = before + contentWidth + after;
    }

    // Outer groups first: where each group starts, then each node's centre.
    QList<double> origin(groupCount + 1, 0);
    // Descending order sets a parent's origin before its children's. Root's origin stays 0.
    for (int s = groupCount - 1; s >= 0; --s)
        origin[s] = origin[parent[s]] + offset[s];
    QList<double> centres(count, 0);
    for (int node = 0; node < count; ++node)
        centres[node] = origin[innermost[node]] + relative[node];
    *extent = width[root];
    return centres;
}

} // namespace quenda::diagrams
