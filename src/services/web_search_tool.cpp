#include "services/web_search_tool.h"

#include "web_search/web_search_manager.h"

namespace quenda {

namespace {

// A plain function, not a capturing lambda: the coroutine keeps its own copy of the configuration
// and its manager for as long as the search runs.
QCoro::Task<QList<WebSearchHit>> searchOnce(WebSearchConfig config, QString query) {
    const std::unique_ptr<WebSearchManager> manager = WebSearchManager::fromConfig(config);
    const QList<SearchResult> results = co_await manager->search(query);
    QList<WebSearchHit> hits;
    hits.reserve(results.size());
    for (const SearchResult& result : results)
        hits.append(WebSearchHit{result.title, result.url, result.snippet});
    co_return hits;
}

} // namespace

WebSearchFunction webSearchFunctionFor(const WebSearchConfig& config) {
    return [config](QString query) { return searchOnce(config, std::move(query)); };
}

} // namespace quenda
