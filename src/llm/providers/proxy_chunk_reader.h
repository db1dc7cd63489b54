#pragma once

// Reads the members of a chat-completion chunk that the stream needs without building a JSON
// document: most chunks carry one small text delta, and building a document for each would cost
// more than the rest of the stream handling together.

#include <optional>
#include <string>
#include <string_view>

namespace quenda {

struct ProxyChunkSummary {
    bool wellFormed = false; // a complete JSON object
    bool simple = true;      // nothing that needs the full reader: no tool calls, no odd types
    std::optional<long long> promptTokens;
    std::optional<long long> completionTokens;
    bool hasDelta = false; // choices[0].delta is an object
    std::optional<std::string> content;
    std::optional<std::string> reasoningContent; // "reasoning_content" of the delta
    std::optional<std::string> reasoning;        // "reasoning" of the delta
    std::optional<std::string> finishReason;
};

ProxyChunkSummary readProxyChunk(std::string_view json);

} // namespace quenda
