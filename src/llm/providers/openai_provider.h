#pragma once

// Responses-style back-end: POST baseUrl + "/responses", streamed as server-sent events.

#include "llm/llm_backend.h"
#include "llm/tool_call_accum.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenda {

class OpenAIProvider : public LLMBackend {
public:
    using LLMBackend::LLMBackend;

    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, QString systemPrompt,
                                            StopControllerPtr stopController) override;
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, QList<Tool> tools,
                                                     ToolCallHandler onToolCall, QString systemPrompt,
                                                     StopControllerPtr stopController) override;

    // One history message as an input item.
    static Json buildMessageItem(const ChatMessage& message);
    // "input" of a plain chat: the text alone for a single user message, otherwise the item list.
    static Json buildInput(const QList<ChatMessage>& messages);
    // The items of every message that is not a system message.
    static Json buildInputItems(const QList<ChatMessage>& messages);
    static Json buildTools(const QList<Tool>& tools);
    Json buildChatBody(const QList<ChatMessage>& messages, const QString& systemPrompt) const;
    QNetworkRequest buildRequest() const;

    // Per-request state across the event blocks of one answer.
    class EventParser {
    public:
        void processEventBlock(std::string_view block, std::vector<StreamEvent>& out);

    private:
        void handleEvent(const Json& event, std::vector<StreamEvent>& out);
        void finishResponse(const Json& response, std::vector<StreamEvent>& out);
        ToolCallAccum& accumFor(const std::string& itemId);
        void emitCall(const std::string& itemId, const ToolCallAccum& accum, std::vector<StreamEvent>& out);

        int _inputTokens = 0;
        int _outputTokens = 0;
        bool _usageReported = false;
        std::vector<std::pair<std::string, ToolCallAccum>> _accumulators; // by output item id, in order
        int _parseFailures = 0;
    };

    // One streamed request with this body, read by the protocol's parser.
    QCoro::AsyncGenerator<StreamEvent> streamBody(const Json& body, StopControllerPtr stopController);
};

} // namespace quenda
