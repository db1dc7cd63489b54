#include "llm/llm_client.h"

#include "llm/providers/proxy_provider.h"

namespace quenda {

namespace {

// Stands in for a wire protocol this build does not speak yet; every request fails clearly.
class UnsupportedProvider : public LLMBackend {
public:
    using LLMBackend::LLMBackend;

    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage>, QString, StopControllerPtr) override {
        return fail(apiProviderName(config().provider));
    }
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage>, QList<Tool>, ToolCallHandler,
                                                     QString, StopControllerPtr) override {
        return fail(apiProviderName(config().provider));
    }

private:
    static QCoro::AsyncGenerator<StreamEvent> fail(QString provider) {
        StreamEvent event =
            StreamEvent::makeError(QStringLiteral("请求失败: unsupported provider ") + provider);
        co_yield event;
    }
};

std::shared_ptr<LLMBackend> makeBackend(LLMConfig config) {
    switch (config.provider) {
    case ApiProvider::proxy:
        return std::make_shared<ProxyProvider>(std::move(config));
    default:
        return std::make_shared<UnsupportedProvider>(std::move(config));
    }
}

} // namespace

LLMClient::LLMClient(LLMConfig config) : _backend(makeBackend(std::move(config))) {}

std::unique_ptr<LLMClient> LLMClient::create(const QString& apiKey, const QString& baseUrl,
                                             const QString& model, ApiProvider provider) {
    return std::make_unique<LLMClient>(LLMConfig::make(apiKey, baseUrl, model, provider));
}

QCoro::AsyncGenerator<StreamEvent> LLMClient::chat(QList<ChatMessage> messages,
                                                   StopControllerPtr stopController, QString systemPrompt) {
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
    _backend->stop();
}

} // namespace quenda
