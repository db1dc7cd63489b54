// What every back-end's tool loop shares, against a real server speaking each API: a stop pressed
// while a tool runs sends nothing more, and a failure in a later cycle ends the whole stream.
#include "stream_collect.h"
#include "support/model_api_server.h"

using namespace quenda;
using namespace quenda::test;

namespace {

class ToolLoop : public ::testing::TestWithParam<ApiProvider> {
protected:
    LLMClient client() { return LLMClient(LLMConfig::make("sk-loop", server.apiBaseUrl(), "m", GetParam())); }
    ModelApiServer server{GetParam()};
    const Tool tool{"read_file", "Read",
                    Json{{"type", "object"}, {"properties", {{"path", {{"type", "string"}}}}}}};
};

} // namespace

TEST_P(ToolLoop, StopWhileAToolRunsSendsNoFurtherRequest) {
    server.answerToolCall("call_1", "read_file", R"({"path":"a"})");
    server.answerText({"never"});
    auto stop = std::make_shared<StopController>();
    int calls = 0;
    ToolCallHandler handler = [&](ToolCall call) -> QCoro::Task<ToolResult> {
        ++calls;
        stop->stop(); // the user presses stop while the tool runs
        co_return ToolResult{call.id, "{}"};
    };
    LLMClient c = client();
    const auto events = collectEvents(c.chatWithTools(userSays("go"), handler, stop, "", {tool}));
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().message, "已停止");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_P(ToolLoop, FailureInALaterCycleEndsTheStream) {
    server.answerToolCall("call_1", "read_file", R"({"path":"a"})");
    server.enqueue(ScriptedResponse::httpStatus(503, "busy"));
    server.answerText({"never"});
    ToolCallHandler handler = [](ToolCall call) -> QCoro::Task<ToolResult> {
        co_return ToolResult{call.id, "{}"};
    };
    LLMClient c = client();
    const auto events = collectEvents(c.chatWithTools(userSays("go"), handler, nullptr, "", {tool}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, StreamEventType::error);
    EXPECT_EQ(events.back().message, "HTTP 503: busy");
    EXPECT_EQ(server.requests().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Apis, ToolLoop,
                         ::testing::Values(ApiProvider::proxy, ApiProvider::openai, ApiProvider::anthropic,
                                           ApiProvider::gemini),
                         [](const auto& info) { return apiProviderName(info.param).toStdString(); });
