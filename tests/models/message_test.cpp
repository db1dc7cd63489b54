/*
 * Tests the storage JSON of chat messages, tool calls and conversations: the order of keys and the
 * nulls that toStorageJson and toJson write, round trips through fromStorageJson and fromJson, and
 * defaults for missing keys. It also covers which odd values are dropped quietly and which throw
 * JsonFormatError. keysOf reads keys in iteration order, so the order checks depend on the Json
 * type keeping insertion order. The last tests cover Conversation's message count and its
 * context-token lookup.
 */
#include "models/message.h"
#include "utils/date_time.h"

#include <gtest/gtest.h>

using namespace quenda;

namespace {

Json parse(const char* text) {
    return Json::parse(text);
}

// Lists an object's keys in the order the Json type iterates them, which is insertion order as the
// check on a parsed "b","a" object shows.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(ChatMessageJson, WritesEveryKeyInOrderWithNulls) {
    ChatMessage m(MessageRole::assistant, "hi", MessageStatus::error);
    m.errorType = ErrorType::serverError;
    m.inputTokens = 12;
    ImageAttachment image;
    image.bytes = QByteArray("png");
    m.images.append(image);
    const Json j = m.toStorageJson();
    // All twelve base keys are written even when unset, with unset ones as null; enums are written
    // by name.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "role", "content", "status", "timestamp",
                                                   "tool_call_id", "tool_calls", "images", "input_tokens",
                                                   "output_tokens", "error_type", "error_message"}));
    EXPECT_EQ(j["role"], "assistant");
    EXPECT_EQ(j["error_type"], "serverError");
    EXPECT_TRUE(j["tool_call_id"].is_null());
    EXPECT_TRUE(j["output_tokens"].is_null());
    // Bytes never go into the JSON; the file name is null until the store writes the image.
    EXPECT_EQ(j["images"].dump(), R"([{"file":null,"mime_type":"image/png"}])");
}

TEST(ChatMessageJson, RoundTripKeepsEverythingStored) {
    ChatMessage m(MessageRole::tool, "result text");
    m.toolCallId = "call_1";
    m.outputTokens = 7;
    m.errorMessage = "boom";
    ToolCall call;
    call.id = "c1";
    call.name = "read_file";
    call.arguments = parse(R"({"path":"a.txt","n":[1,2]})");
    call.result = R"({"success":true})";
    // isSuccess is false while the result text says success, which proves the flag is stored on
    // its own and not taken from the result.
    call.isSuccess = false;
    // The start time carries milliseconds, which must survive, while the unset finish time must
    // come back unset.
    call.startedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0, 123));
    m.toolCalls.append(call);
    const ChatMessage back = ChatMessage::fromStorageJson(m.toStorageJson());
    EXPECT_EQ(back.id, m.id);
    EXPECT_EQ(back.role, MessageRole::tool);
    // Timestamps are compared at millisecond precision.
    EXPECT_EQ(back.timestamp.toMSecsSinceEpoch(), m.timestamp.toMSecsSinceEpoch());
    EXPECT_EQ(back.toolCallId, "call_1");
    EXPECT_EQ(back.outputTokens, 7);
    EXPECT_EQ(back.errorMessage, "boom");
    ASSERT_EQ(back.toolCalls.size(), 1);
    EXPECT_EQ(back.toolCalls[0].arguments, call.arguments);
    EXPECT_FALSE(back.toolCalls[0].isSuccess);
    EXPECT_EQ(back.toolCalls[0].startedAt, call.startedAt);
    EXPECT_FALSE(back.toolCalls[0].finishedAt.has_value());
}

TEST(ChatMessageJson, ThinkingKeysFollowTheOlderOnesOnlyWhenPresent) {
    ChatMessage m(MessageRole::assistant, "answer");
    m.reasoning = QStringLiteral("先想一想 **bold**");
    m.reasoningMs = 4200;
    const Json j = m.toStorageJson();
    std::vector<std::string> keys = keysOf(j);
    // The two reasoning keys come after error_message and only when set, giving 14 keys instead of
    // 12.
    ASSERT_EQ(keys.size(), 14u);
    EXPECT_EQ(keys[11], "error_message");
    EXPECT_EQ(keys[12], "reasoning");
    EXPECT_EQ(keys[13], "reasoning_ms");
    const ChatMessage back = ChatMessage::fromStorageJson(j);
    EXPECT_EQ(back.reasoning, m.reasoning);
    EXPECT_EQ(back.reasoningMs, 4200);

    // Odd values from a hand-edited file are dropped, never fatal.
    const ChatMessage odd = ChatMessage::fromStorageJson(
        parse(R"({"timestamp":"2024-05-01T09:30:00","reasoning":42,"reasoning_ms":"slow"})"));
    // A wrong-typed reasoning value yields an absent optional instead of an exception.
    EXPECT_FALSE(odd.reasoning.has_value());
    EXPECT_FALSE(odd.reasoningMs.has_value());
}

TEST(ChatMessageJson, DefaultsForMissingKeys) {
    // Only the timestamp is required: a fresh non-empty id is generated, and role and status
    // default to user and done.
    const ChatMessage m = ChatMessage::fromStorageJson(parse(R"({"timestamp":"2024-05-01T09:30:00.123"})"));
    EXPECT_FALSE(m.id.isEmpty());
    EXPECT_EQ(m.role, MessageRole::user);
    EXPECT_EQ(m.content, "");
    EXPECT_EQ(m.status, MessageStatus::done);
    EXPECT_FALSE(m.errorType.has_value());
}

TEST(ChatMessageJson, OlderInlineImagesGetTheirBytes) {
    const ChatMessage m = ChatMessage::fromStorageJson(parse(
        R"({"timestamp":"2024-05-01T09:30:00","images":[{"base64":"aGVsbG8=","mime_type":"image/jpeg"},{"file":"x_0_0.png"}]})"));
    ASSERT_EQ(m.images.size(), 2);
    // An older inline image has its base64 decoded into bytes and no file name, so writing it back
    // gives a null file. An entry with only a file defaults to image/png and has no bytes.
    EXPECT_EQ(m.images[0].bytes, QByteArray("hello"));
    EXPECT_EQ(m.images[0].mimeType, "image/jpeg");
    EXPECT_FALSE(m.images[0].file.has_value());
    EXPECT_EQ(m.toStorageJson()["images"][0]["file"], nullptr);
    EXPECT_EQ(m.images[1].file, "x_0_0.png");
    EXPECT_EQ(m.images[1].mimeType, "image/png");
    EXPECT_FALSE(m.images[1].bytes.has_value());
}

TEST(ChatMessageJson, UnreadableMessagesFail) {
    const char* bad[] = {
        R"({"role":"user"})",                                      // no timestamp
        R"({"timestamp":"yesterday"})",                            // malformed timestamp
        R"({"timestamp":"2024-05-01T09:30:00","role":"robot"})",   // unknown role
        R"({"timestamp":"2024-05-01T09:30:00","status":"Done"})",  // names are exact
        R"({"timestamp":"2024-05-01T09:30:00","error_type":"x"})", // unknown error type
        R"({"timestamp":"2024-05-01T09:30:00","content":5})",      // wrong type
        R"({"timestamp":"2024-05-01T09:30:00","images":{}})",      // not a list
        R"([1,2])",
    };
    // Every case must throw JsonFormatError; status names are matched case-sensitively, and a
    // top-level array is rejected.
    for (const char* text : bad)
        EXPECT_THROW(ChatMessage::fromStorageJson(parse(text)), JsonFormatError) << text;
    // A null error type is simply absent.
    EXPECT_NO_THROW(
        ChatMessage::fromStorageJson(parse(R"({"timestamp":"2024-05-01T09:30:00","error_type":null})")));
}

TEST(ToolCallJson, LenientTimesAndDefaults) {
    // An unparseable started_at becomes absent instead of throwing, and a missing is_success
    // defaults to true.
    const ToolCall call = ToolCall::fromStorageJson(
        parse(R"({"started_at":"not a time","finished_at":null,"arguments":{"b":1,"a":2}})"));
    EXPECT_FALSE(call.startedAt.has_value());
    EXPECT_FALSE(call.finishedAt.has_value());
    EXPECT_TRUE(call.isSuccess);
    EXPECT_FALSE(call.isExecuting);
    EXPECT_EQ(call.id, "");
    EXPECT_EQ(call.arguments.dump(), R"({"b":1,"a":2})"); // key order kept
    const Json j = call.toStorageJson();
    // Unset start and finish times leave their keys out entirely, unlike a message's nulls.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "name", "arguments", "result", "is_success"}));
}

TEST(ConversationJson, KeysCountAndRoundTrip) {
    Conversation c(ConversationMode::agent);
    c.title = "T";
    c.workspacePath = "/w";
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, "a"));
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::assistant, "b"));
    // storedMessageCount is ignored once messages are loaded, so message_count is written as 2,
    // not 99.
    c.storedMessageCount = 99;
    const Json j = c.toJson();
    EXPECT_EQ(keysOf(j),
              (std::vector<std::string>{"id", "title", "mode", "created_at", "updated_at", "message_count",
                                        "messages", "model_id", "workspace_path"}));
    EXPECT_EQ(j["message_count"], 2);
    EXPECT_EQ(j["mode"], "agent");
    const Conversation back = Conversation::fromJson(j);
    EXPECT_EQ(back.id, c.id);
    EXPECT_EQ(back.mode, ConversationMode::agent);
    EXPECT_EQ(back.messages.size(), 2);
    EXPECT_EQ(back.workspacePath, "/w");
    EXPECT_FALSE(back.modelId.has_value());
}

TEST(ConversationJson, DefaultsAndFailures) {
    const Conversation c = Conversation::fromJson(parse(
        R"({"created_at":"2024-01-01T00:00:00","updated_at":"2024-01-02T00:00:00","message_count":5})"));
    EXPECT_EQ(c.title, "New Chat");
    EXPECT_EQ(c.mode, ConversationMode::ask);
    EXPECT_TRUE(c.messages.isEmpty());
    EXPECT_EQ(c.messageCount(), 0); // "message_count" belongs to the history list, not here
    EXPECT_THROW(Conversation::fromJson(parse(R"({"created_at":"2024-01-01T00:00:00"})")), JsonFormatError);
    EXPECT_THROW(
        Conversation::fromJson(parse(
            R"({"created_at":"2024-01-01T00:00:00","updated_at":"2024-01-01T00:00:00","mode":"chat"})")),
        JsonFormatError);
}

// The stored count is used only while no messages are loaded; one loaded message outweighs 40.
TEST(Conversation, MessageCountPrefersLoadedMessages) {
    Conversation c;
    c.storedMessageCount = 40;
    EXPECT_EQ(c.messageCount(), 40);
    c.messages.append(std::make_shared<ChatMessage>(MessageRole::user, "x"));
    EXPECT_EQ(c.messageCount(), 1);
}

// Scans from the newest message for the first assistant reply that reports input tokens. Here the
// newest user message and the assistant without usage are skipped, so 250 is returned; an empty
// conversation gives no value.
TEST(Conversation, CurrentContextTokensTakesLatestReportingAssistant) {
    Conversation c;
    EXPECT_FALSE(c.currentContextTokens().has_value());
    auto add = [&](MessageRole role, std::optional<int> tokens) {
        auto m = std::make_shared<ChatMessage>(role, "");
        m->inputTokens = tokens;
        c.messages.append(m);
    };
    add(MessageRole::assistant, 100);
    add(MessageRole::user, 999); // users never count
    add(MessageRole::assistant, 250);
    add(MessageRole::assistant, std::nullopt); // a later reply without usage is skipped
    add(MessageRole::user, std::nullopt);
    EXPECT_EQ(c.currentContextTokens(), 250);
}
