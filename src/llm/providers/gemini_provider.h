#pragma once

// Gemini back-end: POST baseUrl + "/models/" + model + ":streamGenerateContent". The answer is read
// whether it comes as server-sent events or as one streamed JSON array (one object a line or
// pretty-printed over many lines).

#include "llm/json_object_stream.h"
#include "llm/llm_backend.h"
#include "llm/sse.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quenda {

class GeminiProvider : public LLMBackend {
public:
    using LLMBackend::LLMBackend;

    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, QString systemPrompt,
                                            StopControllerPtr stopController) override;
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, QList<Tool> tools,
                                                     ToolCallHandler onToolCall, QString systemPrompt,
                                                     StopControllerPtr stopController) override;

    // The parts of one message; empty text is left out (the API refuses it).
    static Json buildParts(const ChatMessage& message);
    // One entry per message that is not a system message; messages with nothing to send are left
    // out and neighbours of the same role share one entry.
    static Json buildContents(const QList<ChatMessage>& messages);
    Json buildBody(const QList<ChatMessage>& messages, const QString& systemPrompt,
                   const QList<Tool>& tools) const;
    // A tool's parameter schema reduced to the schema fields the API accepts.
    static Json geminiSchema(const Json& schema);
    QNetworkRequest buildRequest() const;

    // A tool-call id never handed out before in this run.
    static QString newToolCallId();

    // Per-request state across the pieces of one answer.
    class EventParser : public BodyReader {
    public:
        void feed(std::string_view piece, std::vector<StreamEvent>& out) override;
        void finish(std::vector<StreamEvent>& out) override;

    private:
        enum class Format { unknown, jsonArray, eventStream };
        void handleText(std::string_view text, std::vector<StreamEvent>& out);
        void handleObject(const Json& object, std::vector<StreamEvent>& out);

        Format _format = Format::unknown;
        JsonObjectStream _objects;
        SseBlockSplitter _blocks;
        std::optional<Usage> _usage;
        bool _finished = false; // a candidate reported why it ended
    };

    // One streamed request with this body, read by the protocol's parser.
    QCoro::AsyncGenerator<StreamEvent> streamBody(const Json& body, StopControllerPtr stopController);
};

} // namespace quenda
