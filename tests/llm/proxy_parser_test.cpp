/*
 * Unit tests for the chat-completions event parser and the message and tool builders. The helper
 * `feed` pushes whole event blocks, without their blank-line terminator, through
 * `processEventBlock` into one output vector, and each test checks the events that come out. A
 * parser keeps state from one call to the next: usage seen so far, buffered tool-call fragments
 * and the parse-failure count. Several tests therefore feed one parser in stages to see what is
 * emitted and what is held back. The last test compares the JSON built for messages and tools byte
 * for byte.
 */
#include "llm/providers/proxy_provider.h"

#include <gtest/gtest.h>

using namespace quenda;

namespace {

// Every block goes through the same parser, so state left by one block is seen by the blocks after
// it, and `out` only grows.
std::vector<StreamEvent> feed(ProxyProvider::EventParser& parser, const std::vector<std::string>& blocks) {
    std::vector<StreamEvent> out;
    for (const std::string& block : blocks)
        parser.processEventBlock(block, out);
    return out;
}

// The content is spliced in unescaped, so it must not contain a quote or a backslash, or the block
// stops being valid JSON.
std::string delta(const std::string& content) {
    return R"(data: {"choices":[{"index":0,"delta":{"content":")" + content + R"("}}]})";
}

} // namespace

TEST(ProxyEventParser, TextThenDoneWithUsage) {
    ProxyProvider::EventParser parser;
    const auto events =
        feed(parser,
             {delta("Hel"), delta("lo"), R"(data: {"choices":[{"delta":{"content":""}}]})",
              R"(data: {"choices":[],"usage":{"prompt_tokens":11,"completion_tokens":2}})", "data: [DONE]"});
    // The empty-content chunk and the usage-only chunk add no events. Usage is held until `[DONE]`
    // and rides on the done event, which gives two texts plus done, three events.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "Hel");
    EXPECT_EQ(events[1].text, "lo");
    ASSERT_EQ(events[2].type, StreamEventType::done);
    ASSERT_TRUE(events[2].usage.has_value());
    EXPECT_EQ(events[2].usage->inputTokens, 11);
    EXPECT_EQ(events[2].usage->outputTokens, 2);
}

TEST(ProxyEventParser, NoUsageReportedMeansNoUsage) {
    // Zero tokens would be a wrong claim: the reply would show "0" counts and a context of nothing.
    ProxyProvider::EventParser parser;
    const auto events = feed(parser, {delta("a"), R"(data: {"choices":[],"usage":null})", "data: [DONE]"});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, StreamEventType::done);
    EXPECT_FALSE(events[1].usage.has_value());
}

TEST(ProxyEventParser, UsageOnlyChunkEmitsNothing) {
    ProxyProvider::EventParser parser;
    // A usage chunk emits nothing on its own. When `[DONE]` comes later, the missing
    // `completion_tokens` reads as 0 output tokens.
    EXPECT_TRUE(feed(parser, {R"(data: {"choices":[],"usage":{"prompt_tokens":5}})"}).empty());
    const auto done = feed(parser, {"data: [DONE]"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].usage->inputTokens, 5);
    EXPECT_EQ(done[0].usage->outputTokens, 0);
}

// Index 1 appears first, so it is flushed first when `finish_reason` is `tool_calls`. Each flushed
// call gives a `rawFunctionCall` event and then a `toolCall` event, so two calls make four events.
// Later fragments carry only an index, and their arguments are joined in arrival order: `{"pa` +
// `th":"x"}` gives `{"path":"x"}`.
TEST(ProxyEventParser, InterleavedToolCallsFlushInFirstSeenOrder) {
    ProxyProvider::EventParser parser;
    const auto events = feed(
        parser,
        {R"(data: {"choices":[{"delta":{"tool_calls":[{"index":1,"id":"b","function":{"name":"list_directory","arguments":""}}]}}]})",
         R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"a","function":{"name":"read_file","arguments":"{\"pa"}}]}}]})",
         R"(data: {"choices":[{"delta":{"tool_calls":[{"index":1,"function":{"arguments":"{\"path\":\".\"}"}}]}}]})",
         R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"th\":\"x\"}"}}]}}]})",
         R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, StreamEventType::rawFunctionCall);
    EXPECT_EQ(
        events[0].rawCall.dump(),
        R"({"type":"function","id":"b","function":{"name":"list_directory","arguments":"{\"path\":\".\"}"}})");
    EXPECT_EQ(events[1].type, StreamEventType::toolCall);
    EXPECT_EQ(events[1].toolCall.name, "list_directory");
    EXPECT_EQ(events[1].toolCall.arguments.dump(), R"({"path":"."})");
    EXPECT_EQ(events[3].toolCall.id, "a");
    EXPECT_EQ(events[3].toolCall.arguments.dump(), R"({"path":"x"})");
    // Flushed calls are gone: a later [DONE] brings only the end.
    const auto done = feed(parser, {"data: [DONE]"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].type, StreamEventType::done);
}

// No `finish_reason` is sent, so the call is flushed at `[DONE]`, giving raw call, tool call and
// done, three events. Empty arguments become `{}`. Text that is not JSON, or JSON that is not an
// object, is kept as a string under `_raw`.
TEST(ProxyEventParser, ArgumentsThatAreNotAnObject) {
    struct Case {
        const char* arguments;
        const char* expected;
    } cases[] = {{"", "{}"}, {"not json", R"({"_raw":"not json"})"}, {"[1]", R"({"_raw":"[1]"})"}};
    for (const Case& c : cases) {
        ProxyProvider::EventParser parser;
        Json fragment = {
            {"index", 0}, {"id", "x"}, {"function", {{"name", "f"}, {"arguments", c.arguments}}}};
        Json chunk = {{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({fragment})}}}}})}};
        auto events = feed(parser, {"data: " + chunk.dump(), "data: [DONE]"});
        ASSERT_EQ(events.size(), 3u) << c.arguments;
        EXPECT_EQ(events[1].toolCall.arguments.dump(), c.expected);
    }
}

// The first 19 parse failures emit nothing. The 20th, the "not json" block, emits the
// too-many-failures error. The JSON array `[1,2]` after it also emits an event, which makes two in
// this feed.
TEST(ProxyEventParser, ParseFailuresAreSilentUntilTheTwentieth) {
    ProxyProvider::EventParser parser;
    std::vector<std::string> blocks(19, "data: {broken");
    EXPECT_TRUE(feed(parser, blocks).empty());
    const auto twentieth = feed(parser, {"data: not json", "data: [1,2]"});
    ASSERT_EQ(twentieth.size(), 2u);
    EXPECT_EQ(twentieth[0].message, "SSE 解析失败次数过多，请稍后重试");
    // Reading goes on after the failures.
    const auto text = feed(parser, {delta("ok")});
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "ok");
}

// A comment line, an event line without data, and a JSON object without `choices` give no events
// and add nothing to the failure count.
TEST(ProxyEventParser, BlocksWithoutData) {
    ProxyProvider::EventParser parser;
    EXPECT_TRUE(feed(parser, {"event: ping", ": keep-alive", R"(data: {"id":"x"})"}).empty());
    EXPECT_EQ(parser.parseFailures(), 0);
}

// The system prompt goes first. A user message with images becomes a content array: a text part,
// then an `image_url` data URL whose base64 of the bytes "abc" is `YWJj`. The later system message
// stays in place. The tool message has no id set, so `tool_call_id` is empty.
TEST(ProxyRequest, MessagesWithImagesToolsAndSystem) {
    QList<ChatMessage> history;
    history.append(ChatMessage(MessageRole::user, "look"));
    ImageAttachment image;
    image.bytes = QByteArray("abc");
    image.mimeType = "image/jpeg";
    history[0].images.append(image);
    history.append(ChatMessage(MessageRole::assistant, "ok"));
    history.append(ChatMessage(MessageRole::system, "note"));
    ChatMessage tool(MessageRole::tool, "{}");
    history.append(tool);
    history[1].toolCalls.append(ToolCall{}); // stored tool calls are not sent
    const Json messages = ProxyProvider::buildMessages(history, "sys");
    EXPECT_EQ(
        messages.dump(),
        R"([{"role":"system","content":"sys"},)"
        R"({"role":"user","content":[{"type":"text","text":"look"},{"type":"image_url","image_url":{"url":"data:image/jpeg;base64,YWJj"}}]},)"
        R"({"role":"assistant","content":"ok"},{"role":"system","content":"note"},)"
        R"({"role":"tool","tool_call_id":"","content":"{}"}])");
    // Each tool is wrapped as a `function` entry carrying its name, description and parameter
    // schema unchanged.
    const Json tools = ProxyProvider::buildTools({Tool{"t", "d", Json{{"type", "object"}}}});
    EXPECT_EQ(
        tools.dump(),
        R"([{"type":"function","function":{"name":"t","description":"d","parameters":{"type":"object"}}}])");
}
