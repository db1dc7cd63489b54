// The Gemini back-end: both answer forms read incrementally, request bodies, tool-call ids and the
// tool loop against a real server.
#include "llm/providers/gemini_provider.h"
#include "stream_collect.h"
#include "support/model_api_server.h"

#include <set>

using namespace quenda;
using namespace quenda::test;

namespace {

using T = StreamEventType;

StreamSummary readInPieces(const std::vector<std::string>& pieces) {
    GeminiProvider::EventParser parser;
    std::vector<StreamEvent> out;
    for (const std::string& piece : pieces)
        parser.feed(piece, out);
    parser.finish(out);
    return summarize(out);
}

void expectFixtureReply(const StreamSummary& s, const std::string& how) {
    SCOPED_TRACE(how);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_EQ(s.text, "我来看看 the file `a.txt` — 1 moment…");
    ASSERT_EQ(s.calls.size(), 2u);
    EXPECT_EQ(s.calls[0].name, "read_file");
    EXPECT_EQ(s.calls[0].arguments, Json({{"path", "a.txt"}}));
    EXPECT_EQ(s.calls[1].arguments, Json({{"path", "docs/说明.md"}, {"limit", 20}}));
    EXPECT_EQ(s.doneCount, 1); // one end of the reply, with the last usage
    ASSERT_TRUE(s.usage.has_value());
    EXPECT_EQ(s.usage->inputTokens, 205);
    EXPECT_EQ(s.usage->outputTokens, 41);
}

} // namespace

TEST(GeminiEventParser, EveryAnswerFormSplitAnywhere) {
    const std::string pretty = readFixture("gemini_stream.json"); // one array, objects over many lines
    const std::string events = readFixture("gemini_stream.txt");  // server-sent events
    // One object a line, as some servers send the array.
    std::string lines = "[";
    for (const std::string& p :
         {std::string("我来看看"), std::string(" the file "), std::string("`a.txt` — 1 moment…")})
        lines += Json{{"candidates", {{{"content", {{"parts", {{{"text", p}}}}}}}}}}.dump() + "\n,";
    lines += Json::parse(pretty).back().dump() + "\n]";
    for (const auto& [name, text] : {std::pair{"pretty array", pretty}, std::pair{"event stream", events},
                                     std::pair{"one object a line", lines}}) {
        for (size_t cut = 1; cut < text.size(); ++cut)
            expectFixtureReply(readInPieces({text.substr(0, cut), text.substr(cut)}),
                               std::string(name) + " cut at " + std::to_string(cut));
        std::vector<std::string> bytes;
        for (char c : text)
            bytes.emplace_back(1, c);
        expectFixtureReply(readInPieces(bytes), std::string(name) + " byte by byte");
    }
}

TEST(GeminiEventParser, ErrorObjectAndOddParts) {
    const StreamSummary s = readInPieces(
        {R"([{"candidates":[{"content":{"parts":[{"text":"thinking…","thought":true},{"text":""},{"text":"ok"},"odd",{"functionCall":{"name":"f","args":"not an object"}}]}}]})",
         "\n,\r\n", R"({"error":{"code":503,"message":"The model is overloaded.","status":"UNAVAILABLE"}})",
         "]"});
    EXPECT_EQ(s.text, "ok");
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].arguments, Json::object());
    EXPECT_EQ(s.errors, std::vector<QString>{"The model is overloaded."});
    EXPECT_EQ(s.doneCount, 0); // neither usage nor an end was reported
}

TEST(GeminiToolCallIds, UniqueEvenWithinOneMillisecond) {
    std::set<QString> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(GeminiProvider::newToolCallId());
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_TRUE(ids.begin()->startsWith("gemini_"));
}

TEST(GeminiBody, EmptyTextIsNotSentAndSchemasAreReduced) {
    ChatMessage imageOnly(MessageRole::user, "");
    ImageAttachment image;
    image.bytes = QByteArray("PNG");
    imageOnly.images.append(image);
    const QList<ChatMessage> history{ChatMessage(MessageRole::user, "first"),
                                     ChatMessage(MessageRole::assistant, ""), imageOnly,
                                     ChatMessage(MessageRole::system, "extra")};
    const Tool mcpTool{"mcp__fs__read", "Read",
                       Json::parse(R"({"type":"object","$schema":"http://json-schema.org/draft-07/schema#",
                           "additionalProperties":false,"required":["path"],
                           "properties":{"path":{"type":"string","description":"where"},
                                         "mode":{"type":["string","null"],"enum":["a",1]},
                                         "tags":{"type":"array","items":{"type":"string","minLength":1,"const":"x"}}}})")};
    const Tool noParameters{"list_skills", "List", Json{{"type", "object"}, {"properties", Json::object()}}};
    GeminiProvider provider(LLMConfig::make("k", "http://h", "gemini-x", ApiProvider::gemini));
    EXPECT_EQ(
        provider.buildBody(history, "sys", {mcpTool, noParameters}).dump(),
        R"({"contents":[{"role":"user","parts":[{"text":"first"},{"inline_data":{"mime_type":"image/png","data":"UE5H"}}]}],)"
        R"("systemInstruction":{"parts":[{"text":"sys\nextra"}]},"tools":[{"functionDeclarations":[)"
        R"({"name":"mcp__fs__read","description":"Read","parameters":{"type":"object","required":["path"],"properties":{)"
        R"("path":{"type":"string","description":"where"},"mode":{"type":"string","nullable":true,"enum":["a","1"]},)"
        R"("tags":{"type":"array","items":{"type":"string","minLength":1}}}}},{"name":"list_skills","description":"List"}]}]})");
    EXPECT_EQ(provider.buildBody(userSays("q"), "", {}).dump(),
              R"({"contents":[{"role":"user","parts":[{"text":"q"}]}]})");
}

namespace {

class GeminiStream : public ::testing::Test {
protected:
    LLMClient client() {
        return LLMClient(
            LLMConfig::make("AIza-secret-key", server.apiBaseUrl(), "gemini-test", ApiProvider::gemini));
    }
    ModelApiServer server{ApiProvider::gemini};
};

} // namespace

TEST_F(GeminiStream, KeyTravelsInAHeaderAndThePrettyArrayStreams) {
    server.enqueue(geminiArrayTextTurn({"Hel", "lo ", "there"}));
    LLMClient c = client();
    const StreamSummary s = summarize(collectEvents(c.chat(userSays("question"), nullptr, "be brief")));
    EXPECT_EQ(s.text, "Hello there");
    EXPECT_EQ(s.doneCount, 1);
    EXPECT_EQ(s.usage->inputTokens, kModelTurnInputTokens);
    EXPECT_EQ(s.usage->outputTokens, kModelTurnOutputTokens);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1beta/models/gemini-test:streamGenerateContent?alt=sse");
    EXPECT_EQ(requests[0].header("x-goog-api-key"), "AIza-secret-key");
    EXPECT_EQ(
        requests[0].body,
        R"({"contents":[{"role":"user","parts":[{"text":"question"}]}],"systemInstruction":{"parts":[{"text":"be brief"}]}})");
}

TEST_F(GeminiStream, ErrorsNeverShowTheKey) {
    server.enqueue(
        ScriptedResponse::httpStatus(400, R"({"error":{"message":"API key not valid: AIza-secret-key"}})"));
    LLMClient c = client();
    const auto events = collectEvents(c.chat(userSays("q"), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, R"(HTTP 400: {"error":{"message":"API key not valid: ***"}})");
}

TEST_F(GeminiStream, ToolLoopFeedsResultsBackAndEndsWithTheLastUsage) {
    server.answerToolCall("", "read_file", R"({"path":"a.txt"})");
    server.answerToolCall("", "read_file", R"({"path":"b.txt"})");
    server.answerText({"Done."});
    LLMClient c = client();
    std::vector<QString> ids;
    ToolCallHandler handler = [&ids](ToolCall call) -> QCoro::Task<ToolResult> {
        ids.push_back(call.id);
        co_return ToolResult{
            call.id,
            QStringLiteral("{\"content\":\"%1\"}").arg(toQ(call.arguments["path"].get<std::string>()))};
    };
    Tool readFile{"read_file", "Read",
                  Json{{"type", "object"}, {"properties", {{"path", {{"type", "string"}}}}}}};
    const auto events = collectEvents(c.chatWithTools(userSays("read"), handler, nullptr, "", {readFile}));
    ASSERT_EQ(eventTypes(events), (std::vector<T>{T::toolCall, T::toolCall, T::text, T::done}));
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(events[3].usage->inputTokens, kModelTurnInputTokens); // the last cycle's, not a sum
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(
        Json::parse(requests[2].body)["contents"].dump(),
        R"([{"role":"user","parts":[{"text":"read"},{"text":"{\"content\":\"a.txt\"}"},{"text":"{\"content\":\"b.txt\"}"}]}])");
}
