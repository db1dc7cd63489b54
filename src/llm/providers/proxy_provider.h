#pragma once

// OpenAI-compatible chat-completions back-end: POST baseUrl + "/chat/completions", streamed.

#include "llm/llm_backend.h"
#include "llm/think_tags.h"
#include "llm/tool_call_accum.h"

#include <map>
#include <string_view>
#include <vector>

namespace quenda {

class ProxyProvider : public LLMBackend {
public:
    using LLMBackend::LLMBackend;

    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, QString systemPrompt,
                                            StopControllerPtr stopController) override;
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, QList<Tool> tools,
                                                     ToolCallHandler onToolCall, QString systemPrompt,
                                                     StopControllerPtr stopController) override;

    // The "messages" list: the system prompt first, then one entry per message.
    static Json buildMessages(const QList<ChatMessage>& messages, const QString& systemPrompt);
    static Json buildTools(const QList<Tool>& tools);
    QNetworkRequest buildRequest() const;

    // Per-request state across the event blocks of one answer.
    class EventParser {
    public:
        void processEventBlock(std::string_view block, std::vector<StreamEvent>& out);
        int parseFailures() const { return _parseFailures; }

    private:
        void flushToolCalls(std::vector<StreamEvent>& out);
        void handleChunk(const Json& chunk, std::vector<StreamEvent>& out);
        // The delta's thinking: "reasoning_content", or else "reasoning".
        static void emitReasoning(const std::optional<std::string>& reasoningContent,
                                  const std::optional<std::string>& reasoning, std::vector<StreamEvent>& out);

        int _promptTokens = 0;
        int _completionTokens = 0;
        bool _usageReported = false;
        std::vector<std::pair<long long, ToolCallAccum>> _accumulators; // in order of first sight
        int _parseFailures = 0;
        ThinkTagSplitter _think;
    };

    // One streamed request with this body, read by the protocol's parser.
    QCoro::AsyncGenerator<StreamEvent> streamBody(const Json& body, StopControllerPtr stopController);
};

} // namespace quenda
