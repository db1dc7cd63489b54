// The agent turn: the model may call tools, each call runs and its result goes back, until the
// model answers without a tool.
#include "controllers/chat_provider.h"

#include "controllers/system_prompt.h"
#include "services/tool_result.h"
#include "utils/token_estimator.h"
#include "web_search/web_search_manager.h"

#include <QDebug>

namespace quenda {

QList<Tool> ChatProvider::_convertToolDefs(const Json& definitions) {
    QList<Tool> tools;
    if (!definitions.is_array())
        return tools;
    for (const Json& definition : definitions) {
        auto function = definition.find("function");
        if (function == definition.end() || !function->is_object())
            continue;
        Tool tool;
        tool.name = stringOr(*function, "name", {});
        tool.description = stringOr(*function, "description", {});
        auto parameters = function->find("parameters");
        if (parameters != function->end())
            tool.parameters = *parameters;
        tools.append(std::move(tool));
    }
    return tools;
}

QCoro::Task<> ChatProvider::_sendWithTools(Question text) {
    const TurnPtr turn = beginTurn(text);
    if (_webSearchManager)
        qDebug().noquote() << "[ChatProvider] webSearch=" +
                                  QString::fromLatin1(_webSearchManager->config().enabled ? "true"
                                                                                          : "false") +
                                  ", provider=" +
                                  webSearchProviderName(_webSearchManager->config().activeProvider);
    else
        qDebug().noquote() << "[ChatProvider] webSearch=null, provider=null";

    Json definitions = ToolService::toolDefinitions();
    if (_mcpService)
        for (const Json& definition : _mcpService->toolDefinitions())
            definitions.push_back(definition);
    if (webSearchEnabled())
        definitions.push_back(webSearchToolDefinition());
    QStringList names;
    for (const Json& definition : definitions)
        names << toQ(definition["function"].value("name", std::string()));
    qDebug().noquote() << "[ChatProvider] tools: " + names.join(QStringLiteral(", "));

    const QList<Tool> tools = _convertToolDefs(definitions);
    Json toolJson = Json::array();
    for (const Tool& tool : tools)
        toolJson.push_back(tool.toJson());
    // Named, not temporaries: the arguments must outlive the awaited call as plain locals.
    ReplyOpener open = [this, turn, tools](QList<ChatMessage> history, QString systemPrompt) {
        return turn->client->chatWithTools(std::move(history), _makeToolCallHandler(turn),
                                           turn->stopController, std::move(systemPrompt), tools);
    };
    const QString systemPrompt = _systemPrompt();
    const std::optional<QString> toolDefinitionsJson = toQ(toolJson.dump());
    co_await followReply(turn, std::move(open), systemPrompt, toolDefinitionsJson, true);
}

ToolCallHandler ChatProvider::_makeToolCallHandler(const TurnPtr& turn) {
    QPointer<ChatProvider> self(this);
    return [self, turn](ToolCall call) { return runToolCall(self, turn, std::move(call)); };
}

QCoro::Task<ToolResult> ChatProvider::runToolCall(QPointer<ChatProvider> self, TurnPtr turn, ToolCall call) {
    // The call belongs to its turn: a stopped or abandoned turn still records its results on its
    // own message, but only the running turn shows them as the controller's active calls.
    auto publish = [&](bool notifyListeners) {
        turn->message->toolCalls = turn->activeToolCalls;
        if (!self)
            return;
        if (self->isActive(turn))
            self->_activeToolCalls = turn->activeToolCalls;
        if (notifyListeners && !self->isAbandoned(turn))
            self->notify();
    };

    call.startedAt = QDateTime::currentDateTime();
    call.isExecuting = true;
    call.result.reset();
    const qsizetype index = turn->activeToolCalls.size();
    turn->activeToolCalls.append(call);
    publish(true);

    QString result;
    bool success = false;
    try {
        if (!turn->tools)
            throw std::runtime_error("Exception: tool service unavailable");
        const QString name = call.name;
        const Json arguments = call.arguments;
        const ToolCancellationPtr cancel = turn->cancel;
        QPointer<McpService> mcp = self ? self->_mcpService : nullptr;
        if (mcp && McpService::isMcpTool(name)) {
            // Stopping the turn cancels the call on its server.
            const StopControllerPtr stop = turn->stopController;
            result = co_await mcp->executeTool(name, arguments, stop);
        } else {
            result = co_await turn->tools->executeTool(name, arguments, cancel);
        }
        if (result.size() > kToolResultLimit) {
            // Too large to parse on this thread, to send in every later request and to keep in
            // the conversation: success is read from the leading member, and the text is capped.
            result = capToolResult(result);
            success = leadingSuccess(result);
        } else {
            const Json parsed = Json::parse(result.toStdString());
            success = parsed.is_object() && parsed.contains("success") && parsed["success"].is_boolean() &&
                      parsed["success"].get<bool>();
        }
    } catch (const std::exception& error) {
        Json failure = Json::object();
        failure["success"] = false;
        failure["error"] = error.what();
        result = toQ(failure.dump());
        success = false;
    }

    ToolCall& done = turn->activeToolCalls[index];
    done.result = result;
    done.isSuccess = success;
    done.isExecuting = false;
    done.finishedAt = QDateTime::currentDateTime();
    publish(true);
    co_return ToolResult{call.id, result};
}

} // namespace quenda
