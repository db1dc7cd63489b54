/*
 * Keeps a process-wide LRU cache of highlight results, keyed by language and code and weighted by
 * an estimate of the bytes they hold. Lookups and inserts run under one mutex, while the
 * highlighting itself runs outside it. Two threads that miss on the same key may therefore both
 * run the grammar. Failed results (none) are cached too, so the same failing code is not
 * highlighted again.
 */
#include "markdown/highlight/highlight_cache.h"

#include "utils/lru_cache.h"

namespace quenda::markdown {

namespace {

// The NUL between language and code keeps pairs apart that would otherwise concatenate alike, such
// as ("c", "pp") and ("cpp", "").
QString keyOf(const QString& code, const QString& language) {
    QString key;
    key.reserve(language.size() + 1 + code.size());
    key += language;
    key += QChar(0);
    key += code;
    return key;
}

qint64 nodesWeight(const std::vector<HighlightNode>& nodes) {
    // Counts vector capacity rather than size, recursing into children; the scope strings are not
    // counted.
    qint64 bytes = qint64(nodes.capacity()) * qint64(sizeof(HighlightNode));
    for (const HighlightNode& node : nodes)
        bytes += nodesWeight(node.children);
    return bytes;
}

// The key's text, the node tree and the bookkeeping around an entry.
qint64 weightOf(const QString& key, const std::optional<HighlightResult>& result) {
    // 128 bytes of fixed overhead plus 2 bytes for each UTF-16 code unit of the key.
    qint64 bytes = 128 + qint64(key.size()) * 2;
    if (result)
        bytes += nodesWeight(result->nodes);
    return bytes;
}

} // namespace

HighlightCache& HighlightCache::instance() {
    // Allocated and never deleted, so the cache stays usable from other threads during static
    // destruction at exit.
    static HighlightCache* cache = new HighlightCache;
    return *cache;
}

HighlightCache::HighlightCache() : _entries(std::make_unique<LruCache<QString, SharedHighlight>>(kBudget)) {}

HighlightCache::~HighlightCache() = default;

SharedHighlight HighlightCache::find(const QString& code, const QString& language) {
    const QString key = keyOf(code, language);
    std::lock_guard lock(_mutex);
    const SharedHighlight* hit = _entries->find(key);
    return hit ? *hit : nullptr;
}

SharedHighlight HighlightCache::highlight(const QString& code, const QString& language) {
    const QString key = keyOf(code, language);
    {
        std::lock_guard lock(_mutex);
        if (const SharedHighlight* hit = _entries->find(key))
            return *hit;
        // Counts only misses that go on to run the grammar.
        ++_runs;
    }
    // Outside the lock: other blocks keep reading while this one runs the grammar.
    auto result = std::make_shared<const std::optional<HighlightResult>>(highlightCode(code, language));
    // Code too long to highlight is never highlighted: nothing worth keeping its text for.
    if (code.size() > kHighlightMaxChars)
        return result;
    const qint64 cost = weightOf(key, *result);
    std::lock_guard lock(_mutex);
    return _entries->insert(key, std::move(result), cost);
}

void HighlightCache::forget(const QString& code, const QString& language) {
    const QString key = keyOf(code, language);
    std::lock_guard lock(_mutex);
    _entries->remove(key);
}

qint64 HighlightCache::bytes() const {
    std::lock_guard lock(_mutex);
    return _entries->bytes();
}

int HighlightCache::size() const {
    std::lock_guard lock(_mutex);
    return _entries->size();
}

int HighlightCache::runs() const {
    std::lock_guard lock(_mutex);
    return _runs;
}

void HighlightCache::clear() {
    std::lock_guard lock(_mutex);
    _entries->clear();
    // Clearing also resets the run counter, so runs() counts from this point on.
    _runs = 0;
}

} // namespace quenda::markdown
