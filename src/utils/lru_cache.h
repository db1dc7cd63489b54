#pragma once

// A cache of values by key with a budget in bytes: each entry states what it weighs, and when the
// total passes the budget the least recently used entries go first. Lookups count as use. The
// newest entry always stays, even when it alone weighs more than the budget, so a caller can
// always read back what it just stored.
//
// Heavy results that many views share (laid-out formulas, highlighted code, diagram pictures,
// decoded images) live in caches of this kind rather than in the views, so memory follows the
// budget and not the number of views ever built.

#include <QHash>
#include <QtGlobal>

#include <algorithm>
#include <list>
#include <utility>

namespace quenda {

template <typename Key, typename Value> class LruCache {
public:
    explicit LruCache(qint64 budgetBytes) : _budget(budgetBytes) {}
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    // The value stored for `key`, now the most recently used; null when absent. The pointer
    // stays valid until the next insert, remove or clear.
    const Value* find(const Key& key) {
        auto it = _index.find(key);
        if (it == _index.end())
            return nullptr;
        _order.splice(_order.begin(), _order, it.value());
        return &it.value()->value;
    }
    bool contains(const Key& key) const { return _index.contains(key); }

    // Stores `value` (replacing an older one), then drops the least recently used entries while
    // the total passes the budget. Returns the stored value.
    const Value& insert(const Key& key, Value value, qint64 cost) {
        remove(key);
        cost = std::max<qint64>(cost, 1);
        _order.push_front(Node{key, std::move(value), cost});
        _index.insert(key, _order.begin());
        _bytes += cost;
        trim();
        return _order.front().value;
    }

    void remove(const Key& key) {
        auto it = _index.find(key);
        if (it == _index.end())
            return;
        _bytes -= it.value()->cost;
        _order.erase(it.value());
        _index.erase(it);
    }

    void clear() {
        _order.clear();
        _index.clear();
        _bytes = 0;
    }

    void setBudget(qint64 budgetBytes) {
        _budget = budgetBytes;
        trim();
    }
    qint64 budget() const { return _budget; }
    qint64 bytes() const { return _bytes; }
    int size() const { return int(_index.size()); }

private:
    struct Node {
        Key key;
        Value value;
        qint64 cost;
    };

    void trim() {
        while (_bytes > _budget && _order.size() > 1) {
            Node& last = _order.back();
            _bytes -= last.cost;
            _index.remove(last.key);
            _order.pop_back();
        }
    }

    qint64 _budget;
    qint64 _bytes = 0;
    std::list<Node> _order; // most recently used first
    QHash<Key, typename std::list<Node>::iterator> _index;
};

} // namespace quenda
