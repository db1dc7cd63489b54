/*
 * Gives the state model and its laid-out form deep equality, and backs StateMap, which pairs a
 * list of states with a hash from id to list position. StateMap keeps the hash in step with the
 * list: new ids are appended, known ids are replaced in their slot, and a removal rebuilds every
 * index because later items shift down.
 */
#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

namespace {

// Compares element by element with each element's own operator==, so nested StateNode and
// LayoutStateNode children recurse through their written-out operators; lists of different length
// are unequal at once.
template <typename T> bool sameLists(const QList<T>& a, const QList<T>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

} // namespace

bool StateNode::operator==(const StateNode& o) const {
    return id == o.id && label == o.label && type == o.type && description == o.description &&
           sameLists(children, o.children) && sameLists(transitions, o.transitions);
}

bool LayoutStateNode::operator==(const LayoutStateNode& o) const {
    return id == o.id && label == o.label && type == o.type && description == o.description && x == o.x &&
           y == o.y && width == o.width && height == o.height && sameLists(children, o.children) &&
           sameLists(edges, o.edges);
}

const StateNode* StateMap::find(const QString& id) const {
    // An unknown id maps to -1 in the hash and yields null.
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

StateNode* StateMap::find(const QString& id) {
    const qsizetype i = _index.value(id, -1);
    return i < 0 ? nullptr : &_items[i];
}

// A known id keeps its original position, so order stays first-insertion order when a state is
// redefined; e.g. inserting A, B, then A again leaves A first.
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
    // Removing an unknown id does nothing.
    if (i < 0)
        return;
    // removeAt shifts every later item down one slot, which would leave their stored indices
    // stale, so reindex rebuilds the whole hash.
    _items.removeAt(i);
    reindex();
}

void StateMap::reindex() {
    _index.clear();
    for (qsizetype i = 0; i < _items.size(); ++i)
        _index.insert(_items[i].id, i);
}

} // namespace quenda::diagrams
