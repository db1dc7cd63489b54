/*
 * Runs the chat screen's conversations in two modes, each with its own history list and current
 * conversation, and turns each send into a Turn. `beginTurn` appends the user message and a
 * streaming assistant placeholder, saves, and makes the turn the active one. `followReply` feeds
 * the client's event stream into that placeholder, and `endTurn` finishes it, hands back shared
 * state if the turn is still active, and saves again. Stopping, switching mode and `dispose` stop
 * the active reply through `releaseRunningReply`. An abandoned turn goes on only to finish its own
 * message. A settings change rebuilds the client and tool service only when the active mode's
 * connection or workspace changed.
 */
#include "controllers/chat_provider.h"

#include "controllers/error_classifier.h"
#include "controllers/skill_provider.h"
#include "controllers/system_prompt.h"
#include "services/command_process.h"
#include "utils/text_util.h"
#include "utils/token_estimator.h"

#include <QDebug>

#include <utility>

namespace quenda {

// `_store` is held by reference and must outlive the provider.
ChatProvider::ChatProvider(ConversationService& store, QObject* parent) : QObject(parent), _store(store) {}

ChatProvider::~ChatProvider() {
    // Destruction goes through `dispose`, so running replies are stopped and saved.
    dispose();
}

// ---------------------------------------------------------------- state

ConversationPtr& ChatProvider::currentSlot(ConversationMode mode) {
    // Returns a reference so callers can replace the mode's current conversation in place.
    return mode == ConversationMode::agent ? _currentAgent : _currentAsk;
}

QList<ConversationPtr>& ChatProvider::historyOf(ConversationMode mode) {
    return mode == ConversationMode::agent ? _agentConversations : _askConversations;
}

const QList<ConversationPtr>& ChatProvider::conversations() const {
    return _mode == ConversationMode::agent ? _agentConversations : _askConversations;
}

ConversationPtr ChatProvider::currentConversation() const {
    return _mode == ConversationMode::agent ? _currentAgent : _currentAsk;
}

QList<ChatMessagePtr> ChatProvider::messages() const {
    const ConversationPtr conversation = currentConversation();
    return conversation ? conversation->messages : QList<ChatMessagePtr>();
}

std::optional<ModelConfig> ChatProvider::selectedModel(ConversationMode mode) const {
    // Before any settings arrive, neither mode has a model.
    if (!_settings)
        return std::nullopt;
    return mode == ConversationMode::agent ? _settings->agentModel() : _settings->askModel();
}

const ChatProvider::Connection& ChatProvider::connectionOf(ConversationMode mode) const {
    return mode == ConversationMode::agent ? _agentConnection : _askConnection;
}

ErrorType ChatProvider::_classifyError(const QString& text) {
    return classifyError(text);
}

QString ChatProvider::_todayStr() {
    return todayString();
}

QString ChatProvider::_systemPrompt() const {
    // Without a skill provider the agent prompt gets an empty catalogue text.
    if (_mode == ConversationMode::agent)
        return agentSystemPrompt(_skillProvider ? _skillProvider->skillCatalogText() : QString());
    return askSystemPrompt();
}

void ChatProvider::setSkillProvider(SkillProvider* provider) {
    _skillProvider = provider;
}

// ---------------------------------------------------------------- settings

void ChatProvider::onSettingsChanged(ChatSettings* settings) {
    _settings = settings;
    if (!settings)
        return;
    // The mode is read from the settings only on the first call; later mode changes go through
    // `switchMode`.
    if (!_modeInitialised) {
        _mode = settings->conversationMode();
        _modeInitialised = true;
    }
    // A missing model gives empty key, URL and model name, which differs from a
    // default-constructed Connection, so the first settings without a model still count as
    // changed.
    auto connectionFrom = [](const std::optional<ModelConfig>& model) {
        Connection c;
        c.apiKey = model ? model->apiKey : QString();
        c.baseUrl = model ? model->baseUrl : QString();
        c.model = model ? model->model : QString();
        c.provider = model ? model->provider : ApiProvider::proxy;
        c.thinkingBudget = model ? model->thinkingBudget : std::nullopt;
        return c;
    };
    const std::optional<ModelConfig> askModel = settings->askModel();
    const std::optional<ModelConfig> agentModel = settings->agentModel();
    const Connection ask = connectionFrom(askModel);
    const Connection agent = connectionFrom(agentModel);
    const QString workspace = settings->workspacePath();
    const bool askChanged = !(ask == _askConnection);
    // The agent side also rebuilds when the folder changes, because the tool service is built on
    // it.
    const bool agentChanged = !(agent == _agentConnection) || workspace != _workspacePath;
    _askConnection = ask;
    _agentConnection = agent;
    _workspacePath = workspace;

    const ConversationPtr conversation = currentConversation();
    // While a conversation being opened sets the settings from its own model and folder, it is
    // not overwritten with the values it is replacing.
    if (conversation && !_applyingConversation) {
        if (_mode == ConversationMode::agent) {
            if (agentModel) {
                conversation->modelId = agentModel->id;
                // A conversation that has begun keeps the folder its tools ran in; choosing
                // another folder starts a new conversation.
                if (!workspace.isEmpty() && conversation->messages.isEmpty())
                    conversation->workspacePath = workspace;
            }
        } else if (askModel) {
            conversation->modelId = askModel->id;
        }
    }
    // Only the active mode's services are rebuilt here; the other mode's connection is stored and
    // picked up by `_initService` on `switchMode`.
    const bool activeChanged = _mode == ConversationMode::agent ? agentChanged : askChanged;
    if (activeChanged) {
        _initService();
        _refreshContextUsage();
    }
}

// Replaces the shared client and tool service; turns already running keep the pointers copied into
// them by `beginTurn`.
void ChatProvider::_initService() {
    const Connection& c = connectionOf(_mode);
    LLMConfig config = LLMConfig::make(c.apiKey, c.baseUrl, c.model, c.provider);
    config.timeout = _requestTimeout;
    config.thinkingBudget = c.thinkingBudget;
    _client = std::make_shared<LLMClient>(config);
    _toolService = std::make_shared<ToolService>(_workspacePath);
    giveToolsWebSearch();
}

// ---------------------------------------------------------------- sending

QCoro::Task<> ChatProvider::sendMessage(QString text) {
    if (_isProcessing)
        co_return;
    // Whitespace-only text counts as empty; a message with images but no text is still sent.
    if (trimUnicode(text).isEmpty() && _pendingImages.isEmpty())
        co_return;
    if (!currentConversation()) {
        // Starting a conversation clears the pending images; these belong to this message.
        const QList<ImageAttachment> images = _pendingImages;
        newChat();
        _pendingImages = images;
    }
    co_await sendTurn(text);
}

QCoro::Task<> ChatProvider::sendTurn(Question text) {
    // Services are created lazily if no settings change has created them yet.
    if (!_client)
        _initService();
    if (_mode == ConversationMode::agent) {
        if (!_toolService)
            _initService();
        co_await _sendWithTools(text);
    } else {
        co_await _sendSimple(text);
    }
}

QCoro::Task<> ChatProvider::_sendSimple(Question text) {
    // Ask mode's web search runs through the tool service, so it needs one too.
    if (webSearchEnabled()) {
        if (!_toolService)
            _initService();
        co_await _sendAskWithWebSearch(text);
    } else {
        co_await _sendAskPlain(text);
    }
}

ChatProvider::TurnPtr ChatProvider::beginTurn(const Question& text) {
    auto turn = std::make_shared<Turn>();
    turn->conversation = currentConversation();
    turn->mode = _mode;
    turn->client = _client;
    turn->stopController = std::make_shared<StopController>();
    turn->tools = _toolService;

    // With no text, nothing is appended and the conversation's last message is answered as the
    // question.
    if (text) {
        auto user = std::make_shared<ChatMessage>(MessageRole::user, trimUnicode(*text));
        user->images = _pendingImages;
        _pendingImages.clear();
        turn->conversation->messages.append(user);
    }
    // The placeholder is excluded from the estimate in `followReply` and from `requestHistory`,
    // since it is not done.
    turn->message =
        std::make_shared<ChatMessage>(MessageRole::assistant, QString(), MessageStatus::streaming);
    turn->conversation->messages.append(turn->message);

    // The new turn replaces any earlier active one; `_runningTurns` still tracks the earlier one
    // until it ends.
    _turn = turn;
    _runningTurns.append(turn);
    _isProcessing = true;
    _streamingContent.clear();
    _activeToolCalls.clear();
    _stopController = turn->stopController;
    // Written now, with the reply as it stands: a question is never lost to a quit or a crash.
    _saveChat(turn->conversation, turn->mode, true);
    return turn;
}

bool ChatProvider::isAbandoned(const TurnPtr& turn) const {
    // The user opened another conversation or switched mode: the reply is no longer shown.
    const ConversationPtr current = currentConversation();
    // Compared by id; having no current conversation also counts as abandoned.
    return !current || current->id != turn->conversation->id;
}

void ChatProvider::endThinking(Turn& turn) {
    // Zero means no stretch is open, so repeated calls add nothing.
    if (turn.thinkingSince == 0)
        return;
    // A stretch begun at 10000 ms and ended at 12500 ms adds 2500 to `reasoningMs`.
    const qint64 spent = QDateTime::currentMSecsSinceEpoch() - turn.thinkingSince;
    turn.message->reasoningMs = turn.message->reasoningMs.value_or(0) + static_cast<int>(spent);
    turn.thinkingSince = 0;
}

void ChatProvider::applyReasoning(const TurnPtr& turn, const QString& delta) {
    QString reasoning = turn->message->reasoning.value_or(QString());
    // The first reasoning delta of a stretch starts the clock.
    if (turn->thinkingSince == 0) {
        turn->thinkingSince = QDateTime::currentMSecsSinceEpoch();
        // Thinking again after a tool call or some reply text: a new paragraph, not run-on text.
        if (!reasoning.isEmpty() && !reasoning.endsWith(QLatin1Char('\n')))
            reasoning += QStringLiteral("\n\n");
    }
    turn->message->reasoning = reasoning + delta;
    notify();
}

void ChatProvider::applyText(const TurnPtr& turn, const QString& delta) {
    endThinking(*turn);
    turn->streamingContent += delta;
    turn->message->content = turn->streamingContent;
    // The message always gets the text; only the active turn mirrors it into the screen-facing
    // `_streamingContent`.
    if (isActive(turn))
        _streamingContent = turn->streamingContent;
    notify();
}

void ChatProvider::applyError(const TurnPtr& turn, const QString& message) {
    ChatMessage& m = *turn->message;
    if (m.errorType == ErrorType::cancelled)
        return; // the user stopped it; the closed connection's complaint changes nothing
    // Any other error overrides the status, even of a message already marked done.
    m.status = MessageStatus::error;
    m.errorType = _classifyError(message);
    m.errorMessage = message;
}

// Sends every user message and only finished replies; the streaming placeholder and failed or
// stopped replies are left out.
QList<ChatMessage> ChatProvider::requestHistory(const Conversation& conversation) {
    QList<ChatMessage> history;
    for (const ChatMessagePtr& m : conversation.messages)
        if (m->status == MessageStatus::done || m->role == MessageRole::user)
            history.append(*m);
    return history;
}

void ChatProvider::endTurn(const TurnPtr& turn) {
    // Removed first so `dispose` never stops or saves this turn again.
    _runningTurns.removeAll(turn);
    endThinking(*turn);
    // A stream that ended without an error is treated as a finished reply; error status is kept.
    if (turn->message->status == MessageStatus::streaming)
        turn->message->status = MessageStatus::done;
    if (isActive(turn)) {
        // Only the turn that is still running owns these; a stopped or abandoned one has
        // already handed them back.
        _streamingContent.clear();
        _isProcessing = false;
        _turn.reset();
    }
    // A conversation deleted while its reply ran is not written back, which would undo the
    // deletion.
    if (!_deletedIds.contains(turn->conversation->id))
        _saveChat(turn->conversation, turn->mode, true);
    _releaseMemorySoon();
    notify();
}

QCoro::Task<> ChatProvider::_sendAskPlain(Question text) {
    const TurnPtr turn = beginTurn(text);
    // Named, not temporaries: the arguments must outlive the awaited call as plain locals.
    ReplyOpener open = [turn](QList<ChatMessage> history, QString systemPrompt) {
        // Captures the turn, so the request uses the turn's own client and stop controller even
        // after the provider replaces its own.
        return turn->client->chat(std::move(history), turn->stopController, std::move(systemPrompt));
    };
    const QString systemPrompt = _systemPrompt();
    co_await followReply(turn, std::move(open), systemPrompt, std::nullopt, false);
}

QCoro::Task<> ChatProvider::followReply(TurnPtr turn, ReplyOpener open, QString systemPrompt,
                                        std::optional<QString> toolDefinitionsJson, bool logTokenSource) {
    const QString provider = apiProviderName(turn->client->config().provider);
    {
        QList<ChatMessagePtr> sent = turn->conversation->messages;
        sent.removeLast(); // the placeholder
        // The estimate works on a copy, so the conversation's own list keeps its placeholder.
        _checkContextUsage(estimateInputTokens(provider, sent, systemPrompt, toolDefinitionsJson));
    }
    notify();

    // After any await the provider may be gone; once `self` is null no member may be touched.
    QPointer<ChatProvider> self(this);
    try {
        auto stream = open(requestHistory(*turn->conversation), systemPrompt);
        QCORO_FOREACH(StreamEvent & event, stream) {
            if (!self)
                co_return;
            // Breaks instead of returning so `endTurn` still runs for a stopped or abandoned turn.
            if (isAbandoned(turn) || turn->stopController->isStopped())
                break;
            switch (event.type) {
            case StreamEventType::text:
                applyText(turn, event.text);
                break;
            case StreamEventType::reasoning:
                applyReasoning(turn, event.text);
                break;
            case StreamEventType::toolCall:
                endThinking(*turn); // the time a tool runs is not thinking
                break;              // a tool turn's handler does the work
            case StreamEventType::rawFunctionCall:
                break;
            case StreamEventType::done: {
                ChatMessage& m = *turn->message;
                m.status = MessageStatus::done;
                if (event.usage) {
                    m.inputTokens = event.usage->inputTokens;
                    m.outputTokens = event.usage->outputTokens;
                }
                // Usage counts as precise only with a positive input count; otherwise the estimate
                // is redone over the whole conversation, reply included.
                const bool precise = event.usage && event.usage->inputTokens > 0;
                if (logTokenSource) {
                    qDebug().noquote()
                        << QStringLiteral("[TokenTracker] source=%1, precise=%2")
                               .arg(precise ? QStringLiteral("API精确值") : QStringLiteral("本地估算"))
                               .arg(event.usage ? QString::number(event.usage->inputTokens)
                                                : QStringLiteral("null"));
                }
                // Only the active turn updates the context usage shown for the current
                // conversation.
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
        // An exception becomes the message's error unless the provider is gone or the conversation
        // was left.
        if (self && !isAbandoned(turn))
            applyError(turn, QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Reached after a normal end, a break or a caught exception.
    endTurn(turn);
}

ChatMessage* ChatProvider::streamingLastMessage() const {
    const ConversationPtr conversation = currentConversation();
    if (!conversation || conversation->messages.isEmpty())
        return nullptr;
    ChatMessage* last = conversation->messages.last().get();
    // A last message that has already finished does not count.
    return last->status == MessageStatus::streaming ? last : nullptr;
}

void ChatProvider::releaseRunningReply() {
    // The turn's searches stop and its command ends with everything it started.
    if (_turn)
        _turn->cancel->cancel();
    if (_stopController)
        _stopController->stop();
    if (_turn && _turn->client)
        _turn->client->stop();
    // The provider's current client can differ from the turn's after `_initService`, so both are
    // stopped.
    if (_client)
        _client->stop();
    // The turn's coroutine still runs to its end; `endTurn` then sees it is no longer active and
    // leaves this state alone.
    _isProcessing = false;
    _turn.reset();
}

void ChatProvider::stopGeneration() {
    if (!_isProcessing)
        return;
    // Marking it cancelled first makes `applyError` ignore the error the closed connection reports
    // afterwards.
    if (ChatMessage* last = streamingLastMessage()) {
        last->status = MessageStatus::error;
        last->errorType = ErrorType::cancelled;
        last->errorMessage = QStringLiteral("用户主动停止");
    }
    releaseRunningReply();
    notify();
}

void ChatProvider::_abortIfProcessing() {
    if (!_isProcessing)
        return;
    // On a mode switch the partial reply is kept as a finished message rather than a stopped one.
    if (ChatMessage* last = streamingLastMessage())
        last->status = MessageStatus::done;
    releaseRunningReply();
    _streamingContent.clear();
}

void ChatProvider::switchMode(ConversationMode mode) {
    if (mode == _mode)
        return;
    _abortIfProcessing();
    // The outgoing mode's conversation is saved before `_mode` changes.
    _saveCurrentChat(_mode);
    _mode = mode;
    if (_settings) {
        try {
            _settings->setConversationMode(mode);
        } catch (const std::exception& error) {
            qDebug().noquote() << "[ChatProvider] cannot remember the mode:" << error.what();
        }
    }
    _contextUsage = 0;
    _pendingImages.clear();
    _activeToolCalls.clear();
    // A new client for the new mode's connection.
    _initService();
    _loadHistoryForMode(mode);
    notify();
}

void ChatProvider::addPendingImage(const ImageAttachment& image) {
    // At most five pending images; further ones are ignored without notice.
    if (_pendingImages.size() >= 5)
        return;
    _pendingImages.append(image);
    notify();
}

void ChatProvider::removePendingImage(int index) {
    // An out-of-range index is ignored.
    if (index < 0 || index >= _pendingImages.size())
        return;
    _pendingImages.removeAt(index);
    notify();
}

void ChatProvider::markStopped(ChatMessage& message) {
    if (message.status == MessageStatus::streaming) {
        message.status = MessageStatus::error;
        message.errorType = ErrorType::cancelled;
        message.errorMessage = QStringLiteral("用户主动停止");
    }
    for (ToolCall& call : message.toolCalls) {
        // A call that already finished with a result is kept; one still executing or without a
        // result is recorded as a failure.
        if (!call.isExecuting && call.result)
            continue;
        call.isExecuting = false;
        call.isSuccess = false;
        call.result = QStringLiteral(R"({"success":false,"error":"Stopped before the tool finished"})");
        // An existing finish time is kept.
        if (!call.finishedAt)
            call.finishedAt = QDateTime::currentDateTime();
    }
}

void ChatProvider::dispose() {
    // The list is emptied first, so a second `dispose`, as from the destructor after an explicit
    // call, finds no turns.
    const QList<TurnPtr> running = std::exchange(_runningTurns, {});
    releaseRunningReply();
    for (const TurnPtr& turn : running) {
        turn->cancel->cancel();
        turn->stopController->stop();
        if (turn->client)
            turn->client->stop();
    }
    // Nothing the agent started outlives the application.
    CommandProcess::endAllRunning(std::chrono::seconds(2));
    for (const TurnPtr& turn : running) {
        // Messages are marked stopped after the commands end, so the saved tool calls show what
        // never finished.
        markStopped(*turn->message);
        if (!_deletedIds.contains(turn->conversation->id))
            _saveChat(turn->conversation, turn->mode, true);
    }
    // Cuts every connection from this object's signals, so screens hear nothing more from it
    // during teardown.
    disconnect(this, nullptr, nullptr, nullptr);
}

} // namespace quenda
