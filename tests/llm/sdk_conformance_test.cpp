// Our fixture streams and the local model servers' turns are proved well-formed by each API's
// official client library: the library and our back-end read the same bytes from a real server on
// 127.0.0.1, cut at random places, and must rebuild the same text, tool calls and usage.
#include "llm/llm_client.h"
#include "stream_collect.h"
#include "support/model_api_server.h"
#include "support/node_peer.h"

#include <QStringList>

using namespace quenda;
using namespace quenda::test;

namespace {

// `sdkName` is handed to the replay script and also names each instance. `fixture` is the recorded
// stream's file name.
struct ApiCase {
    const char* sdkName;
    ApiProvider provider;
    const char* fixture;
    bool idsFromServer; // Gemini has no call ids of its own
};

// Every piece is sent 3 ms after the one before.
ScriptedResponse servedInPieces(const std::string& bytes, quint32 seed) {
    ScriptedResponse r;
    for (const std::string& piece : splitRandomly(bytes, 24, seed))
        r.pieces.push_back({piece, std::chrono::milliseconds(3)});
    return r;
}

void expectSame(const Json& sdk, const StreamSummary& ours, bool idsFromServer, const std::string& what) {
    SCOPED_TRACE(what);
    // The streamed text is evaluated only on failure, which means `errors` is non-empty, so
    // `front()` is never called on an empty list.
    EXPECT_TRUE(ours.errors.empty()) << ours.errors.front().toStdString();
    EXPECT_EQ(toQ(sdk["text"].get<std::string>()), ours.text);
    ASSERT_EQ(sdk["toolCalls"].size(), ours.calls.size());
    for (size_t i = 0; i < ours.calls.size(); ++i) {
        const Json& call = sdk["toolCalls"][i];
        // When the API has no call ids, only a non-empty id of our own is required.
        if (idsFromServer)
            EXPECT_EQ(toQ(call["id"].get<std::string>()), ours.calls[i].id);
        else
            EXPECT_FALSE(ours.calls[i].id.isEmpty());
        EXPECT_EQ(toQ(call["name"].get<std::string>()), ours.calls[i].name);
        // Arguments are compared as serialized JSON, so key order and types must match too.
        EXPECT_EQ(call["arguments"].dump(), ours.calls[i].arguments.dump());
    }
    ASSERT_TRUE(ours.usage.has_value());
    EXPECT_EQ(sdk["usage"]["input"].get<int>(), ours.usage->inputTokens);
    EXPECT_EQ(sdk["usage"]["output"].get<int>(), ours.usage->outputTokens);
}

class SdkConformance : public ::testing::TestWithParam<ApiCase> {};

} // namespace

TEST_P(SdkConformance, LibraryAndBackEndRebuildTheSameReply) {
    const ApiCase api = GetParam();
    const std::string fixture = readFixture(QString::fromLatin1(api.fixture));
    ASSERT_FALSE(fixture.empty());
    // The answers are built once and enqueued on both servers, so the library and the back-end
    // receive the same pieces at the same cuts.
    const std::vector<std::pair<std::string, ScriptedResponse>> answers{
        {"fixture", servedInPieces(fixture, 7)},
        {"text turn", modelTextTurn(api.provider, {"Hello", ", 世界", "!"}, std::chrono::milliseconds(2))},
        {"tool-call turn",
         modelToolCallTurn(api.provider, "call_9", "list_directory", R"({"path":"src","depth":2})")},
    };

    // The official library reads every answer.
    ModelApiServer sdkServer(api.provider);
    for (const auto& [name, answer] : answers)
        sdkServer.enqueue(answer);
    // The script is given the library name, the server URL and the answer count, and prints one
    // JSON summary line per answer.
    const NodeRun run = runNodeScript(
        sourceDir() + QStringLiteral("/tests/llm/sdk_replay.mjs"),
        {QString::fromLatin1(api.sdkName), sdkServer.apiBaseUrl(), QString::number(answers.size())}, 180000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(answers.size())) << run.out.toStdString();

    // Our back-end reads the same bytes.
    ModelApiServer ourServer(api.provider);
    for (const auto& [name, answer] : answers)
        ourServer.enqueue(answer);
    LLMClient client(LLMConfig::make("sk-ours", ourServer.apiBaseUrl(), "test-model", api.provider));
    // Each `chat` call takes the next queued answer, in the order they were enqueued, so answer i
    // lines up with output line i.
    for (size_t i = 0; i < answers.size(); ++i) {
        const StreamSummary ours = summarize(collectEvents(client.chat(userSays("hi"), nullptr, "")));
        expectSame(Json::parse(lines[static_cast<qsizetype>(i)].toStdString()), ours, api.idsFromServer,
                   answers[i].first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Apis, SdkConformance,
    ::testing::Values(ApiCase{"responses", ApiProvider::openai, "responses_stream.txt", true},
                      ApiCase{"anthropic", ApiProvider::anthropic, "anthropic_stream.txt", true},
                      ApiCase{"gemini", ApiProvider::gemini, "gemini_stream.txt", false}),
    [](const auto& info) { return std::string(info.param.sdkName); });
