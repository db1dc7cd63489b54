#pragma once

// The controllers behind the window, created in start-up order: the settings store, the
// conversation store on the application folder and its search index (built in the background), the
// web search manager (loaded at once), the MCP service with its servers loaded (they connect once
// the window shows), and the chat controller, which hears of every change of the settings and of
// the web search configuration (and once at start).

#include "controllers/chat_provider.h"
#include "controllers/settings_provider.h"
#include "controllers/skill_provider.h"
#include "mcp/mcp_service.h"
#include "services/conversation_search.h"
#include "services/conversation_service.h"
#include "web_search/web_search_manager.h"

#include <memory>

namespace quenda {

struct AppControllers {
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ConversationService> conversations;
    // Built on the thread pool at start, kept current by the conversation store.
    std::unique_ptr<ConversationSearchIndex> search;
    std::unique_ptr<WebSearchManager> webSearch;
    std::unique_ptr<McpService> mcp;
    std::unique_ptr<SkillProvider> skills;
    std::unique_ptr<ChatProvider> chat;

    // Throws std::runtime_error when no key or application folder can be had.
    static AppControllers create();
    // Over an existing settings store and application folder (tests).
    static AppControllers create(std::unique_ptr<SettingsProvider> settings, const QString& appFolder);

    AppControllers() = default;
    AppControllers(AppControllers&&) = default;
    // The chat controller goes first (it may still save through the conversation store).
    AppControllers& operator=(AppControllers&& other);
    ~AppControllers();

private:
    void release();

public:
};

} // namespace quenda
