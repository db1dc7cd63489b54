#pragma once

// The conversation records: messages with their images and tool calls, and the conversation
// that owns them. Plain values with their stored JSON forms; no I/O here.

#include "utils/json_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quenda {

enum class MessageRole { user, assistant, system, tool };
enum class MessageStatus { sending, streaming, done, error };
enum class ErrorType { network, serverError, apiError, cancelled, unknown };
enum class ConversationMode { ask, agent };

QString messageRoleName(MessageRole role);
QString messageStatusName(MessageStatus status);
QString errorTypeName(ErrorType type);
QString conversationModeName(ConversationMode mode);
std::optional<MessageRole> messageRoleFromName(const QString& name);
std::optional<MessageStatus> messageStatusFromName(const QString& name);
std::optional<ErrorType> errorTypeFromName(const QString& name);
std::optional<ConversationMode> conversationModeFromName(const QString& name);

struct ImageAttachment {
    std::optional<QString> path;     // the file the user picked or dropped (not stored)
    std::optional<QByteArray> bytes; // the image data
    QString mimeType = QStringLiteral("image/png");
    std::optional<QString> file; // name of the stored copy in the images folder
    std::optional<int> width;    // measured when attached (not stored)
    std::optional<int> height;

    // Standard Base64 of the bytes, "" without bytes.
    QString toBase64() const;
};

struct ToolCall {
    QString id;
    QString name;
    Json arguments = Json::object();
    std::optional<QString> result;
    bool isExecuting = false; // never stored
    bool isSuccess = true;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;

    Json toStorageJson() const;
    static ToolCall fromStorageJson(const Json& map);
};

// What the tool-call callback hands back to a back-end; not stored.
struct ToolResult {
    QString toolCallId;
    QString content;
};

struct ChatMessage {
    QString id;
    MessageRole role = MessageRole::user;
    QString content;
    MessageStatus status = MessageStatus::done;
    QDateTime timestamp;
    QList<ImageAttachment> images;
    QList<ToolCall> toolCalls;
    std::optional<QString> toolCallId;
    std::optional<int> inputTokens;
    std::optional<int> outputTokens;
    std::optional<ErrorType> errorType;
    std::optional<QString> errorMessage;
    // The model's thinking, shown apart from the reply and never sent back; how long it thought.
    std::optional<QString> reasoning;
    std::optional<int> reasoningMs;

    // A new message with a fresh id and the current time.
    ChatMessage(MessageRole role, QString content, MessageStatus status = MessageStatus::done);
    ChatMessage() : ChatMessage(MessageRole::user, QString()) {}

    bool hasToolCalls() const { return !toolCalls.isEmpty(); }

    Json toStorageJson() const;
    // Throws JsonFormatError when the map cannot be a message (unknown enumeration name,
    // missing or malformed "timestamp", members of the wrong type).
    static ChatMessage fromStorageJson(const Json& map);
};

using ChatMessagePtr = std::shared_ptr<ChatMessage>;

struct Conversation {
    QString id;
    QString title = QStringLiteral("New Chat");
    ConversationMode mode = ConversationMode::ask;
    QDateTime createdAt;
    QDateTime updatedAt;
    // The messages are shared with whoever is streaming into them; history entries have none.
    QList<ChatMessagePtr> messages;
    int storedMessageCount = 0; // "message_count" of a history entry whose messages are not loaded
    std::optional<QString> modelId;
    std::optional<QString> workspacePath;

    explicit Conversation(ConversationMode mode = ConversationMode::ask);

    int messageCount() const;
    // The input tokens of the latest assistant message that reported them.
    std::optional<int> currentContextTokens() const;

    Json toJson() const;
    // Throws JsonFormatError like ChatMessage::fromStorageJson.
    static Conversation fromJson(const Json& map);
};

using ConversationPtr = std::shared_ptr<Conversation>;

} // namespace quenda
