// The chat-completions back-end against a real event-stream server on 127.0.0.1.
#include "llm/llm_client.h"
#include "support/sse_server.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace quenda;
using namespace quenda::test;
using namespace std::chrono_literals;

namespace {

// Unlike the parser test's helper, the content is escaped through `Json`. The helper also appends
// the blank line that ends one server-sent event.
std::string delta(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

const std::string kDone = "data: [DONE]\n\n";

// One received event, paired with the milliseconds since `drain` started its clock.
struct Timed {
    StreamEvent event;
    qint64 ms;
};

// Iterates a stream to its end (or until `keepGoing` says no) and returns the events with the time
// each arrived.
QCoro::Task<std::vector<Timed>> drain(QCoro::AsyncGenerator<StreamEvent> stream,
                                      std::function<bool(const StreamEvent&)> keepGoing) {
    std::vector<Timed> out;
    QElapsedTimer clock;
    clock.start();
    // `keepGoing` is checked after the push, so the event that stops the loop is still recorded.
    // Breaking out leaves the generator to be destroyed with the coroutine frame.
    QCORO_FOREACH(StreamEvent & event, stream) {
        out.push_back({event, clock.elapsed()});
        if (keepGoing && !keepGoing(event)) break;
    }
    co_return out;
}

std::vector<Timed> collect(QCoro::AsyncGenerator<StreamEvent> stream,
                           std::function<bool(const StreamEvent&)> keepGoing = {}) {
    // Blocks the test by running the event loop until the coroutine finishes.
    return QCoro::waitFor(drain(std::move(stream), std::move(keepGoing)));
}

QString textOf(const std::vector<Timed>& events) {
    QString text;
    for (const Timed& t : events)
        if (t.event.type == StreamEventType::text) text += t.event.text;
    return text;
}

QList<ChatMessage> oneUserMessage(const QString& text = "hi") {
    return {ChatMessage(MessageRole::user, text)};
}

class ProxyStream : public ::testing::Test {
protected:
    // The base URL gets a `/v1` suffix. The first test shows requests then go to
    // `/v1/chat/completions`.
    LLMClient client(std::chrono::milliseconds timeout = 120s) {
        LLMConfig config =
            LLMConfig::make("sk-test", server.baseUrl() + "/v1", "gpt-test", ApiProvider::proxy);
        config.timeout = timeout;
        return LLMClient(config);
    }
    SseServer server;
};

} // namespace

TEST_F(ProxyStream, TextStreamsAsItArrivesWithTheRightRequest) {
    // The four pieces are written 120 ms apart.
    server.enqueue(ScriptedResponse::sse({delta("Hel"), delta("lo"), delta(" world"), kDone}, 120ms));
    LLMClient c = client();
    const auto events = collect(c.chat(oneUserMessage("question"), nullptr, "be brief"));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(textOf(events), "Hello world");
    // Three texts and then done. First to third text spans two gaps, about 240 ms, and the 180 ms
    // bound leaves slack for timer jitter.
    EXPECT_EQ(events[3].event.type, StreamEventType::done);
    // Pieces are handed over as they come, not when the body ends.
    EXPECT_GE(events[2].ms - events[0].ms, 180);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test");
    EXPECT_EQ(requests[0].header("User-Agent"), "ZO-Dozad/1.0.0");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // With no tools passed, the body has no `tools` key. The system prompt is the first message,
    // and `stream` is always true.
    EXPECT_EQ(
        requests[0].body,
        R"({"model":"gpt-test","messages":[{"role":"system","content":"be brief"},{"role":"user","content":"question"}],"stream":true})");
}

TEST_F(ProxyStream, CrLfSeparatorsAndUtf8SplitAcrossPieces) {
    const std::string whole =
        "data: {\"choices\":[{\"delta\":{\"content\":\"你好\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n";
    // `find` gives the first byte of a three-byte UTF-8 character, so `+ 1` cuts inside it. The
    // decoder must hold the partial bytes until the next piece completes the character.
    const size_t cut = whole.find("你") + 1; // inside the first character's three bytes
    ScriptedResponse r;
    // The three pieces are the head up to the cut, then 5 bytes, then the rest. The CRLF pairs can
    // therefore also land across piece borders.
    r.pieces = {{whole.substr(0, cut), 0ms}, {whole.substr(cut, 5), 50ms}, {whole.substr(cut + 5), 50ms}};
    server.enqueue(r);
    LLMClient c = client();
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event.text, "你好");
    EXPECT_EQ(events[1].event.type, StreamEventType::done);
}

// A `finish_reason` of `stop` without `[DONE]` ends the body with only the text event. No done
// event is made up.
TEST_F(ProxyStream, EndWithoutDoneMarkerGivesNoDoneEvent) {
    server.enqueue(ScriptedResponse::sse(
        {delta("a"), "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"}));
    LLMClient c = client();
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.type, StreamEventType::text);
}

// On a non-200 status, the stream is a single error event of the form "HTTP <code>: <body>".
TEST_F(ProxyStream, StatusOtherThan200) {
    server.enqueue(ScriptedResponse::httpStatus(401, R"({"error":{"message":"Incorrect API key"}})"));
    LLMClient c = client();
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.type, StreamEventType::error);
    EXPECT_EQ(events[0].event.message, R"(HTTP 401: {"error":{"message":"Incorrect API key"}})");
}

// The 300 ms limit covers the wait for the response head. A server that never answers gives the
// timeout message well under 3 s. The slow body below arrives in gaps of 250 ms each, about 500 ms
// in all, past the limit, and still completes.
TEST_F(ProxyStream, HeadTimeoutButNoLimitOnTheBody) {
    ScriptedResponse silent;
    silent.neverAnswer = true;
    server.enqueue(silent);
    LLMClient c = client(300ms);
    QElapsedTimer clock;
    clock.start();
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.message, "请求超时");
    EXPECT_LT(clock.elapsed(), 3000);

    // A body slower than the limit is fine once the head is in.
    server.enqueue(ScriptedResponse::sse({delta("slow"), delta(" body"), kDone}, 250ms));
    const auto slow = collect(c.chat(oneUserMessage(), nullptr, ""));
    EXPECT_EQ(textOf(slow), "slow body");
    EXPECT_EQ(slow.back().event.type, StreamEventType::done);
}

// `chat` returns a lazy generator. The request goes out only when iteration starts, so nothing has
// reached the server before `collect`.
TEST_F(ProxyStream, NothingIsSentBeforeIteration) {
    server.enqueue(ScriptedResponse::sse({delta("x"), kDone}));
    LLMClient c = client();
    auto stream = c.chat(oneUserMessage(), nullptr, "");
    spin(200);
    EXPECT_TRUE(server.requests().empty());
    collect(std::move(stream));
    EXPECT_EQ(server.requests().size(), 1u);
}

// The 20 pieces at 80 ms would take about 1.6 s in all. Stopping after the second text ends the
// stream when the next piece arrives, with a stopped error event. That gives three events in well
// under 1 s, and the server sees the connection close.
TEST_F(ProxyStream, StopControllerEndsTheStreamAtTheNextPiece) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 20; ++i)
        pieces.push_back(delta("p" + std::to_string(i)));
    server.enqueue(ScriptedResponse::sse(pieces, 80ms));
    LLMClient c = client();
    auto stop = std::make_shared<StopController>();
    int texts = 0;
    QElapsedTimer clock;
    clock.start();
    const auto events = collect(c.chat(oneUserMessage(), stop, ""), [&](const StreamEvent& e) {
        if (e.type == StreamEventType::text && ++texts == 2) stop->stop();
        return true;
    });
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(textOf(events), "p0p1");
    EXPECT_EQ(events[2].event.message, "已停止");
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(waitUntil([&] { return server.clientDisconnects() == 1; }, 3000));
}

// `holdOpenAfter` keeps the server from ending the body, so only the client's own abort can end
// it. `c.stop()` closes the connection at once, and the stream ends with a request-failed error.
TEST_F(ProxyStream, ClientStopClosesTheConnectionAtOnce) {
    ScriptedResponse r = ScriptedResponse::sse({delta("first")});
    r.holdOpenAfter = true;
    server.enqueue(r);
    LLMClient c = client();
    QElapsedTimer clock;
    clock.start();
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""), [&](const StreamEvent& e) {
        if (e.type == StreamEventType::text) c.stop();
        return true;
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event.text, "first");
    EXPECT_EQ(events[1].event.type, StreamEventType::error);
    EXPECT_TRUE(events[1].event.message.startsWith("请求失败: ")) << events[1].event.message.toStdString();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(waitUntil([&] { return server.clientDisconnects() == 1; }, 3000));
}

// `keepGoing` returns false on "b", so `drain` breaks out and the generator is destroyed. The test
// expects that to abort the request, which the server sees as one disconnect.
TEST_F(ProxyStream, DroppingTheStreamAbortsTheRequest) {
    ScriptedResponse r = ScriptedResponse::sse({delta("a"), delta("b")}, 50ms);
    r.holdOpenAfter = true;
    server.enqueue(r);
    LLMClient c = client();
    const auto events =
        collect(c.chat(oneUserMessage(), nullptr, ""), [](const StreamEvent& e) { return e.text != "b"; });
    EXPECT_EQ(textOf(events), "ab");
    EXPECT_TRUE(waitUntil([&] { return server.clientDisconnects() == 1; }, 3000));
}

TEST(ProxyTransport, RefusedConnection) {
    quint16 port;
    {
        // The server is destroyed at the end of the block, so its port is known to have no
        // listener.
        SseServer closed; // learn a port, then let it close
        port = static_cast<quint16>(closed.baseUrl().section(':', -1).toInt());
    }
    LLMClient c(
        LLMConfig::make("k", QStringLiteral("http://127.0.0.1:%1").arg(port), "m", ApiProvider::proxy));
    const auto events = collect(c.chat(oneUserMessage(), nullptr, ""));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.message, "请求失败: Connection refused");
}

namespace {

// One piece holding a whole tool turn: a text delta, the call's arguments split over two
// fragments, `finish_reason` `tool_calls`, and `[DONE]`.
std::string toolCallPieces() {
    return R"(data: {"choices":[{"delta":{"content":"Let me look."}}]})"
           "\n\n"
           R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"read_file","arguments":"{\"path\":"}}]}}]})"
           "\n\n"
           R"(data: {"choices":[{"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"a.txt\"}"}}]}}]})"
           "\n\n"
           R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"
           "\n\ndata: [DONE]\n\n";
}

// Echoes the call id, so the tool message in the next request can be matched to its call.
QCoro::Task<ToolResult> answerTool(ToolCall call) {
    co_return ToolResult{call.id, R"({"success":true,"content":"A"})"};
}

} // namespace

// The first request gets the tool call. The handler runs, and the second request carries the
// assistant turn and the tool result. The caller sees text, tool call, text: no raw call event
// reaches it, and in tool mode there is no done event.
TEST_F(ProxyStream, ToolLoopRunsUntilTheModelAnswersWithoutTools) {
    server.enqueue(ScriptedResponse::sse({toolCallPieces()}));
    server.enqueue(ScriptedResponse::sse({delta("The file says A."), kDone}));
    LLMClient c = client();
    std::vector<QString> handled;
    ToolCallHandler handler = [&handled](ToolCall call) -> QCoro::Task<ToolResult> {
        handled.push_back(call.name + ":" + toQ(call.arguments.dump()));
        return answerTool(call);
    };
    Tool readFile{"read_file", "Read", Json{{"type", "object"}}};
    const auto events =
        collect(c.chatWithTools(oneUserMessage("read a.txt"), handler, nullptr, "sys", {readFile}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].event.text, "Let me look.");
    EXPECT_EQ(events[1].event.type, StreamEventType::toolCall);
    EXPECT_EQ(events[1].event.toolCall.id, "call_1");
    EXPECT_EQ(events[2].event.text, "The file says A."); // and no done event in tool mode
    EXPECT_EQ(handled, std::vector<QString>{R"(read_file:{"path":"a.txt"})"});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(requests[0].body);
    std::vector<std::string> keys;
    for (auto it = first.begin(); it != first.end(); ++it)
        keys.push_back(it.key());
    // Checks the order of keys as serialized in the body, with `tools` present because a tool was
    // passed.
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "stream", "tools", "messages"}));
    const Json second = Json::parse(requests[1].body)["messages"];
    // The messages are system, user, the assistant turn with its text and `tool_calls`, and the
    // tool result, four in all.
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(
        second[2].dump(),
        R"({"role":"assistant","content":"Let me look.","tool_calls":[{"type":"function","id":"call_1","function":{"name":"read_file","arguments":"{\"path\":\"a.txt\"}"}}]})");
    EXPECT_EQ(second[3].dump(),
              R"({"role":"tool","tool_call_id":"call_1","content":"{\"success\":true,\"content\":\"A\"}"})");
}

TEST_F(ProxyStream, StopBetweenToolCallsSendsNoFurtherRequest) {
    server.enqueue(ScriptedResponse::sse({toolCallPieces()}));
    server.enqueue(ScriptedResponse::sse({delta("never"), kDone}));
    LLMClient c = client();
    auto stop = std::make_shared<StopController>();
    int calls = 0;
    ToolCallHandler handler = [&](ToolCall call) -> QCoro::Task<ToolResult> {
        ++calls;
        // The stop arrives after the stream with the call has ended. The loop must check it before
        // sending the next request, so the second scripted answer is never fetched.
        stop->stop(); // the user presses stop while the tool runs
        return answerTool(call);
    };
    const auto events = collect(c.chatWithTools(oneUserMessage(), handler, stop, "", {}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(events.back().event.message, "已停止");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ProxyStream, ErrorInALaterCycleEndsTheWholeStream) {
    server.enqueue(ScriptedResponse::sse({toolCallPieces()}));
    // The second cycle fails, and its HTTP error is the last event. No further request follows it.
    server.enqueue(ScriptedResponse::httpStatus(503, "busy"));
    LLMClient c = client();
    ToolCallHandler handler = [](ToolCall call) { return answerTool(call); };
    const auto events = collect(c.chatWithTools(oneUserMessage(), handler, nullptr, "", {}));
    EXPECT_EQ(events.back().event.message, "HTTP 503: busy");
    EXPECT_EQ(server.requests().size(), 2u);
}
