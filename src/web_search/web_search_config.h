#pragma once

// The web search configuration: which of the five services is active, each service's key (or, for
// SearXNG, base URL), how many results to ask for and whether web search is on.

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace quenda {

enum class WebSearchProvider { tavily, serper, serpApi, searxng, brave };

inline constexpr std::array<WebSearchProvider, 5> kWebSearchProviders = {
    WebSearchProvider::tavily, WebSearchProvider::serper, WebSearchProvider::serpApi,
    WebSearchProvider::searxng, WebSearchProvider::brave};

// The JSON name: "tavily", "serper", "serpApi", "searxng", "brave".
QString webSearchProviderName(WebSearchProvider provider);
// The provider of that name; Tavily for an absent or unrecognised name.
WebSearchProvider webSearchProviderFromName(const QString& name);
// What the dialog shows: "Tavily", "Serper", "SerpAPI", "SearXNG", "Brave".
QString webSearchProviderLabel(WebSearchProvider provider);

struct ProviderConfig {
    QString apiKey;
    QString baseUrl;

    ProviderConfig copyWith(std::optional<QString> apiKey = std::nullopt,
                            std::optional<QString> baseUrl = std::nullopt) const;
    bool operator==(const ProviderConfig&) const = default;
};

struct WebSearchConfig {
    bool enabled = false;
    WebSearchProvider activeProvider = WebSearchProvider::tavily;
    // One entry per provider, in provider order.
    std::array<ProviderConfig, 5> providerConfigs{};
    int resultLimit = 5;

    static WebSearchConfig defaults() { return {}; }

    const ProviderConfig& configOf(WebSearchProvider provider) const;
    const ProviderConfig& activeProviderConfig() const { return configOf(activeProvider); }
    WebSearchConfig updateProviderConfig(WebSearchProvider provider, const ProviderConfig& config) const;
    WebSearchConfig copyWith(std::optional<bool> enabled = std::nullopt,
                             std::optional<WebSearchProvider> activeProvider = std::nullopt,
                             std::optional<std::array<ProviderConfig, 5>> providerConfigs = std::nullopt,
                             std::optional<int> resultLimit = std::nullopt) const;
    bool operator==(const WebSearchConfig&) const = default;
};

struct SearchResult {
    QString title;
    QString url;
    QString snippet;
};

} // namespace quenda
