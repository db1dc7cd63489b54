/*
 * Keeps flowchart nodes in a list in the order their ids were first seen, with a hash from id to
 * list position, so lookups go by id and iteration follows that order.
 */
#include "diagrams/flowchart/flowchart_model.h"

namespace quenda::diagrams {

const FlowNode* FlowNodeMap::find(const QString& id) const {
    const auto it = _index.constFind(id);
    return it == _index.cend() ? nullptr : &_nodes.at(*it);
}

void FlowNodeMap::insertOrReplace(const FlowNode& node) {
    const auto it = _index.constFind(node.id);
    if (it != _index.cend()) {
        _nodes[*it] = node;
        return;
    }
    _index.insert(node.id, _nodes.size());
    _nodes.append(node);
}

void FlowNodeMap::insertIfAbsent(const FlowNode& node) {
    if (!_index.contains(node.id)) {
        _index.insert(node.id, _nodes.size());
        _nodes.append(node);
    }
}

void FlowNodeMap::remove(const QString& id) {
    const auto it = _index.constFind(id);
    if (it == _index.cend())
        return;
    // Removing a node shifts every later node down one place, so the whole index is rebuilt from
    // the list rather than patched; each removal costs a pass over all nodes.
    _nodes.removeAt(*it);
    _index.clear();
    for (qsizetype i = 0; i < _nodes.size(); ++i)
        _index.insert(_nodes[i].id, i);
}

QStringList FlowNodeMap::ids() const {
    QStringList result;
    result.reserve(_nodes.size());
    for (const FlowNode& node : _nodes)
        result.append(node.id);
    return result;
}

qsizetype FlowchartModel::subgraphIndex(const QString& id) const {
    // An id that names a node as well as a subgraph counts as the node, so links to it stay links
    // between nodes.
    if (nodes.contains(id))
        return -1;
    for (qsizetype i = 0; i < subgraphs.size(); ++i) {
        if (subgraphs[i].id == id)
            return i;
    }
    return -1;
}

} // namespace quenda::diagrams
