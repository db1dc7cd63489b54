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

QStringList FlowNodeMap::ids() const {
    QStringList result;
    result.reserve(_nodes.size());
    for (const FlowNode& node : _nodes)
        result.append(node.id);
    return result;
}

} // namespace quenda::diagrams
