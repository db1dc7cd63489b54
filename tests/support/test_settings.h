/*
 * Implements the chat settings interface with plain public fields, so a test can preset each value
 * or read back what the controller saved. Models live in a list and are looked up by id.
 */
#pragma once

// Settings kept in memory, for tests of the chat controller on its own.

#include "controllers/chat_settings.h"

namespace quenda::test {

class TestSettings : public ChatSettings {
public:
    QList<ModelConfig> modelList;
    QString askId;
    QString agentId;
    QString workspace;
    ConversationMode savedMode = ConversationMode::ask;

    // Returns a reference into modelList so the caller can adjust the new entry; appending another
    // model may invalidate it. The display name is set to the id.
    ModelConfig& addModel(const QString& id, const QString& baseUrl, const QString& model = "test-model",
                          const QString& apiKey = "sk-test") {
        ModelConfig m;
        m.id = id;
        m.name = id;
        m.baseUrl = baseUrl;
        m.model = model;
        m.apiKey = apiKey;
        modelList.append(m);
        return modelList.last();
    }

    ConversationMode conversationMode() const override { return savedMode; }
    std::optional<ModelConfig> askModel() const override { return find(askId); }
    std::optional<ModelConfig> agentModel() const override { return find(agentId); }
    QString workspacePath() const override { return workspace; }
    QList<ModelConfig> models() const override { return modelList; }
    void setAskModel(const QString& id) override { askId = id; }
    void setAgentModel(const QString& id) override { agentId = id; }
    void setWorkspacePath(const QString& path) override { workspace = path; }
    void setConversationMode(ConversationMode mode) override { savedMode = mode; }

private:
    // Linear search where the first entry with a matching id wins; an id that matches no entry
    // gives no model.
    std::optional<ModelConfig> find(const QString& id) const {
        for (const ModelConfig& m : modelList)
            if (m.id == id)
                return m;
        return std::nullopt;
    }
};

} // namespace quenda::test
