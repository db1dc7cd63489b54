// The model's thinking read from every back-end as reasoning events, apart from the reply.
#include "llm/providers/anthropic_provider.h"
#include "llm/providers/gemini_provider.h"
#include "llm/providers/openai_provider.h"
#include "llm/providers/proxy_provider.h"
#include "llm/think_tags.h"
#include "stream_collect.h"
#include "support/model_api_server.h"

using namespace quenda;
using namespace quenda::test;

namespace {

// Pushes every delta through one splitter and then flushes, so text held back at the end is
// released. Every emitted event must have non-empty text.
StreamSummary splitThink(const std::vector<std::string>& deltas) {
    ThinkTagSplitter splitter;
    std::vector<StreamEvent> out;
    for (const std::string& d : deltas)
        splitter.push(d, out);
    splitter.flush(out);
    for (const StreamEvent& e : out)
        EXPECT_FALSE(e.text.isEmpty());
    return summarize(out);
}

// No trailing blank line, because `processEventBlock` takes one block without its terminator.
std::string proxyChunk(const Json& delta) {
    return "data: " + Json{{"choices", Json::array({{{"index", 0}, {"delta", delta}}})}}.dump();
}

} // namespace

TEST(ThinkTags, TagsSplitAnywhereAcrossDeltas) {
    const std::string content = "\n<think>plan: 2 < 3, </thin is no tag</think>\n\nThe answer is <b>5</b>.";
    // Every pair of cut points i ≤ j gives three deltas, some of them empty, so each tag is split
    // at every possible byte. The `<` in "2 < 3" and the `</thin` inside the thought must not end
    // it. The newline before `<think>` and the blank line after `</think>` are not part of the
    // reply.
    for (size_t i = 0; i <= content.size(); ++i) {
        for (size_t j = i; j <= content.size(); ++j) {
            const StreamSummary s =
                splitThink({content.substr(0, i), content.substr(i, j - i), content.substr(j)});
            ASSERT_EQ(s.reasoning, "plan: 2 < 3, </thin is no tag") << i << "," << j;
            ASSERT_EQ(s.text, "The answer is <b>5</b>.") << i << "," << j;
        }
    }
}

TEST(ThinkTags, ContentThatIsNotThinking) {
    const std::vector<std::tuple<std::vector<std::string>, QString, QString>> cases{
        {{"<", "b>bold</b>"}, "<b>bold</b>", ""},                              // looks like a tag at first
        {{"Hi <think>x</think>"}, "Hi <think>x</think>", ""},                  // only at the start
        {{"<thi"}, "<thi", ""},                                                // ended while undecided
        {{"<think>cut off mid-thought </th"}, "", "cut off mid-thought </th"}, // ended while thinking
        {{"<think></think>", "", "Only reply"}, "Only reply", ""},
    };
    for (const auto& [deltas, text, reasoning] : cases) {
        const StreamSummary s = splitThink(deltas);
        EXPECT_EQ(s.text, text);
        EXPECT_EQ(s.reasoning, reasoning);
    }
}

// Both `reasoning_content` and `reasoning` are read. When a chunk has both, the thought is taken
// once, so "C" appears once. A non-string `reasoning` is skipped without counting as a failure.
// `<think>` in `content` sends "D" to reasoning.
TEST(ReasoningEvents, ChatCompletionsDeltas) {
    ProxyProvider::EventParser parser;
    std::vector<StreamEvent> out;
    for (const std::string& block :
         {proxyChunk({{"reasoning_content", "A"}}), proxyChunk({{"reasoning", "B"}}),
          proxyChunk({{"reasoning_content", "C"}, {"reasoning", "C"}}), // the same thought under both names
          proxyChunk({{"reasoning", {{"odd", "shape"}}}, {"content", "<think>"}}),
          proxyChunk({{"content", "D</think>Reply"}}), std::string("data: [DONE]")})
        parser.processEventBlock(block, out);
    EXPECT_EQ(parser.parseFailures(), 0);
    const StreamSummary s = summarize(out);
    EXPECT_EQ(s.reasoning, "ABCD");
    EXPECT_EQ(s.text, "Reply");
    EXPECT_EQ(eventTypes(out).front(), StreamEventType::reasoning);
}

// Summary parts with different `summary_index` values are joined with a blank line between them.
TEST(ReasoningEvents, ResponsesSummaries) {
    OpenAIProvider::EventParser parser;
    std::vector<StreamEvent> out;
    for (const Json& e : std::vector<Json>{
             {{"type", "response.reasoning_summary_part.added"}, {"summary_index", 0}},
             {{"type", "response.reasoning_summary_text.delta"}, {"summary_index", 0}, {"delta", "First."}},
             {{"type", "response.reasoning_summary_part.added"}, {"summary_index", 1}},
             {{"type", "response.reasoning_summary_text.delta"}, {"summary_index", 1}, {"delta", "Second."}},
             {{"type", "response.output_text.delta"}, {"delta", "Reply"}}})
        parser.processEventBlock("data: " + e.dump(), out);
    const StreamSummary s = summarize(out);
    EXPECT_EQ(s.reasoning, "First.\n\nSecond.");
    EXPECT_EQ(s.text, "Reply");
}

// A Gemini part marked `thought: true` becomes reasoning, and an unmarked part becomes reply text.
TEST(ReasoningEvents, GeminiThoughtPartsAndTheThinkingRequest) {
    GeminiProvider::EventParser parser;
    std::vector<StreamEvent> out;
    parser.feed(
        R"([{"candidates":[{"content":{"parts":[{"text":"Pondering","thought":true},{"text":"Reply"}]}}]}])",
        out);
    const StreamSummary s = summarize(out);
    EXPECT_EQ(s.reasoning, "Pondering");
    EXPECT_EQ(s.text, "Reply");

    LLMConfig config = LLMConfig::make("k", "http://h", "g", ApiProvider::gemini);
    // With no thinking budget set, the body has no `generationConfig`. With a budget, it asks for
    // thoughts to be included and passes the budget through.
    EXPECT_FALSE(GeminiProvider(config).buildBody(userSays("q"), "", {}).contains("generationConfig"));
    config.thinkingBudget = 2048;
    EXPECT_EQ(GeminiProvider(config).buildBody(userSays("q"), "", {})["generationConfig"].dump(),
              R"({"thinkingConfig":{"includeThoughts":true,"thinkingBudget":2048}})");
}

// An assistant message's `reasoning` field is left out by all four builders, while its visible
// text is kept.
TEST(ReasoningEvents, ThinkingNeverGoesBackToAnyModel) {
    ChatMessage answered(MessageRole::assistant, "visible answer");
    answered.reasoning = "SECRET-THOUGHT";
    const QList<ChatMessage> history{ChatMessage(MessageRole::user, "q"), answered,
                                     ChatMessage(MessageRole::user, "more")};
    const std::vector<Json> bodies{
        ProxyProvider::buildMessages(history, "s"),
        OpenAIProvider::buildInput(history),
        AnthropicProvider(LLMConfig::make("k", "u", "m", ApiProvider::anthropic)).buildBody(history, "s"),
        GeminiProvider(LLMConfig::make("k", "u", "m", ApiProvider::gemini)).buildBody(history, "s", {}),
    };
    for (const Json& body : bodies) {
        EXPECT_NE(body.dump().find("visible answer"), std::string::npos);
        EXPECT_EQ(body.dump().find("SECRET-THOUGHT"), std::string::npos);
    }
}

namespace {

std::string anthropicEvent(const Json& e) {
    // One Anthropic event: an `event:` line named by the JSON's `type`, the data line, and the
    // blank line that ends the event.
    return "event: " + e["type"].get<std::string>() + "\ndata: " + e.dump() + "\n\n";
}

// A thinking block with its signature, then one tool call.
ScriptedResponse thinkingThenToolCall() {
    // Block 0 is a thinking block closed by a signature delta, block 1 is redacted thinking, and
    // block 2 is a tool call whose whole input comes in its start event.
    std::vector<std::string> events{
        anthropicEvent({{"type", "message_start"},
                        {"message", {{"usage", {{"input_tokens", 5}, {"output_tokens", 1}}}}}}),
        anthropicEvent({{"type", "content_block_start"},
                        {"index", 0},
                        {"content_block", {{"type", "thinking"}, {"thinking", ""}}}}),
        anthropicEvent({{"type", "content_block_delta"},
                        {"index", 0},
                        {"delta", {{"type", "thinking_delta"}, {"thinking", "I should "}}}}),
        anthropicEvent({{"type", "content_block_delta"},
                        {"index", 0},
                        {"delta", {{"type", "thinking_delta"}, {"thinking", "read it."}}}}),
        anthropicEvent({{"type", "content_block_delta"},
                        {"index", 0},
                        {"delta", {{"type", "signature_delta"}, {"signature", "c2lnbmF0dXJl"}}}}),
        anthropicEvent({{"type", "content_block_stop"}, {"index", 0}}),
        anthropicEvent({{"type", "content_block_start"},
                        {"index", 1},
                        {"content_block", {{"type", "redacted_thinking"}, {"data", "b3BhcXVl"}}}}),
        anthropicEvent({{"type", "content_block_stop"}, {"index", 1}}),
        anthropicEvent(
            {{"type", "content_block_start"},
             {"index", 2},
             {"content_block",
              {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "read_file"}, {"input", {{"path", "a"}}}}}}),
        anthropicEvent({{"type", "content_block_stop"}, {"index", 2}}),
        anthropicEvent({{"type", "message_delta"}, {"usage", {{"output_tokens", 9}}}}),
        anthropicEvent({{"type", "message_stop"}}),
    };
    return ScriptedResponse::sse(events);
}

} // namespace

TEST(ReasoningEvents, AnthropicThinkingGoesBackSignedInTheToolLoop) {
    ModelApiServer server(ApiProvider::anthropic);
    server.enqueue(thinkingThenToolCall());
    // The second request gets a plain text answer "Done.".
    server.answerText({"Done."});
    LLMConfig config = LLMConfig::make("k", server.apiBaseUrl(), "claude", ApiProvider::anthropic);
    config.thinkingBudget = 8000;
    LLMClient client(config);
    ToolCallHandler handler = [](ToolCall call) -> QCoro::Task<ToolResult> {
        co_return ToolResult{call.id, "A"};
    };
    const StreamSummary s = summarize(collectEvents(client.chatWithTools(
        userSays("read a"), handler, nullptr, "", {Tool{"read_file", "Read", Json::object()}})));
    // Only the thinking deltas count as reasoning. The redacted block's data does not appear.
    EXPECT_EQ(s.reasoning, "I should read it.");
    EXPECT_EQ(s.text, "Done.");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(requests[0].body);
    // 12096 is the 8000-token budget plus 4096, so room is left for the reply beyond the thinking.
    EXPECT_EQ(first["max_tokens"], 12096); // above the budget
    EXPECT_EQ(first["thinking"].dump(), R"({"type":"enabled","budget_tokens":8000})");
    // Message 1 is the assistant turn. It returns the thinking with its signature and the redacted
    // block unchanged, ahead of the tool use.
    EXPECT_EQ(
        Json::parse(requests[1].body)["messages"][1].dump(),
        R"({"role":"assistant","content":[{"type":"thinking","thinking":"I should read it.","signature":"c2lnbmF0dXJl"},)"
        R"({"type":"redacted_thinking","data":"b3BhcXVl"},{"type":"tool_use","id":"toolu_1","name":"read_file","input":{"path":"a"}}]})");
}
