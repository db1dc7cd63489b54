/*
 * Builds connection settings, stream events and tool JSON. Each event factory sets the type and
 * only the field that type uses, leaving every other field at its default.
 */
#include "llm/llm_models.h"

namespace quenda {

LLMConfig LLMConfig::make(const QString& apiKey, const QString& baseUrl, const QString& model,
                          ApiProvider provider) {
    LLMConfig config;
    config.provider = provider;
    config.apiKey = apiKey;
    config.baseUrl = baseUrl;
    config.model = model;
    // Only Anthropic gets an output limit by default; every other provider keeps maxTokens empty.
    if (provider == ApiProvider::anthropic)
        config.maxTokens = 4096;
    return config;
}

StreamEvent StreamEvent::makeText(QString text) {
    StreamEvent e;
    e.type = StreamEventType::text;
    e.text = std::move(text);
    return e;
}

StreamEvent StreamEvent::makeToolCall(ToolCall call) {
    StreamEvent e;
    e.type = StreamEventType::toolCall;
    e.toolCall = std::move(call);
    return e;
}

StreamEvent StreamEvent::makeRawFunctionCall(Json raw) {
    StreamEvent e;
    e.type = StreamEventType::rawFunctionCall;
    e.rawCall = std::move(raw);
    return e;
}

StreamEvent StreamEvent::makeDone(std::optional<Usage> usage) {
    StreamEvent e;
    e.type = StreamEventType::done;
    // An empty `usage` means the server reported no token counts, which is not the same as counts
    // of zero.
    e.usage = usage;
    return e;
}

StreamEvent StreamEvent::makeError(QString message) {
    StreamEvent e;
    e.type = StreamEventType::error;
    e.message = std::move(message);
    return e;
}

StreamEvent StreamEvent::makeReasoning(QString text) {
    StreamEvent e;
    e.type = StreamEventType::reasoning;
    e.text = std::move(text);
    return e;
}

Json Tool::toJson() const {
    Json j = Json::object();
    j["name"] = toStd(name);
    j["description"] = toStd(description);
    // The schema is copied as it is, without any checking.
    j["parameters"] = parameters;
    return j;
}

} // namespace quenda
