/*
 * Maps a model id to a context-window size by substring matching against a fixed table of id
 * fragments. The table is copied once into a list sorted longest fragment first.
 * `inferMaxContextTokens` lowercases the id and returns the tokens of the first fragment found
 * anywhere in it. A fragment is therefore tried before every shorter fragment that could also
 * match the same id.
 */
#include "constants/model_context_limits.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quenda {

namespace {

// Fragments are written in lower case because they are compared against the lowercased id.
struct Limit {
    const char* fragment;
    int tokens;
};

// Table order only matters between fragments of equal length; the stable sort keeps it for those.
constexpr Limit kLimits[] = {
    {"claude-mythos-5-0", 1000000},
    {"claude-opus-4-6", 1000000},
    {"claude-sonnet-4-6", 1000000},
    {"claude-sonnet-4-5", 1000000},
    {"claude-opus-4-5", 200000},
    {"claude-opus-4.6", 1000000},
    {"claude-sonnet-4.6", 1000000},
    {"claude-sonnet-4.5", 1000000},
    {"claude-opus-4.5", 200000},
    {"claude-haiku-4.5", 200000},
    {"gpt-5.4", 1000000},
    {"gpt-5.3", 1000000},
    {"gpt-5.3-codex", 400000},
    {"gpt-5.3-chat", 128000},
    {"gpt-5.2-codex", 400000},
    {"gpt-5.2-pro", 400000},
    {"gpt-5.2-chat", 128000},
    {"gpt-5.2", 400000},
    {"gpt-5.1-codex", 400000},
    {"gpt-audio", 128000},
    {"gemini-3.1", 1048576},
    {"gemini-3", 1048576},
    {"gemini-2.5", 1048576},
    {"gemini-2.0", 1048576},
    {"deepseek-v3.2", 128000},
    {"deepseek-v3.1", 128000},
    {"deepseek", 128000},
    {"qwen3.5-plus", 1000000},
    {"qwen3.5-flash", 1000000},
    {"qwen3.5", 262144},
    {"qwen3", 262144},
    {"grok-4", 2000000},
    {"seed-2.0", 262144},
    {"seed-1.6", 262144},
    {"kimi-k2.5", 256000},
    {"glm-5.1", 200000},
    {"glm-5", 200000},
    {"glm-4.7", 200000},
    {"glm-4.6", 200000},
    {"mistral-large", 262144},
    {"devstral", 262144},
    {"minimax-m2.7", 200000},
    {"minimax-m2.5", 200000},
    {"minimax-m2.1", 200000},
    {"minimax-m2", 65536},
};

// Longest fragments first, so that "gpt-5.2-codex" wins over "gpt-5.2". Built once.
const std::vector<std::pair<QString, int>>& sortedLimits() {
    // A function-local static, built on the first call and then shared.
    static const std::vector<std::pair<QString, int>> sorted = [] {
        std::vector<std::pair<QString, int>> list;
        for (const Limit& limit : kLimits)
            list.emplace_back(QString::fromLatin1(limit.fragment), limit.tokens);
        // Sorts by descending length, so a 13-character fragment is tried before a 7-character
        // fragment it contains.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return list;
    }();
    return sorted;
}

} // namespace

int inferMaxContextTokens(const QString& modelId) {
    const QString name = modelId.toLower();
    // Linear scan with `contains`, so a fragment matches wherever it appears in the id, including
    // after a prefix.
    for (const auto& [fragment, tokens] : sortedLimits())
        if (name.contains(fragment)) return tokens;
    // Fallback for an id that contains no fragment, the empty id included.
    return 128000;
}

} // namespace quenda
