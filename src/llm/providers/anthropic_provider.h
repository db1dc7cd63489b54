#pragma once

// Anthropic Messages back-end: POST baseUrl + "/messages", streamed as server-sent events.

#include "llm/llm_backend.h"
#include "llm/tool_call_accum.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenda {

class AnthropicProvider : public LLMBackend {
public:
    using LLMBackend::LLMBackend;

    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, QString systemPrompt,
                                            StopControllerPtr stopController) override;
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, QList<Tool> tools,
                                                     ToolCallHandler onToolCall, QString systemPrompt,
                                                     StopControllerPtr stopController) override;

    // The content of one message: its text, or a list of blocks when it has images. Empty text
    // blocks are left out (the API refuses them); none when nothing at all is left to send.
    static std::optional<Json> buildContent(const ChatMessage& message);
    static Json buildMessages(const QList<ChatMessage>& messages);
    // The loop's own list of a tool turn.
    static Json buildLoopMessages(const QList<ChatMessage>& messages);
    static Json buildTools(const QList<Tool>& tools);
    Json buildBody(const QList<ChatMessage>& messages, const QString& systemPrompt) const;
    Json buildBodyWithHistory(const Json& messages, const QString& systemPrompt, const Json& tools) const;
    QNetworkRequest buildRequest() const;
    // "max_tokens", and "thinking" when a thinking budget is set.
    void putLimits(Json& body) const;

    // Per-request state across the lines of one answer.
    class EventParser : public BodyReader {
    public:
        void feed(std::string_view piece, std::vector<StreamEvent>& out) override;
        void finish(std::vector<StreamEvent>& out) override;
        void processLine(std::string_view line, std::vector<StreamEvent>& out);

    private:
        void handleEvent(const Json& event, std::vector<StreamEvent>& out);
        void takeUsage(const Json& usage);
        ToolCallAccum* openBlock();

        std::vector<std::pair<std::string, ToolCallAccum>> _accumulators; // by tool-use id, in order
        std::optional<std::string> _openBlock;
        std::optional<Json> _thinkingBlock; // an open thinking block, kept whole for the tool loop
        int _inputTokens = 0;
        int _outputTokens = 0;
        bool _inputFixed = false;
        bool _usageReported = false;
        std::string _line;
    };

    // One streamed request with this body, read by the protocol's parser.
    QCoro::AsyncGenerator<StreamEvent> streamBody(const Json& body, StopControllerPtr stopController);
};

} // namespace quenda
