// The agent turn: the model may call tools, each call runs and its result goes back, until the
// model answers without a tool.
#include "controllers/chat_provider.h"

#include "utils/token_estimator.h"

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

QCoro::Task<> ChatProvider::_sendWithTools(QString text) {
    const TurnPtr turn = beginTurn(text);
    qDebug().noquote() << "[ChatProvider] webSearch=null, provider=null";

    Json definitions = ToolService::toolDefinitions();
    QStringList names;
    for (const Json& definition : definitions)
        names << toQ(definition["function"].value("name", std::string()));
    qDebug().noquote() << "[ChatProvider] tools: " + names.join(QStringLiteral(", "));

    const QList<Tool> tools = _convertToolDefs(definitions);
    Json toolJson = Json::array();
    for (const Tool& tool : tools)
        toolJson.push_back(tool.toJson());
    co_await runToolTurn(turn, tools, toQ(toolJson.dump()), _systemPrompt(), true);
}

QCoro::Task<> ChatProvider::runToolTurn(TurnPtr turn, QList<Tool> tools, QString toolDefinitionsJson,
                                        QString systemPrompt, bool logTokenSource) {
    const QString provider = apiProviderName(turn->client->config().provider);
    {
        QList<ChatMessagePtr> sent = turn->conversation->messages;
        sent.removeLast(); // the placeholder
        _checkContextUsage(estimateInputTokens(provider, sent, systemPrompt, toolDefinitionsJson));
    }
    notify();

    const QList<ChatMessage> history = requestHistory(*turn->conversation);
    QPointer<ChatProvider> self(this);
    try {
        auto stream = turn->client->chatWithTools(history, _makeToolCallHandler(turn), turn->stopController,
                                                  systemPrompt, tools);
        QCORO_FOREACH(StreamEvent & event, stream) {
            if (!self)
                co_return;
            if (isAbandoned(turn) || turn->stopController->isStopped())
                break;
            switch (event.type) {
            case StreamEventType::text:
                applyText(turn, event.text);
                break;
            case StreamEventType::toolCall:
            case StreamEventType::rawFunctionCall:
                break; // the handler does the work
            case StreamEventType::done: {
                ChatMessage& m = *turn->message;
                m.status = MessageStatus::done;
                if (event.usage) {
                    m.inputTokens = event.usage->inputTokens;
                    m.outputTokens = event.usage->outputTokens;
                }
                const bool precise = event.usage && event.usage->inputTokens > 0;
                if (logTokenSource) {
                    qDebug().noquote()
                        << QStringLiteral("[TokenTracker] source=%1, precise=%2")
                               .arg(precise ? QStringLiteral("API精确值") : QStringLiteral("本地估算"))
                               .arg(event.usage ? QString::number(event.usage->inputTokens)
                                                : QStringLiteral("null"));
                }
                if (isActive(turn)) {
                    if (precise)
                        _checkContextUsage(event.usage->inputTokens);
                    else
                        _checkContextUsage(estimateInputTokens(provider, turn->conversation->messages,
                                                               systemPrompt, toolDefinitionsJson));
                }
                break;
            }
            case StreamEventType::error:
                applyError(turn, event.message);
                break;
            }
        }
    } catch (const std::exception& error) {
        if (self && !isAbandoned(turn))
            applyError(turn, QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    endTurn(turn);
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
        result = co_await turn->tools->executeTool(name, arguments);
        const Json parsed = Json::parse(result.toStdString());
        success = parsed.is_object() && parsed.contains("success") && parsed["success"].is_boolean() &&
                  parsed["success"].get<bool>();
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
