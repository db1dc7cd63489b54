/*
 * Converts messages, tool calls and conversations to and from their stored JSON forms, and names
 * the four enumerations both ways through fixed name tables. Writing emits every member, except
 * that tool-call times and the two reasoning members are written only when set. Reading goes from
 * the nested lists outward: a conversation reads its messages first, and each message reads its
 * images and tool calls before its scalar members. A malformed element anywhere throws
 * JsonFormatError and aborts the whole record. Message and conversation times are required and
 * strictly parsed, while tool-call times are lenient and are dropped when unreadable.
 */
#include "models/message.h"

#include "models/enum_names.h"
#include "utils/date_time.h"
#include "utils/unique_id.h"

#include <climits>

namespace quenda {

namespace {

// The names in these tables are the stored strings. fromStorageJson and fromJson read them through
// enumFromNameStrict, so renaming one makes files written earlier fail to load.
constexpr EnumNames<MessageRole, 4> kRoles{{{MessageRole::user, "user"},
                                            {MessageRole::assistant, "assistant"},
                                            {MessageRole::system, "system"},
                                            {MessageRole::tool, "tool"}}};
constexpr EnumNames<MessageStatus, 4> kStatuses{{{MessageStatus::sending, "sending"},
                                                 {MessageStatus::streaming, "streaming"},
                                                 {MessageStatus::done, "done"},
                                                 {MessageStatus::error, "error"}}};
constexpr EnumNames<ErrorType, 5> kErrorTypes{{{ErrorType::network, "network"},
                                               {ErrorType::serverError, "serverError"},
                                               {ErrorType::apiError, "apiError"},
                                               {ErrorType::cancelled, "cancelled"},
                                               {ErrorType::unknown, "unknown"}}};
constexpr EnumNames<ConversationMode, 2> kModes{
    {{ConversationMode::ask, "ask"}, {ConversationMode::agent, "agent"}}};

// Used for the timestamps a record cannot do without. An absent value throws a "missing" error,
// and text that parseIsoDateTime rejects throws a "malformed" one.
QDateTime requiredTime(const Json& map, const char* key) {
    const auto text = optionalString(map, key);
    if (!text) throw JsonFormatError(std::string("missing \"") + key + "\"");
    const auto time = parseIsoDateTime(*text);
    if (!time) throw JsonFormatError(std::string("malformed \"") + key + "\"");
    return *time;
}

// Unlike requiredTime this never throws: an absent key, a non-string value or an unparseable
// string all give nullopt.
std::optional<QDateTime> lenientTime(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return std::nullopt;
    return parseIsoDateTime(toQ(it->get<std::string>()));
}

// A missing or null member reads as no list (nullptr), so records without it still load; any other
// non-array value throws. The pointer refers into `map` and is valid only while that JSON lives.
const Json* listMember(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw JsonFormatError(std::string("\"") + key + "\" is not a list");
    return &*it;
}

} // namespace

// Each of these forwards to its table. enumName gives an empty string for a value missing from the
// table, and the FromName variants give nullopt for unknown text rather than throwing.
QString messageRoleName(MessageRole role) {
    return enumName(kRoles, role);
}
QString messageStatusName(MessageStatus status) {
    return enumName(kStatuses, status);
}
QString errorTypeName(ErrorType type) {
    return enumName(kErrorTypes, type);
}
QString conversationModeName(ConversationMode mode) {
    return enumName(kModes, mode);
}
std::optional<MessageRole> messageRoleFromName(const QString& name) {
    return enumFromName(kRoles, name);
}
std::optional<MessageStatus> messageStatusFromName(const QString& name) {
    return enumFromName(kStatuses, name);
}
std::optional<ErrorType> errorTypeFromName(const QString& name) {
    return enumFromName(kErrorTypes, name);
}
std::optional<ConversationMode> conversationModeFromName(const QString& name) {
    return enumFromName(kModes, name);
}

// An image read from storage by file name carries no bytes, so this gives an empty string for it.
QString ImageAttachment::toBase64() const {
    return bytes ? QString::fromLatin1(bytes->toBase64()) : QString();
}

// Non-object arguments are written as {} because fromStorageJson rejects any other non-null type,
// so the output can always be read back. isExecuting is not written.
Json ToolCall::toStorageJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    j["arguments"] = arguments.is_object() ? arguments : Json::object();
    j["result"] = toJson(result);
    j["is_success"] = isSuccess;
    if (startedAt) j["started_at"] = toStd(formatLocalIso(*startedAt));
    if (finishedAt) j["finished_at"] = toStd(formatLocalIso(*finishedAt));
    return j;
}

// Missing id and name become empty strings, and a missing is_success counts as success. Null or
// absent arguments keep the default empty object. Only a non-object call or non-object arguments
// throw.
ToolCall ToolCall::fromStorageJson(const Json& map) {
    if (!map.is_object()) throw JsonFormatError("a tool call is not an object");
    ToolCall call;
    call.id = stringOr(map, "id", {});
    call.name = stringOr(map, "name", {});
    auto args = map.find("arguments");
    if (args != map.end() && !args->is_null()) {
        if (!args->is_object()) throw JsonFormatError("\"arguments\" is not an object");
        call.arguments = *args;
    }
    call.result = optionalString(map, "result");
    call.isSuccess = optionalBool(map, "is_success").value_or(true);
    call.startedAt = lenientTime(map, "started_at");
    call.finishedAt = lenientTime(map, "finished_at");
    // A call read from storage is never treated as still running, whatever state it was in when
    // saved.
    call.isExecuting = false;
    return call;
}

// Every new message gets a fresh id and the current local time. The default constructor delegates
// here, so fromStorageJson starts from such a message and replaces the id only when a stored one
// is present.
ChatMessage::ChatMessage(MessageRole role, QString content, MessageStatus status)
    : id(generateUniqueId()), role(role), content(std::move(content)), status(status),
      timestamp(QDateTime::currentDateTime()) {}

Json ChatMessage::toStorageJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["role"] = toStd(messageRoleName(role));
    j["content"] = toStd(content);
    j["status"] = toStd(messageStatusName(status));
    j["timestamp"] = toStd(formatLocalIso(timestamp));
    j["tool_call_id"] = toJson(toolCallId);
    Json calls = Json::array();
    for (const ToolCall& call : toolCalls)
        calls.push_back(call.toStorageJson());
    j["tool_calls"] = std::move(calls);
    // Only the stored file name and the MIME type are written. The bytes, the picked path and the
    // measured width and height are left out.
    Json imageList = Json::array();
    for (const ImageAttachment& image : images) {
        Json entry = Json::object();
        entry["file"] = toJson(image.file);
        entry["mime_type"] = toStd(image.mimeType);
        imageList.push_back(std::move(entry));
    }
    j["images"] = std::move(imageList);
    j["input_tokens"] = toJson(inputTokens);
    j["output_tokens"] = toJson(outputTokens);
    // An absent error type is written as JSON null.
    j["error_type"] = errorType ? Json(toStd(errorTypeName(*errorType))) : Json();
    j["error_message"] = toJson(errorMessage);
    // Written only when present, so that files without thinking stay as they were.
    if (reasoning)
        j["reasoning"] = toStd(*reasoning);
    if (reasoningMs)
        j["reasoning_ms"] = *reasoningMs;
    return j;
}

// Lists are read before the scalar members. An absent role reads as user and an absent status as
// done. For example, a status of "queued" throws JsonFormatError with the text: unknown status
// "queued".
ChatMessage ChatMessage::fromStorageJson(const Json& map) {
    if (!map.is_object()) throw JsonFormatError("a message is not an object");
    ChatMessage m;
    if (const Json* list = listMember(map, "images")) {
        for (const Json& element : *list) {
            if (!element.is_object()) throw JsonFormatError("an image entry is not an object");
            ImageAttachment image;
            // An entry without "mime_type" is taken as PNG. An entry with neither "file" nor
            // "base64" still yields an image, with no file and no bytes.
            image.mimeType = stringOr(element, "mime_type", QStringLiteral("image/png"));
            if (auto file = optionalString(element, "file")) {
                image.file = *file;
            } else if (auto base64 = optionalString(element, "base64")) {
                // The older inline form kept the bytes in the JSON itself.
                image.bytes = QByteArray::fromBase64(base64->toLatin1());
            }
            m.images.append(std::move(image));
        }
    }
    if (const Json* list = listMember(map, "tool_calls")) {
        for (const Json& element : *list)
            m.toolCalls.append(ToolCall::fromStorageJson(element));
    }
    // Without a stored id the message keeps the fresh one made by the default constructor.
    if (auto id = optionalString(map, "id")) m.id = *id;
    m.role = enumFromNameStrict(kRoles, stringOr(map, "role", QStringLiteral("user")), "role");
    m.content = stringOr(map, "content", {});
    m.status = enumFromNameStrict(kStatuses, stringOr(map, "status", QStringLiteral("done")), "status");
    // Unlike tool-call times, a message without a readable timestamp throws.
    m.timestamp = requiredTime(map, "timestamp");
    m.toolCallId = optionalString(map, "tool_call_id");
    m.inputTokens = optionalInt(map, "input_tokens");
    m.outputTokens = optionalInt(map, "output_tokens");
    // When present, the name must be a known error type; when absent, the message has none.
    if (auto type = optionalString(map, "error_type"))
        m.errorType = enumFromNameStrict(kErrorTypes, *type, "error type");
    m.errorMessage = optionalString(map, "error_message");
    // The thinking is shown only: an odd value there drops it rather than the whole message.
    if (auto reasoning = map.find("reasoning"); reasoning != map.end() && reasoning->is_string())
        m.reasoning = toQ(reasoning->get<std::string>());
    // Accepted only as an integer from 0 to INT_MAX, so the narrowing cast is exact. Values such
    // as -5, 3000000000 or 1.5 leave reasoningMs unset, and the message still loads.
    if (auto ms = map.find("reasoning_ms"); ms != map.end() && ms->is_number_integer() &&
                                            ms->get<long long>() >= 0 && ms->get<long long>() <= INT_MAX)
        m.reasoningMs = static_cast<int>(ms->get<long long>());
    return m;
}

// Initialising updatedAt from createdAt works because createdAt is declared first in the struct.
// Swapping their declarations would read an uninitialised member.
Conversation::Conversation(ConversationMode mode)
    : id(generateUniqueId()), mode(mode), createdAt(QDateTime::currentDateTime()), updatedAt(createdAt) {}

// A history entry whose messages are not loaded reports storedMessageCount. As soon as one message
// is loaded, the list's size is used instead. A loaded conversation with no messages also falls
// back to storedMessageCount.
int Conversation::messageCount() const {
    return messages.isEmpty() ? storedMessageCount : static_cast<int>(messages.size());
}

// Walks from the newest message backwards and skips other roles and assistant messages without
// inputTokens. For example, [assistant with 1200, user, assistant unset] gives 1200; with no match
// it gives nullopt.
std::optional<int> Conversation::currentContextTokens() const {
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const ChatMessage& m = **it;
        if (m.role == MessageRole::assistant && m.inputTokens) return m.inputTokens;
    }
    return std::nullopt;
}

Json Conversation::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["title"] = toStd(title);
    j["mode"] = toStd(conversationModeName(mode));
    j["created_at"] = toStd(formatLocalIso(createdAt));
    j["updated_at"] = toStd(formatLocalIso(updatedAt));
    // Taken from the loaded list, not from storedMessageCount.
    j["message_count"] = messages.size();
    Json list = Json::array();
    for (const ChatMessagePtr& m : messages)
        list.push_back(m->toStorageJson());
    j["messages"] = std::move(list);
    // Qualified because the member Conversation::toJson hides the free toJson helpers inside this
    // method.
    j["model_id"] = quenda::toJson(modelId);
    j["workspace_path"] = quenda::toJson(workspacePath);
    return j;
}

// "message_count" is not read here, so storedMessageCount stays 0. An absent title reads as "New
// Chat" and an absent mode as ask, while both times are required.
Conversation Conversation::fromJson(const Json& map) {
    if (!map.is_object()) throw JsonFormatError("a conversation is not an object");
    Conversation c;
    if (const Json* list = listMember(map, "messages")) {
        for (const Json& element : *list)
            c.messages.append(std::make_shared<ChatMessage>(ChatMessage::fromStorageJson(element)));
    }
    if (auto id = optionalString(map, "id")) c.id = *id;
    c.title = stringOr(map, "title", QStringLiteral("New Chat"));
    c.mode = enumFromNameStrict(kModes, stringOr(map, "mode", QStringLiteral("ask")), "mode");
    c.createdAt = requiredTime(map, "created_at");
    c.updatedAt = requiredTime(map, "updated_at");
    c.modelId = optionalString(map, "model_id");
    c.workspacePath = optionalString(map, "workspace_path");
    return c;
}

} // namespace quenda
