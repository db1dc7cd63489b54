#pragma once

#include "diagrams/flowchart/flowchart_model.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace quenda::diagrams {

// The layered structure of a flowchart: back edges found by depth-first search, layers by longest
// path over the forward edges, and the order within the layers after barycentre sweeps. Nodes are
// numbered in model order.
class FlowchartLayering {
public:
    explicit FlowchartLayering(const FlowchartModel& model);

    static QString edgeIdentity(const QString& from, const QString& to) {
        return from + QStringLiteral("->") + to;
    }

    int nodeIndex(const QString& id) const { return _index.value(id, -1); }
    bool isBackEdge(const QString& from, const QString& to) const {
        return _backEdges.contains(edgeIdentity(from, to));
    }
    const QSet<QString>& backEdges() const { return _backEdges; }

    // Layers of node indices, each in its final order.
    const QList<QList<int>>& layers() const { return _layers; }
    int layerOf(int node) const { return _layerOf.at(node); }
    // How many layers long links (`--->`) left empty after each layer: the layout keeps their room.
    int emptyLayersAfter(int layer) const { return _emptyAfter.value(layer, 0); }

private:
    void findBackEdges(const QList<QList<int>>& successors);
    void assignLayers();
    void orderLayers();

    int _count = 0;
    QHash<QString, int> _index;
    QStringList _ids;
    QSet<QString> _backEdges;
    QList<QList<int>> _forwardSuccessors;
    QList<QList<int>> _forwardPredecessors;
    QList<QList<int>> _forwardLengths; // beside _forwardSuccessors
    QList<int> _emptyAfter;
    QList<QList<int>> _layers;
    QList<int> _layerOf;
};

} // namespace quenda::diagrams
