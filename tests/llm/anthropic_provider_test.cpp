// The Anthropic Messages back-end: event parsing, request bodies and the tool loop against a real
// server.
#include "llm/providers/anthropic_provider.h"
#include "stream_collect.h"
#include "support/model_api_server.h"

using namespace quenda;
using namespace quenda::test;

namespace {

using T = StreamEventType;

std::string line(const Json& event) {
    return "event: " + event.value("type", std::string()) + "\ndata: " + event.dump() + "\n\n";
}

std::vector<StreamEvent> feedLines(const std::vector<Json>& events) {
    AnthropicProvider::EventParser parser;
    std::vector<StreamEvent> out;
    for (const Json& e : events)
        parser.feed(line(e), out);
    parser.finish(out);
    return out;
}

Json toolStart(const std::string& id, const std::string& name, const Json& input = Json::object()) {
    return {{"type", "content_block_start"},
            {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", input}}}};
}
Json jsonDelta(const std::string& part) {
    return {{"type", "content_block_delta"},
            {"delta", {{"type", "input_json_delta"}, {"partial_json", part}}}};
}
Json textDelta(const std::string& text) {
    return {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
}
const Json kStop = {{"type", "content_block_stop"}};
const Json kMessageStop = {{"type", "message_stop"}};

} // namespace

TEST(AnthropicEventParser, UsageFromStartAndDelta) {
    const auto events = feedLines(
        {{{"type", "message_start"}, {"message", {{"usage", {{"input_tokens", 100}, {"output_tokens", 1}}}}}},
         textDelta("hi"),
         {{"type", "message_delta"}, {"usage", {{"output_tokens", 57}}}},
         kMessageStop});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, "hi");
    ASSERT_EQ(events[1].type, T::done);
    EXPECT_EQ(events[1].usage->inputTokens, 100);
    EXPECT_EQ(events[1].usage->outputTokens, 57);
}

TEST(AnthropicEventParser, ToolBlocksComeOutAtMessageStopInTheirOrder) {
    const auto events = feedLines(
        {toolStart("t1", "read_file", {{"path", "given.txt"}}), kStop, toolStart("t2", "write_file"),
         jsonDelta("{\"path\":\"b\","), jsonDelta("\"content\":\"x\""),
         kStop, // cut short: the missing "}" is added
         toolStart("t3", "list_directory"), jsonDelta("[1,2]"), kStop, kMessageStop});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].toolCall.id, "t1");
    EXPECT_EQ(events[0].toolCall.arguments, Json({{"path", "given.txt"}})); // from the start block alone
    EXPECT_EQ(events[1].toolCall.name, "write_file");
    EXPECT_EQ(events[1].toolCall.arguments, Json({{"path", "b"}, {"content", "x"}}));
    EXPECT_EQ(events[2].toolCall.arguments, Json({{"_raw", "[1,2]}"}}));
    EXPECT_EQ(events[3].type, T::done);
    EXPECT_FALSE(events[3].usage.has_value()); // none reported, none claimed
}

TEST(AnthropicEventParser, OnlyDataLinesWithASpaceCountAndErrorsDoNotEndTheStream) {
    AnthropicProvider::EventParser parser;
    std::vector<StreamEvent> out;
    const std::string text =
        "event: content_block_delta\n"
        "data:" +
        textDelta("no space").dump() +
        "\n"
        ": comment\n"
        "data: {not json\n"
        "data: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n"
        "data: {\"type\":\"error\"}\r\n"
        "data: " +
        textDelta("after").dump();
    // Lines split anywhere across pieces, the last one without its line break.
    for (size_t i = 0; i < text.size(); i += 7)
        parser.feed(std::string_view(text).substr(i, 7), out);
    parser.finish(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].message, "Overloaded");
    EXPECT_EQ(out[1].message, "未知错误");
    EXPECT_EQ(out[2].text, "after");
}

TEST(AnthropicBody, EmptyTextBlocksAreNotSent) {
    ChatMessage imageOnly(MessageRole::user, "");
    ImageAttachment image;
    image.bytes = QByteArray("GIF");
    image.mimeType = "image/gif";
    imageOnly.images.append(image);
    const QList<ChatMessage> history{ChatMessage(MessageRole::user, "first"),
                                     ChatMessage(MessageRole::assistant, ""), imageOnly,
                                     ChatMessage(MessageRole::system, "extra rule")};
    AnthropicProvider provider(LLMConfig::make("k", "http://h", "claude-x", ApiProvider::anthropic));
    EXPECT_EQ(
        provider.buildBody(history, "sys").dump(),
        R"({"model":"claude-x","max_tokens":4096,"stream":true,"messages":[{"role":"user","content":"first"},{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/gif","data":"R0lG"}}]}],"system":[{"type":"text","text":"sys\nextra rule"}]})");
    // No system text at all: no empty system block either.
    EXPECT_FALSE(provider.buildBody(userSays("q"), "").contains("system"));
    // The tool loop keeps images too.
    EXPECT_EQ(
        AnthropicProvider::buildLoopMessages(history).dump(),
        R"([{"role":"user","content":"first"},{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/gif","data":"R0lG"}}]}])");
}

namespace {

class AnthropicStream : public ::testing::Test {
protected:
    LLMClient client() {
        return LLMClient(
            LLMConfig::make("sk-ant-secret-key", server.apiBaseUrl(), "claude-test", ApiProvider::anthropic));
    }
    ModelApiServer server{ApiProvider::anthropic};
};

} // namespace

TEST_F(AnthropicStream, TextTurnWithTheRightRequest) {
    server.answerText({"Hel", "lo"});
    LLMClient c = client();
    const StreamSummary s = summarize(collectEvents(c.chat(userSays("question"), nullptr, "be brief")));
    EXPECT_EQ(s.text, "Hello");
    EXPECT_EQ(s.doneCount, 1);
    EXPECT_EQ(s.usage->inputTokens, kModelTurnInputTokens);
    EXPECT_EQ(s.usage->outputTokens, kModelTurnOutputTokens);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/messages");
    EXPECT_EQ(requests[0].header("x-api-key"), "sk-ant-secret-key");
    EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(
        requests[0].body,
        R"({"model":"claude-test","max_tokens":4096,"stream":true,"messages":[{"role":"user","content":"question"}],"system":[{"type":"text","text":"be brief"}]})");
}

TEST_F(AnthropicStream, AnswersThatAreNotEventStreams) {
    server.enqueue(ScriptedResponse::httpStatus(200, R"({"type":"message"})"));
    server.enqueue(
        ScriptedResponse::httpStatus(401, R"({"error":{"message":"invalid x-api-key sk-ant-secret-key"}})"));
    LLMClient c = client();
    const auto notStream = collectEvents(c.chat(userSays("q"), nullptr, ""));
    ASSERT_EQ(notStream.size(), 1u);
    EXPECT_EQ(notStream[0].message,
              R"(期望 SSE(text/event-stream) 但收到: application/json, body: {"type":"message"})");
    // The key never shows in what the user is told, even when the server repeats it.
    const auto refused = collectEvents(c.chat(userSays("q"), nullptr, ""));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].message, R"(HTTP 401: {"error":{"message":"invalid x-api-key ***"}})");
}

TEST_F(AnthropicStream, ToolLoopSumsUsageOverEveryCycle) {
    server.answerToolCall("toolu_1", "read_file", R"({"path":"a.txt"})");
    server.answerToolCall("toolu_2", "read_file", R"({"path":"b.txt"})");
    server.answerText({"Both ", "read."});
    LLMClient c = client();
    ToolCallHandler handler = [](ToolCall call) -> QCoro::Task<ToolResult> {
        co_return ToolResult{call.id, QStringLiteral("content of ") +
                                          toQ(call.arguments.value("path", std::string()))};
    };
    Tool readFile{"read_file", "Read a file", Json{{"type", "object"}}};
    const auto events =
        collectEvents(c.chatWithTools(userSays("read both"), handler, nullptr, "sys", {readFile}));
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::toolCall, T::toolCall, T::text, T::text, T::done}));
    EXPECT_EQ(events[4].usage->inputTokens, 3 * kModelTurnInputTokens);
    EXPECT_EQ(events[4].usage->outputTokens, 3 * kModelTurnOutputTokens);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const Json first = Json::parse(requests[0].body);
    EXPECT_EQ(first["tools"].dump(),
              R"([{"name":"read_file","description":"Read a file","input_schema":{"type":"object"}}])");
    const Json messages = Json::parse(requests[2].body)["messages"];
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(
        messages[1].dump(),
        R"({"role":"assistant","content":[{"type":"tool_use","id":"toolu_1","name":"read_file","input":{"path":"a.txt"}}]})");
    EXPECT_EQ(
        messages[4].dump(),
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_2","content":"content of b.txt"}]})");
}
