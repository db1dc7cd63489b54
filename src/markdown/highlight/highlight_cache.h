// Highlight results shared by every code block of the process, keyed by the language word and the
// whole code, so that building a block again (a reply rebuilt when its message comes back into
// view, the same snippet in two replies) does not run the grammar again. Byte budget, least
// recently used out first. Safe to use from several threads at once (blocks highlight long code on
// the thread pool).
#pragma once

#include "markdown/highlight/highlight.h"

#include <QtGlobal>

#include <memory>
#include <mutex>

namespace quenda {
template <typename Key, typename Value> class LruCache;
}

namespace quenda::markdown {

// What highlighting some code gave: nothing when it is shown plain (unknown language, too slow).
using SharedHighlight = std::shared_ptr<const std::optional<HighlightResult>>;

class HighlightCache {
public:
    static HighlightCache& instance();
    ~HighlightCache();

    // What the kept results may weigh together (code text included).
    static constexpr qint64 kBudget = 8LL * 1024 * 1024;

    // The result for `code` in `language`, highlighted now unless it is kept already.
    SharedHighlight highlight(const QString& code, const QString& language);
    // The kept result, or null when this code has not been highlighted (or was evicted).
    SharedHighlight find(const QString& code, const QString& language);
    // Drops the result of `code` (a streamed block's text that has grown past it).
    void forget(const QString& code, const QString& language);

    qint64 bytes() const;
    int size() const;
    // How many times the grammar ran for a lookup that found nothing kept.
    int runs() const;
    void clear();

private:
    HighlightCache();
    mutable std::mutex _mutex;
    std::unique_ptr<LruCache<QString, SharedHighlight>> _entries;
    int _runs = 0;
};

} // namespace quenda::markdown
