// The Responses back-end: event parsing, request bodies and the tool loop against a real server.
#include "llm/providers/openai_provider.h"
#include "stream_collect.h"
#include "support/model_api_server.h"

using namespace quenda;
using namespace quenda::test;

namespace {

std::vector<StreamEvent> feed(OpenAIProvider::EventParser& parser, const std::vector<Json>& events) {
    std::vector<StreamEvent> out;
    for (const Json& e : events)
        parser.processEventBlock("event: " + e.value("type", std::string()) + "\ndata: " + e.dump(), out);
    return out;
}

Json added(const std::string& itemId, const std::string& callId, const std::string& name) {
    return {{"type", "response.output_item.added"},
            {"item", {{"type", "function_call"}, {"id", itemId}, {"call_id", callId}, {"name", name}}}};
}
Json argsDelta(const std::string& itemId, const std::string& delta) {
    return {{"type", "response.function_call_arguments.delta"}, {"item_id", itemId}, {"delta", delta}};
}
Json itemDone(const std::string& itemId) {
    return {{"type", "response.output_item.done"},
            {"item", {{"type", "function_call"}, {"id", itemId}, {"call_id", "late"}, {"name", "late"}}}};
}
Json completed(const Json& usage = nullptr) {
    Json response = {{"id", "resp_1"}, {"status", "completed"}};
    if (!usage.is_null())
        response["usage"] = usage;
    return {{"type", "response.completed"}, {"response", response}};
}

using T = StreamEventType;

} // namespace

TEST(ResponsesEventParser, CallIsEmittedOnceAtItsDoneItemAndNotAgainAtCompletion) {
    OpenAIProvider::EventParser parser;
    const auto events =
        feed(parser, {added("fc_1", "call_1", "read_file"),
                      argsDelta("fc_1", "{\"pa"),
                      argsDelta("fc_1", "th\":\"a"),
                      argsDelta("fc_1", ".txt\"}"),
                      {{"type", "response.function_call_arguments.done"}, {"item_id", "fc_1"}},
                      itemDone("fc_1"),
                      completed({{"input_tokens", 9}, {"output_tokens", 4}})});
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::rawFunctionCall, T::toolCall, T::done}));
    EXPECT_EQ(
        events[0].rawCall.dump(),
        R"({"type":"function_call","id":"fc_1","call_id":"call_1","name":"read_file","arguments":"{\"path\":\"a.txt\"}"})");
    EXPECT_EQ(events[1].toolCall.id, "call_1"); // the announced ids win over the done item's
    EXPECT_EQ(events[1].toolCall.name, "read_file");
    EXPECT_EQ(events[1].toolCall.arguments, Json({{"path", "a.txt"}}));
    EXPECT_EQ(events[2].usage->inputTokens, 9);
    EXPECT_EQ(events[2].usage->outputTokens, 4);
}

TEST(ResponsesEventParser, UnfinishedCallsAreFlushedAtCompletionInOrder) {
    OpenAIProvider::EventParser parser;
    const auto events = feed(parser, {added("fc_b", "call_b", "second"),
                                      argsDelta("fc_a", "{}"),
                                      argsDelta("fc_b", "not json"),
                                      {{"type", "response.output_text.delta"}, {"delta", "text"}},
                                      completed()});
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::text, T::rawFunctionCall, T::toolCall,
                                                  T::rawFunctionCall, T::toolCall, T::done}));
    EXPECT_EQ(events[2].toolCall.name, "second");
    EXPECT_EQ(events[2].toolCall.arguments, Json({{"_raw", "not json"}}));
    EXPECT_EQ(events[4].toolCall.id, ""); // created by a delta: no call id, no name
    EXPECT_EQ(events[4].toolCall.arguments, Json::object());
    EXPECT_FALSE(events[5].usage.has_value()); // no usage reported: none claimed
}

TEST(ResponsesEventParser, ServerErrorsBecomeErrorEvents) {
    const std::vector<std::pair<Json, QString>> cases{
        {{{"type", "error"}, {"code", "rate_limit_exceeded"}, {"message", "Rate limit reached"}},
         "Rate limit reached"},
        {{{"type", "error"}, {"error", {{"message", "nested form"}}}}, "nested form"},
        {{{"type", "error"}}, "未知错误"},
        {{{"type", "response.failed"},
          {"response",
           {{"status", "failed"}, {"error", {{"code", "server_error"}, {"message", "The model crashed"}}}}}},
         "The model crashed"},
        {{{"type", "response.failed"}, {"response", {{"status", "failed"}, {"error", nullptr}}}}, "未知错误"},
    };
    for (const auto& [event, message] : cases) {
        OpenAIProvider::EventParser parser;
        const auto events = feed(parser, {event});
        ASSERT_EQ(events.size(), 1u) << event.dump();
        EXPECT_EQ(events[0].type, T::error);
        EXPECT_EQ(events[0].message, message);
    }
}

TEST(ResponsesEventParser, MalformedBlocksAreCountedAndReportedFromTheTwentieth) {
    OpenAIProvider::EventParser parser;
    std::vector<StreamEvent> out;
    for (int i = 0; i < 21; ++i)
        parser.processEventBlock("data: {broken", out);
    parser.processEventBlock("data: [DONE]", out);
    parser.processEventBlock("event: ping", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, "SSE 解析失败次数过多，请稍后重试");
}

TEST(ResponsesEventParser, ReasoningItemsTravelWithTheCalls) {
    OpenAIProvider::EventParser parser;
    const Json reasoning = {{"type", "reasoning"}, {"id", "rs_1"}, {"summary", Json::array()}};
    const auto events = feed(parser, {{{"type", "response.output_item.done"}, {"item", reasoning}},
                                      added("fc_1", "c", "n"),
                                      itemDone("fc_1")});
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::rawFunctionCall, T::rawFunctionCall, T::toolCall}));
    EXPECT_EQ(events[0].rawCall, reasoning);
}

TEST(ResponsesBody, InputShapes) {
    ChatMessage withImage(MessageRole::user, "what is this?");
    ImageAttachment image;
    image.bytes = QByteArray("PNG");
    image.mimeType = "image/png";
    withImage.images.append(image);
    ChatMessage tool(MessageRole::tool, "result");
    tool.toolCallId = "call_7";

    EXPECT_EQ(OpenAIProvider::buildInput(userSays("plain")).dump(), R"("plain")");
    EXPECT_EQ(
        OpenAIProvider::buildInput({withImage}).dump(),
        R"([{"role":"user","content":[{"type":"input_text","text":"what is this?"},{"type":"input_image","image_url":"data:image/png;base64,UE5H"}]}])");
    EXPECT_EQ(
        OpenAIProvider::buildInput({ChatMessage(MessageRole::system, "hidden"),
                                    ChatMessage(MessageRole::user, "q"),
                                    ChatMessage(MessageRole::assistant, "a"), tool})
            .dump(),
        R"([{"role":"user","content":"q"},{"role":"assistant","content":"a"},{"type":"function_call_output","call_id":"call_7","output":"result"}])");

    LLMConfig config = LLMConfig::make("k", "http://h", "gpt-x", ApiProvider::openai);
    config.maxTokens = 100;
    OpenAIProvider provider(config);
    EXPECT_EQ(provider.buildChatBody(userSays("hi"), "sys").dump(),
              R"({"model":"gpt-x","input":"hi","stream":true,"instructions":"sys","max_output_tokens":100})");
}

namespace {

class ResponsesStream : public ::testing::Test {
protected:
    LLMClient client() {
        return LLMClient(LLMConfig::make("sk-resp", server.apiBaseUrl(), "gpt-test", ApiProvider::openai));
    }
    ModelApiServer server{ApiProvider::openai};
};

} // namespace

TEST_F(ResponsesStream, TextTurnWithTheRightRequest) {
    server.answerText({"Hel", "lo"});
    LLMClient c = client();
    const StreamSummary s = summarize(collectEvents(c.chat(userSays("question"), nullptr, "be brief")));
    EXPECT_EQ(s.text, "Hello");
    EXPECT_EQ(s.doneCount, 1);
    EXPECT_EQ(s.usage->inputTokens, kModelTurnInputTokens);
    EXPECT_EQ(s.usage->outputTokens, kModelTurnOutputTokens);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/responses");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-resp");
    EXPECT_EQ(requests[0].header("User-Agent"), "ZO-Dozad/1.0.0");
    EXPECT_EQ(requests[0].body,
              R"({"model":"gpt-test","input":"question","stream":true,"instructions":"be brief"})");
}

TEST_F(ResponsesStream, FailedResponseIsAnErrorNotAnEmptyReply) {
    server.enqueue(ScriptedResponse::sse(
        {"event: response.created\ndata: "
         "{\"type\":\"response.created\",\"response\":{\"status\":\"in_progress\"}}\n\n",
         "event: response.failed\ndata: "
         "{\"type\":\"response.failed\",\"response\":{\"status\":\"failed\",\"error\":"
         "{\"code\":\"server_error\",\"message\":\"The server had an error\"}}}\n\n"}));
    LLMClient c = client();
    const auto events = collectEvents(c.chat(userSays("q"), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, T::error);
    EXPECT_EQ(events[0].message, "The server had an error");
}

TEST_F(ResponsesStream, ToolLoopSendsBackTheItemsAndTheOutputs) {
    server.answerToolCall("call_1", "read_file", R"({"path":"a.txt"})");
    server.answerText({"The file says A."});
    LLMClient c = client();
    std::vector<QString> handled;
    ToolCallHandler handler = [&handled](ToolCall call) -> QCoro::Task<ToolResult> {
        handled.push_back(call.name + ":" + toQ(call.arguments.dump()));
        co_return ToolResult{call.id, R"({"success":true,"content":"A"})"};
    };
    Tool readFile{"read_file", "Read a file", Json{{"type", "object"}}};
    const auto events =
        collectEvents(c.chatWithTools(userSays("read a.txt"), handler, nullptr, "sys", {readFile}));
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::toolCall, T::text})); // no done of its own
    EXPECT_EQ(events[0].toolCall.id, "call_1");
    EXPECT_EQ(events[1].text, "The file says A.");
    EXPECT_EQ(handled, std::vector<QString>{R"(read_file:{"path":"a.txt"})"});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(requests[0].body);
    EXPECT_EQ(
        first.dump(),
        R"({"model":"gpt-test","stream":true,"instructions":"sys","tools":[{"type":"function","name":"read_file","description":"Read a file","parameters":{"type":"object"}}],"input":[{"role":"user","content":"read a.txt"}]})");
    const Json input = Json::parse(requests[1].body)["input"];
    ASSERT_EQ(input.size(), 3u);
    EXPECT_EQ(
        input[1].dump(),
        R"({"type":"function_call","id":"fc_1","call_id":"call_1","name":"read_file","arguments":"{\"path\":\"a.txt\"}"})");
    EXPECT_EQ(
        input[2].dump(),
        R"({"type":"function_call_output","call_id":"call_1","output":"{\"success\":true,\"content\":\"A\"}"})");
}
