#pragma once

// The controller behind the chat screen: the open conversation and the history of each mode, the
// model client, the pending images and whether a reply is being generated. It changes its state
// and then emits changed(); the screens redraw from its state.

#include "controllers/chat_settings.h"
#include "llm/llm_client.h"
#include "mcp/mcp_service.h"
#include "models/message.h"
#include "services/conversation_export.h"
#include "services/conversation_service.h"
#include "services/tool_service.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace quenda {

class SkillProvider;
class WebSearchManager;

class ChatProvider : public QObject {
    Q_OBJECT
public:
    explicit ChatProvider(ConversationService& store, QObject* parent = nullptr);
    ~ChatProvider() override;

    // --- state for the screens
    ConversationMode mode() const { return _mode; }
    bool isProcessing() const { return _isProcessing; }
    QString streamingContent() const { return _streamingContent; }
    double contextUsage() const { return _contextUsage; }
    const QList<ConversationPtr>& askConversations() const { return _askConversations; }
    const QList<ConversationPtr>& agentConversations() const { return _agentConversations; }
    const QList<ConversationPtr>& conversations() const; // of the active mode
    ConversationPtr currentAskConversation() const { return _currentAsk; }
    ConversationPtr currentAgentConversation() const { return _currentAgent; }
    ConversationPtr currentConversation() const;
    QList<ChatMessagePtr> messages() const;
    QList<ImageAttachment> pendingImages() const { return _pendingImages; }
    QList<ToolCall> activeToolCalls() const { return _activeToolCalls; }

    // --- reactions to the other controllers
    void onSettingsChanged(ChatSettings* settings);
    // Agent turns offer the tools of its connected servers after the built-in ones and send
    // "mcp__" calls to it. Null: no MCP tools.
    void setMcpService(McpService* service) { _mcpService = service; }
    McpService* mcpService() const { return _mcpService; }
    // The web search controller (or none): Ask mode searches and Agent mode offers "web_search"
    // while its configuration is enabled.
    void onWebSearchManagerChanged(WebSearchManager* manager);
    // The skill controller (or none): the Agent system prompt carries the catalogue of its enabled
    // skills.
    void setSkillProvider(SkillProvider* provider);

    // --- sending and stopping
    // Completes when the reply has ended and the conversation has been saved. Never throws.
    QCoro::Task<> sendMessage(QString text);
    void stopGeneration();
    void switchMode(ConversationMode mode);
    void addPendingImage(const ImageAttachment& image);
    void removePendingImage(int index);

    // --- answering again and editing
    // The current conversation has a question whose reply can be made again (no reply is being
    // generated).
    bool canRegenerate() const;
    // Replaces the last reply (done, failed or stopped) with a new one from the same history, by
    // the same path as a send in the current mode. Completes like sendMessage.
    QCoro::Task<> regenerateLastReply();
    // How many replies follow the user message `id` of the current conversation (-1: no such
    // user message).
    int repliesAfter(const QString& id) const;
    // Replaces the user message `id` with `text` (keeping its images, with the pending ones added
    // up to five), drops every message after it and sends it. Does nothing while a reply is being
    // generated, for an id that is not a user message of the current conversation, and for an
    // empty text without images.
    QCoro::Task<> resendEdited(QString id, QString text);

    // --- conversations
    void loadHistory();
    QCoro::Task<> loadChat(QString id);
    void newChat();
    QCoro::Task<> deleteChat(QString id);
    QCoro::Task<> deleteChats(QStringList ids);
    std::optional<ConversationExport> buildExportMarkdown(const QString& id) const;
    std::optional<ConversationExport> buildExportJson(const QString& id) const;

    // Ends every reply and the processes of every running command (waiting for them), and saves
    // the conversations being answered with their partial replies marked stopped.
    void dispose();

    // --- the parts other controllers and tests rely on
    static ErrorType _classifyError(const QString& text);
    // Function definition maps to the tool records a back-end takes.
    static QList<Tool> _convertToolDefs(const Json& definitions);
    QString _systemPrompt() const;
    static QString _todayStr();
    // Time allowed for connecting and the response head of each model request (120 s).
    void setRequestTimeout(std::chrono::milliseconds timeout) { _requestTimeout = timeout; }

signals:
    void changed();
    // A conversation could not be written; the text says why.
    void saveFailed(const QString& message);

private:
    struct Connection {
        QString apiKey;
        QString baseUrl = QStringLiteral("https://api.openai.com/v1");
        QString model = QStringLiteral("gpt-4o");
        ApiProvider provider = ApiProvider::proxy;
        std::optional<int> thinkingBudget;
        bool operator==(const Connection&) const = default;
    };

    // Everything one reply works on. Only the turn that is still `_turn` may touch the
    // controller's own state; an abandoned or stopped turn only finishes its own message.
    struct Turn {
        ConversationPtr conversation;
        ConversationMode mode = ConversationMode::ask;
        ChatMessagePtr message;
        StopControllerPtr stopController;
        std::shared_ptr<LLMClient> client;
        std::shared_ptr<ToolService> tools;
        QString streamingContent;
        QList<ToolCall> activeToolCalls;
        // Stops the turn's searches and commands (on stop, on leaving or deleting the
        // conversation, and on quit).
        ToolCancellationPtr cancel = std::make_shared<ToolCancellation>();
        qint64 thinkingSince = 0; // when the model began its current stretch of thinking; 0: not thinking
    };
    using TurnPtr = std::shared_ptr<Turn>;

    void notify() { emit changed(); }
    ConversationPtr& currentSlot(ConversationMode mode);
    QList<ConversationPtr>& historyOf(ConversationMode mode);
    std::optional<ModelConfig> selectedModel(ConversationMode mode) const;
    const Connection& connectionOf(ConversationMode mode) const;

    void _initService();
    void _abortIfProcessing();
    // The last message of the current conversation while it is still streaming, else null.
    ChatMessage* streamingLastMessage() const;
    // Stops the running reply's stream and hands its state back; the turn itself winds down later.
    void releaseRunningReply();
    // The text of a new user message, or none to answer the conversation as it stands (its last
    // message is the question).
    using Question = std::optional<QString>;
    // Runs a turn in the current mode (the services exist).
    QCoro::Task<> sendTurn(Question text);
    QCoro::Task<> _sendSimple(Question text);
    QCoro::Task<> _sendAskPlain(Question text);
    QCoro::Task<> _sendAskWithWebSearch(Question text);
    bool webSearchEnabled() const;
    void giveToolsWebSearch();
    QCoro::Task<> _sendWithTools(Question text);
    // Opens a turn's reply stream from the request history and the system prompt.
    using ReplyOpener = std::function<QCoro::AsyncGenerator<StreamEvent>(QList<ChatMessage>, QString)>;
    // Follows a turn's reply into its assistant message, from the context estimate before sending
    // to the end of the turn. `toolDefinitionsJson` counts towards the estimates of a tool turn.
    QCoro::Task<> followReply(TurnPtr turn, ReplyOpener open, QString systemPrompt,
                              std::optional<QString> toolDefinitionsJson, bool logTokenSource);
    ToolCallHandler _makeToolCallHandler(const TurnPtr& turn);
    static QCoro::Task<ToolResult> runToolCall(QPointer<ChatProvider> self, TurnPtr turn, ToolCall call);

    // Starting, following and ending a reply.
    TurnPtr beginTurn(const Question& text);
    // Index of the last user message of the current conversation (-1: none).
    qsizetype lastQuestionIndex() const;
    bool isAbandoned(const TurnPtr& turn) const;
    bool isActive(const TurnPtr& turn) const { return _turn == turn; }
    void applyText(const TurnPtr& turn, const QString& delta);
    void applyReasoning(const TurnPtr& turn, const QString& delta);
    // Adds the time of the stretch of thinking that just ended to the message.
    static void endThinking(Turn& turn);
    void applyError(const TurnPtr& turn, const QString& message);
    void endTurn(const TurnPtr& turn);
    static QList<ChatMessage> requestHistory(const Conversation& conversation);
    // Records a reply that will not go on (the application is closing, or it was cut off in an
    // earlier run) as stopped.
    static void markStopped(ChatMessage& message);

    // Saving.
    void _saveChat(const ConversationPtr& conversation, ConversationMode mode, bool updateTimestamp = true);
    void _saveCurrentChat(ConversationMode mode);
    void _summarizeHistory(ConversationMode mode);
    void _releaseMemorySoon();
    void _loadHistoryForMode(ConversationMode mode);

    // Context usage.
    void _checkContextUsage(int tokens);
    void _refreshContextUsage();

    ConversationService& _store;
    ChatSettings* _settings = nullptr;
    QPointer<WebSearchManager> _webSearchManager;
    QPointer<SkillProvider> _skillProvider;
    ConversationMode _mode = ConversationMode::ask;
    bool _modeInitialised = false;
    QList<ConversationPtr> _askConversations;
    QList<ConversationPtr> _agentConversations;
    ConversationPtr _currentAsk;
    ConversationPtr _currentAgent;
    bool _askHistoryLoaded = false;
    bool _releaseScheduled = false; // freed memory goes back to the system shortly
    bool _agentHistoryLoaded = false;
    std::shared_ptr<LLMClient> _client;
    std::shared_ptr<ToolService> _toolService;
    QPointer<McpService> _mcpService;
    StopControllerPtr _stopController;
    QString _streamingContent;
    QList<ToolCall> _activeToolCalls;
    Connection _askConnection;
    Connection _agentConnection;
    QString _workspacePath;
    bool _isProcessing = false;
    double _contextUsage = 0;
    QList<ImageAttachment> _pendingImages;
    TurnPtr _turn;
    QList<TurnPtr> _runningTurns;       // every turn that has not ended, the abandoned ones too
    bool _applyingConversation = false; // the settings are being set from an opened conversation
    QSet<QString> _deletedIds;          // conversations deleted while a reply to them may still end
    std::chrono::milliseconds _requestTimeout{120'000};
};

} // namespace quenda
