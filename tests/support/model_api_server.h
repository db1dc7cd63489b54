#pragma once

// Local model servers for tests: a real HTTP server on 127.0.0.1 (SseServer) whose answers are
// chat turns in the streaming format of one model API: chat completions, Responses, Anthropic
// Messages or Gemini. A turn is either a text reply streamed in pieces or a request for one tool
// call, each with token usage. Point a model of that kind at apiBaseUrl().

#include "models/model_config.h"
#include "support/sse_server.h"

#include <chrono>
#include <string>
#include <vector>

namespace quenda::test {

// One text reply streamed as `pieces`, one event (or object) a piece, `delay` apart.
ScriptedResponse modelTextTurn(ApiProvider api, const std::vector<std::string>& pieces,
                               std::chrono::milliseconds delay = std::chrono::milliseconds(30));

// A turn that asks for one tool call, `arguments` being the text of a JSON object.
ScriptedResponse modelToolCallTurn(ApiProvider api, const std::string& callId, const std::string& name,
                                   const std::string& arguments);

// Gemini's other answer form: one JSON array, pretty-printed, each object over many lines.
ScriptedResponse geminiArrayTextTurn(const std::vector<std::string>& pieces);

// The usage every turn reports.
constexpr int kModelTurnInputTokens = 21;
constexpr int kModelTurnOutputTokens = 7;

class ModelApiServer : public SseServer {
public:
    explicit ModelApiServer(ApiProvider api) : _api(api) {}

    ApiProvider api() const { return _api; }
    // The base URL to configure: the server address and the API's version folder ("/v1", or
    // "/v1beta" for Gemini).
    QString apiBaseUrl() const;

    void answerText(const std::vector<std::string>& pieces,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(30)) {
        enqueue(modelTextTurn(_api, pieces, delay));
    }
    void answerToolCall(const std::string& callId, const std::string& name, const std::string& arguments) {
        enqueue(modelToolCallTurn(_api, callId, name, arguments));
    }

private:
    ApiProvider _api;
};

} // namespace quenda::test
