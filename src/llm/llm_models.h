#pragma once

// The contract between the chat controller and the model back-ends: connection settings, the
// uniform stream events, tool definitions and the stop flag.

#include "models/message.h"
#include "models/model_config.h"
#include "utils/json_text.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenda {

struct LLMConfig {
    ApiProvider provider = ApiProvider::proxy;
    QString apiKey;
    QString baseUrl;
    QString model;
    std::optional<int> maxTokens;
    // Covers connecting and receiving the response head only, never reading the streamed body.
    std::chrono::milliseconds timeout{120'000};
    // Tokens the model may think with before answering (Anthropic, Gemini); none: thinking is not
    // asked for.
    std::optional<int> thinkingBudget;

    static LLMConfig make(const QString& apiKey, const QString& baseUrl, const QString& model,
                          ApiProvider provider);
};

// `reasoning` carries a piece of the model's thinking, shown apart from the reply and never sent
// back as part of it.
enum class StreamEventType { text, toolCall, rawFunctionCall, done, error, reasoning };

struct Usage {
    int inputTokens = 0;
    int outputTokens = 0;
};

struct StreamEvent {
    StreamEventType type = StreamEventType::text;
    QString text;               // text, reasoning: a non-empty delta
    ToolCall toolCall;          // toolCall: a complete call, arguments decoded
    Json rawCall;               // rawFunctionCall: the call in the provider's wire shape
    std::optional<Usage> usage; // done
    QString message;            // error: the text shown to the user

    static StreamEvent makeText(QString text);
    static StreamEvent makeToolCall(ToolCall call);
    static StreamEvent makeRawFunctionCall(Json raw);
    static StreamEvent makeDone(std::optional<Usage> usage);
    static StreamEvent makeError(QString message);
    static StreamEvent makeReasoning(QString text);
};

// A tool definition offered to the model.
struct Tool {
    QString name;
    QString description;
    Json parameters = Json::object();

    Json toJson() const; // {"name", "description", "parameters"}
};

// One per send: once stopped it stays stopped. Shared between the controller and the stream.
class StopController {
public:
    bool isStopped() const { return _stopped; }
    void stop() {
        if (_stopped)
            return;
        _stopped = true;
        auto callbacks = std::move(_onStop);
        _onStop.clear();
        for (auto& callback : callbacks)
            callback();
    }
    // Runs `callback` once when stop() is called (at once when already stopped). Work that can
    // be abandoned (a pending MCP call) registers here.
    void onStop(std::function<void()> callback) {
        if (_stopped)
            callback();
        else
            _onStop.push_back(std::move(callback));
    }

private:
    bool _stopped = false;
    std::vector<std::function<void()>> _onStop;
};

using StopControllerPtr = std::shared_ptr<StopController>;

// Runs one tool call and hands back its result; must not throw.
using ToolCallHandler = std::function<QCoro::Task<ToolResult>(ToolCall)>;

} // namespace quenda
