// Web search: Ask mode answers through the single "web_search" tool while search is enabled, and
// the tool service searches with a copy of the configuration in force.
#include "controllers/chat_provider.h"

#include "controllers/system_prompt.h"
#include "services/web_search_tool.h"
#include "web_search/web_search_manager.h"

namespace quenda {

void ChatProvider::onWebSearchManagerChanged(WebSearchManager* manager) {
    _webSearchManager = manager;
    giveToolsWebSearch();
    notify();
}

bool ChatProvider::webSearchEnabled() const {
    return _webSearchManager && _webSearchManager->config().enabled;
}

void ChatProvider::giveToolsWebSearch() {
    if (!_toolService)
        return;
    if (_webSearchManager)
        _toolService->setWebSearch(webSearchFunctionFor(_webSearchManager->config()));
    else
        _toolService->setWebSearch({});
}

QCoro::Task<> ChatProvider::_sendAskWithWebSearch(Question text) {
    const TurnPtr turn = beginTurn(text);
    Json definitions = Json::array();
    definitions.push_back(webSearchToolDefinition());
    const QList<Tool> tools = _convertToolDefs(definitions);
    Json toolJson = Json::array();
    for (const Tool& tool : tools)
        toolJson.push_back(tool.toJson());
    // Named, not temporaries: the arguments must outlive the awaited call as plain locals.
    ReplyOpener open = [this, turn, tools](QList<ChatMessage> history, QString systemPrompt) {
        return turn->client->chatWithTools(std::move(history), _makeToolCallHandler(turn),
                                           turn->stopController, std::move(systemPrompt), tools);
    };
    const QString systemPrompt = askSystemPrompt();
    const std::optional<QString> toolDefinitionsJson = toQ(toolJson.dump());
    co_await followReply(turn, std::move(open), systemPrompt, toolDefinitionsJson, false);
}

} // namespace quenda
