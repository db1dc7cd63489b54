// How much of the selected model's context window the open conversation uses.
#include "controllers/chat_provider.h"

#include "constants/model_context_limits.h"
#include "utils/token_estimator.h"

#include <QDebug>
#include <QTimer>

namespace quenda {

// Stores the token count as a fraction of the model's effective context limit. With no model
// selected the limit is 128000, so 32000 tokens give 0.25, logged as 25.0%. A limit of zero or
// less yields 0 rather than dividing.
void ChatProvider::_checkContextUsage(int tokens) {
    const std::optional<ModelConfig> model = selectedModel(_mode);
    const int limit = model ? model->effectiveMaxContextTokens() : 128000;
    _contextUsage = limit > 0 ? static_cast<double>(tokens) / limit : 0;
    qDebug().noquote() << QStringLiteral("[TokenTracker] mode=%1, tokens=%2, limit=%3, usage=%4%")
                              .arg(conversationModeName(_mode))
                              .arg(tokens)
                              .arg(limit)
                              .arg(_contextUsage * 100, 0, 'f', 1);
}

void ChatProvider::_refreshContextUsage() {
    const ConversationPtr conversation = currentConversation();
    if (!conversation || conversation->messages.isEmpty()) {
        _contextUsage = 0;
        return;
    }
    // A count the conversation already holds is used at once; otherwise usage reads 0 until the
    // estimate below runs.
    if (const std::optional<int> tokens = conversation->currentContextTokens()) {
        _checkContextUsage(*tokens);
        return;
    }
    _contextUsage = 0;
    // Estimating a long conversation can take a moment; do it after the screen has been drawn.
    QPointer<ChatProvider> self(this);
    const QString id = conversation->id;
    // The zero-delay timer runs on a later event-loop pass, by which time the provider may be gone
    // or another conversation open, so both are checked first.
    QTimer::singleShot(0, this, [self, id] {
        if (!self)
            return;
        const ConversationPtr current = self->currentConversation();
        if (!current || current->id != id)
            return;
        const QString provider = apiProviderName(self->connectionOf(self->_mode).provider);
        self->_checkContextUsage(estimateInputTokens(provider, current->messages, self->_systemPrompt()));
        // Listeners learn of the new usage only here, since the estimate arrives after the caller
        // returned.
        self->notify();
    });
}

} // namespace quenda
