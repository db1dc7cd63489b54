/*
 * Chooses the back-end for the configured provider kind once, at construction, and forwards chat,
 * tool chat and stop to it. The client's parameter order differs from the back-end's, so each call
 * reorders its arguments before passing them on.
 */
#include "llm/llm_client.h"

#include "llm/providers/anthropic_provider.h"
#include "llm/providers/gemini_provider.h"
#include "llm/providers/openai_provider.h"
#include "llm/providers/proxy_provider.h"

namespace quenda {

namespace {

// ApiProvider::proxy, and any value outside the listed cases, falls through the switch to the
// ProxyProvider.
std::shared_ptr<LLMBackend> makeBackend(LLMConfig config) {
    switch (config.provider) {
    case ApiProvider::openai:
        return std::make_shared<OpenAIProvider>(std::move(config));
    case ApiProvider::anthropic:
        return std::make_shared<AnthropicProvider>(std::move(config));
    case ApiProvider::gemini:
        return std::make_shared<GeminiProvider>(std::move(config));
    case ApiProvider::proxy:
        break;
    }
    return std::make_shared<ProxyProvider>(std::move(config));
}

} // namespace

LLMClient::LLMClient(LLMConfig config) : _backend(makeBackend(std::move(config))) {}

std::unique_ptr<LLMClient> LLMClient::create(const QString& apiKey, const QString& baseUrl,
                                             const QString& model, ApiProvider provider) {
    // Goes through LLMConfig::make, so an Anthropic client gets its 4096-token default here.
    return std::make_unique<LLMClient>(LLMConfig::make(apiKey, baseUrl, model, provider));
}

QCoro::AsyncGenerator<StreamEvent> LLMClient::chat(QList<ChatMessage> messages,
                                                   StopControllerPtr stopController, QString systemPrompt) {
    // The stop controller comes before the system prompt in the client's signature but after it in
    // the back-end's.
    return _backend->chat(std::move(messages), std::move(systemPrompt), std::move(stopController));
}

QCoro::AsyncGenerator<StreamEvent> LLMClient::chatWithTools(QList<ChatMessage> messages,
                                                            ToolCallHandler onToolCall,
                                                            StopControllerPtr stopController,
                                                            QString systemPrompt, QList<Tool> tools) {
    return _backend->chatWithTools(std::move(messages), std::move(tools), std::move(onToolCall),
                                   std::move(systemPrompt), std::move(stopController));
}

void LLMClient::stop() {
    // The back-end aborts only its most recently opened request.
    _backend->stop();
}

} // namespace quenda
