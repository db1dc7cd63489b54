/*
 * Maps web search providers to and from their stored names and dialog labels, and gives
 * copy-on-write helpers for the configuration. Each update returns a changed copy and leaves the
 * original as it was. providerConfigs is indexed by the provider's enum value, so the array keeps
 * enum order.
 */
#include "web_search/web_search_config.h"

namespace quenda {

// Every enumerator has a case. The return after the switch only serves values cast into the enum
// from outside its range.
QString webSearchProviderName(WebSearchProvider provider) {
    switch (provider) {
    case WebSearchProvider::tavily:
        return QStringLiteral("tavily");
    case WebSearchProvider::serper:
        return QStringLiteral("serper");
    case WebSearchProvider::serpApi:
        return QStringLiteral("serpApi");
    case WebSearchProvider::searxng:
        return QStringLiteral("searxng");
    case WebSearchProvider::brave:
        return QStringLiteral("brave");
    }
    return QStringLiteral("tavily");
}

WebSearchProvider webSearchProviderFromName(const QString& name) {
    // The comparison is case-sensitive, so "Tavily" or "serpapi" fall back to Tavily like an
    // unknown name.
    for (WebSearchProvider provider : kWebSearchProviders)
        if (webSearchProviderName(provider) == name)
            return provider;
    return WebSearchProvider::tavily;
}

QString webSearchProviderLabel(WebSearchProvider provider) {
    switch (provider) {
    case WebSearchProvider::tavily:
        return QStringLiteral("Tavily");
    case WebSearchProvider::serper:
        return QStringLiteral("Serper");
    case WebSearchProvider::serpApi:
        return QStringLiteral("SerpAPI");
    case WebSearchProvider::searxng:
        return QStringLiteral("SearXNG");
    case WebSearchProvider::brave:
        return QStringLiteral("Brave");
    }
    return QString();
}

// A nullopt argument keeps the field. An empty string replaces it, which is how a key is cleared.
ProviderConfig ProviderConfig::copyWith(std::optional<QString> newApiKey,
                                        std::optional<QString> newBaseUrl) const {
    ProviderConfig copy = *this;
    if (newApiKey)
        copy.apiKey = *newApiKey;
    if (newBaseUrl)
        copy.baseUrl = *newBaseUrl;
    return copy;
}

const ProviderConfig& WebSearchConfig::configOf(WebSearchProvider provider) const {
    // The enum's value is the array index: tavily 0, serper 1, serpApi 2, searxng 3, brave 4.
    return providerConfigs[static_cast<size_t>(provider)];
}

// The change applies only to the returned copy; to put it in force, the caller stores the result.
WebSearchConfig WebSearchConfig::updateProviderConfig(WebSearchProvider provider,
                                                      const ProviderConfig& config) const {
    WebSearchConfig copy = *this;
    copy.providerConfigs[static_cast<size_t>(provider)] = config;
    return copy;
}

// Each nullopt keeps the current value. Passing providerConfigs replaces all five entries at once.
WebSearchConfig WebSearchConfig::copyWith(std::optional<bool> newEnabled,
                                          std::optional<WebSearchProvider> newActiveProvider,
                                          std::optional<std::array<ProviderConfig, 5>> newProviderConfigs,
                                          std::optional<int> newResultLimit) const {
    WebSearchConfig copy = *this;
    if (newEnabled)
        copy.enabled = *newEnabled;
    if (newActiveProvider)
        copy.activeProvider = *newActiveProvider;
    if (newProviderConfigs)
        copy.providerConfigs = *newProviderConfigs;
    if (newResultLimit)
        copy.resultLimit = *newResultLimit;
    return copy;
}

} // namespace quenda
