#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

const StateNode* StateMap::find(const QString& id) const {
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

StateNode* StateMap::find(const QString& id) {
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

void StateMap::insertOrReplace(const StateNode& node) {
    if (StateNode* existing = find(node.id)) {
        *existing = node;
        return;
    }
    _index.insert(node.id, _items.size());
    _items.append(node);
}

void StateMap::remove(const QString& id) {
    const qsizetype i = _index.value(id, -1);
    if (i < 0)
        return;
    _items.removeAt(i);
    reindex();
}

void StateMap::reindex() {
    _index.clear();
    for (qsizetype i = 0; i < _items.size(); ++i)
        _index.insert(_items[i].id, i);
}

} // namespace quenda::diagrams
