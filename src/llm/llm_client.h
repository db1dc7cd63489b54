#pragma once

// The one way the chat controller talks to a model: a client holding the back-end of the model's
// provider kind.

#include "llm/llm_backend.h"
#include "llm/llm_models.h"

#include <memory>

namespace quenda {

class LLMClient {
public:
    explicit LLMClient(LLMConfig config);

    static std::unique_ptr<LLMClient> create(const QString& apiKey, const QString& baseUrl,
                                             const QString& model, ApiProvider provider);

    const LLMConfig& config() const { return _backend->config(); }

    // Lazy: nothing is sent until the stream is iterated; destroying it ends the request.
    QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, StopControllerPtr stopController,
                                            QString systemPrompt);
    QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, ToolCallHandler onToolCall,
                                                     StopControllerPtr stopController, QString systemPrompt,
                                                     QList<Tool> tools);

    // Closes the open connection at once.
    void stop();

private:
    std::shared_ptr<LLMBackend> _backend;
};

} // namespace quenda
