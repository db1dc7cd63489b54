#pragma once

// What the chat controller needs from the settings store. SettingsProvider implements it; the
// chat controller keeps a non-owning pointer and never outlives the store.

#include "models/message.h"
#include "models/model_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace quenda {

class ChatSettings {
public:
    virtual ~ChatSettings() = default;

    // The mode that was active when the application last ran.
    virtual ConversationMode conversationMode() const = 0;
    // The model chosen for Ask / Agent mode, enabled or not; none without a choice.
    virtual std::optional<ModelConfig> askModel() const = 0;
    virtual std::optional<ModelConfig> agentModel() const = 0;
    virtual QString workspacePath() const = 0;
    virtual QList<ModelConfig> models() const = 0;

    // Each write is saved before the call returns; a failed write throws std::runtime_error.
    virtual void setAskModel(const QString& id) = 0;
    virtual void setAgentModel(const QString& id) = 0;
    virtual void setWorkspacePath(const QString& path) = 0;
    virtual void setConversationMode(ConversationMode mode) = 0;
};

} // namespace quenda
