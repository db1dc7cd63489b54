// The client over both transports: our own failure server on standard streams, and a scripted
// HTTP server on 127.0.0.1 for answers in both shapes and the error statuses.
#include "mcp/mcp_client.h"
#include "mcp/stdio_mcp_transport.h"
#include "mcp/streamable_http_mcp_transport.h"
#include "mcp_fixture.h"
#include "support/sse_server.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <csignal>

namespace quenda {
namespace {

using test::fakeServer;

// Keeps the transport next to the client so tests can still read transport state such as
// messagesClosed, lastStderr and processId after the client has failed or closed. The shared
// pointers keep both alive until the test scope ends.
struct StdioClient {
    std::shared_ptr<StdioMcpTransport> transport;
    std::shared_ptr<McpClient> client;
};

// The order matters: the transport is connected before the client wraps it, and the time limits
// are set before initialize, so the handshake already runs under them. With no limits given, the
// TimeLimits defaults apply.
StdioClient startFake(const QStringList& options, McpClient::TimeLimits limits = {}) {
    const McpServerConfig config = fakeServer("fake", options);
    auto transport = std::make_shared<StdioMcpTransport>(*config.command, config.args, config.env);
    test::run(transport->connect());
    auto client = std::make_shared<McpClient>(transport);
    client->setTimeLimits(limits);
    test::run(client->initialize());
    return {transport, client};
}

// Turns a call into one comparable string: the exception text, or "no error" when the call
// succeeds. Only McpException is caught, so any other exception still fails the test.
std::string callError(McpClient& client, const QString& tool, StopControllerPtr stop = {}) {
    try {
        test::run(client.callTool(tool, Json::object(), stop));
    } catch (const McpException& error) {
        return error.text().toStdString();
    }
    return "no error";
}

TEST(McpStdioClient, HandshakeListAndCallsDespiteNoiseNumericIdsAndServerMessages) {
    // Runs the same checks twice, once against the plain fake and once with stream noise and
    // numeric ids, so both must give identical results.
    for (const QStringList& options : {QStringList{}, QStringList{"--noise", "--numeric-ids"}}) {
        StdioClient fake = startFake(options);
        const QList<McpTool> tools = test::run(fake.client->listTools());
        ASSERT_EQ(tools.size(), 6);
        EXPECT_EQ(tools[1].name, "read.file");
        EXPECT_EQ(tools[1].inputSchema.dump(), R"({"type":"object","properties":{}})");

        // A tool result comes back as JSON text with success and content.
        EXPECT_EQ(test::run(fake.client->callTool("echo", Json{{"text", "hi"}})),
                  R"({"success":true,"content":"fake: echo hi"})");
        EXPECT_EQ(test::run(fake.client->callTool("mixed", Json::object())),
                  R"({"success":true,"content":"first\nsecond"})");
        // A failing tool gives success false rather than an exception.
        EXPECT_EQ(test::run(fake.client->callTool("fails", Json::object())),
                  R"({"success":false,"content":"it failed"})");
        // A JSON-RPC error is thrown instead, and its code appears in the parentheses of the text.
        EXPECT_EQ(callError(*fake.client, "rpc-error"), "McpException(-32602): bad arguments");
        test::run(fake.client->close());
    }
}

TEST(McpStdioClient, TimeoutCrashAndCloseFailPendingRequests) {
    {
        // The fake answers after 3000 ms, so the call must hit the client's timeout, and the
        // elapsed check below shows it does so before 2000 ms.
        StdioClient slow =
            startFake({"--slow=3000"}, {std::chrono::milliseconds(2000), std::chrono::milliseconds(300)});
        QElapsedTimer clock;
        clock.start();
        // "(?)" stands where a code would be when the error has none.
        EXPECT_EQ(callError(*slow.client, "echo"), "McpException(?): Request timeout: tools/call");
        EXPECT_LT(clock.elapsed(), 2000);
        // The late answer is ignored and the client goes on.
        test::spin(100);
    }
    {
        StdioClient crashing = startFake({"--crash-on-call"});
        EXPECT_EQ(callError(*crashing.client, "echo"), "McpException(?): Transport closed unexpectedly");
        // After the crash the transport reports its message channel as closed, which the next call
        // relies on.
        EXPECT_TRUE(crashing.transport->messagesClosed());
        // Requests after the end fail at once instead of waiting for their time limit.
        QElapsedTimer clock;
        clock.start();
        // With the channel closed, a new request fails within a second instead of waiting out its
        // time limit.
        EXPECT_EQ(callError(*crashing.client, "echo"), "McpException(?): Transport closed unexpectedly");
        EXPECT_LT(clock.elapsed(), 1000);
    }
    {
        StdioClient slow = startFake({"--slow=5000"});
        // The call is kept and only awaited after close, so it is still pending when the client
        // closes.
        auto call = slow.client->callTool("echo", Json::object());
        // Gives the request time to reach the fake before close runs.
        test::spin(200);
        slow.client->close();
        try {
            test::run(std::move(call));
            ADD_FAILURE() << "no error";
        } catch (const McpException& error) {
            EXPECT_EQ(error.text(), "McpException(?): Client closed");
        }
    }
}

// Stopping a call must both fail it locally with "Request cancelled" and send
// notifications/cancelled to the fake, which records every message it receives in the log file.
TEST(McpStdioClient, StoppingACallCancelsItOnTheServer) {
    QTemporaryDir dir;
    const QString log = dir.filePath("received.jsonl");
    StdioClient slow = startFake({"--slow=5000", "--log=" + log});
    auto stop = std::make_shared<StopController>();
    QTimer::singleShot(200, [stop] { stop->stop(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(callError(*slow.client, "echo", stop), "McpException(?): Request cancelled");
    EXPECT_LT(clock.elapsed(), 2000);
    // Polled because the notification can reach the log after the local call has already failed.
    ASSERT_TRUE(test::waitUntil([&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("notifications/cancelled");
    }));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file ends with a newline, so the last element of the split is empty and the one before
    // it is the last logged message.
    const Json cancelled = Json::parse(lines[lines.size() - 2].toStdString());
    EXPECT_EQ(cancelled["method"], "notifications/cancelled");
    // Request ids are strings counted from "1", so the tools/call after initialize is "2".
    EXPECT_EQ(cancelled["params"]["requestId"], "2"); // initialize was "1"
}

TEST(McpStdioClient, StartFailuresAndStderrKeepsItsLast64KB) {
    StdioMcpTransport missing("quenda-no-such-command", {}, {});
    try {
        test::run(missing.connect());
        ADD_FAILURE() << "started";
    } catch (const McpException& error) {
        // Start failures surface as McpException from connect, with a message that begins with the
        // command name.
        EXPECT_TRUE(error.message().startsWith("Failed to start quenda-no-such-command"))
            << error.text().toStdString();
    }

    // The fake writes 300000 bytes of stderr ending with STDERR-END, which is far more than the
    // transport keeps.
    StdioClient noisy = startFake({"--stderr=300000"});
    // Waits for the tail marker, which shows the kept text is the end of the output and not its
    // start.
    ASSERT_TRUE(test::waitUntil([&] { return noisy.transport->lastStderr().endsWith("STDERR-END\n"); }));
    EXPECT_LE(noisy.transport->lastStderr().size(), StdioMcpTransport::stderrLimit);
    // The lower bound shows the buffer is kept close to full rather than being cleared when it
    // overflows.
    EXPECT_GT(noisy.transport->lastStderr().size(), StdioMcpTransport::stderrLimit - 200);
}

TEST(McpStdioClient, ChildEnvironmentAugmentsPathAndOverridesEntries) {
    McpStringMap env;
    setEntry(env, "QUENDA_MCP_TEST", "yes");
    setEntry(env, "PATH", "/replaced");
    // The configured entries are applied, yet the configured PATH does not replace the search
    // path.
    const QProcessEnvironment childEnv = StdioMcpTransport::childEnvironment(env);
    EXPECT_EQ(childEnv.value("QUENDA_MCP_TEST"), "yes");
    const QStringList path = childEnv.value("PATH").split(':');
    EXPECT_FALSE(path.contains("/replaced"));
    // Each extra directory appears exactly once, so none is added twice even when the inherited
    // PATH already holds it.
    EXPECT_EQ(path.count("/opt/homebrew/bin"), 1);
    EXPECT_EQ(path.count("/usr/local/sbin"), 1);
    EXPECT_EQ(path.count("/usr/local/bin"), 1);
}

// The fake ignores the terminate signal; endAllChildren, given a 500 ms grace period, must still
// end it within 3000 ms.
TEST(McpStdioClient, QuittingEndsChildrenThatIgnoreTheTerminateSignal) {
    StdioClient stubborn = startFake({"--ignore-term"});
    const qint64 pid = stubborn.transport->processId();
    ASSERT_GT(pid, 0);
    QElapsedTimer clock;
    clock.start();
    StdioMcpTransport::endAllChildren(std::chrono::milliseconds(500));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(test::waitUntil([&] { return stubborn.transport->messagesClosed(); }));
    // kill with signal 0 only checks that the process exists, so a nonzero result means the child
    // is gone.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0) << "child still alive";
}

// --- streamable HTTP against a scripted server

test::ScriptedResponse answer(int status, const std::string& contentType, const std::string& body) {
    test::ScriptedResponse response;
    response.status = status;
    response.contentType = contentType;
    // An empty body adds no piece, so a 202 answer carries no content.
    if (!body.empty())
        response.pieces.push_back({body, {}});
    return response;
}

// Wraps one JSON message in a single event frame; the blank line closes the event.
std::string sse(const std::string& json) {
    return "event: message\ndata: " + json + "\n\n";
}

// The scripted answers are served in request order: initialize, the initialized notification,
// tools/list, tools/call, and a spare 202 for any further POST.
TEST(McpHttpClient, SessionHeaderAndProtocolVersionFollowInitialize) {
    test::SseServer server;
    // The client must skip the log notification and the keep-alive comment before it reaches the
    // initialize result.
    test::ScriptedResponse init = test::ScriptedResponse::sse(
        {sse(R"({"jsonrpc":"2.0","method":"notifications/message","params":{"level":"info"}})"),
         ": keep-alive\n\n", sse(R"({"jsonrpc":"2.0","id":"1","result":{"protocolVersion":"2024-11-05"}})")});
    // The session id sent with the initialize answer must be echoed on every later request.
    init.headers = {{"Mcp-Session-Id", "session-42"}};
    server.enqueue(init);
    server.enqueue(answer(202, "application/json", ""));
    // tools/list answered as plain JSON, with a list_changed notification first in an event stream
    // for the call.
    server.enqueue(
        answer(200, "application/json", R"({"jsonrpc":"2.0","id":"2","result":{"tools":[{"name":"t"}]}})"));
    // The tools/call answer uses the numeric id 3 although the client sends ids as strings, so
    // matching must accept either form. It also passes over a notification and a server request
    // first.
    server.enqueue(test::ScriptedResponse::sse(
        {sse(R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})"),
         sse(R"({"jsonrpc":"2.0","id":"srv","method":"ping"})"),
         sse(R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"ok"}]}})")},
        std::chrono::milliseconds(50)));
    server.enqueue(answer(202, "application/json", ""));

    McpStringMap headers;
    setEntry(headers, "Authorization", "Bearer token");
    auto transport = std::make_shared<StreamableHttpMcpTransport>(server.baseUrl() + "/mcp", headers);
    McpClient client(transport);
    test::run(client.initialize());
    EXPECT_EQ(test::run(client.listTools()).size(), 1);
    EXPECT_EQ(test::run(client.callTool("t", Json::object())), R"({"success":true,"content":"ok"})");

    const auto requests = server.requests();
    // At least four requests, since the client may post more after the call.
    ASSERT_GE(requests.size(), 4u);
    // No session exists before initialize, so the first request carries no session header.
    EXPECT_EQ(requests[0].header("Mcp-Session-Id"), "");
    EXPECT_EQ(requests[0].header("Accept"), "application/json, text/event-stream");
    // Each request after the first carries the session id, the protocol version taken from the
    // initialize result, and the configured headers.
    for (size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header("Mcp-Session-Id"), "session-42") << i;
        EXPECT_EQ(requests[i].header("MCP-Protocol-Version"), "2024-11-05") << i;
        EXPECT_EQ(requests[i].header("Authorization"), "Bearer token") << i;
    }
    // The initialized notification is sent right after initialize, before tools/list.
    EXPECT_EQ(Json::parse(requests[1].body)["method"], "notifications/initialized");
}

// Each error status must fail initialize with the status and a cleaned body. The expected texts
// show newlines turned into spaces, long bodies cut to 300 characters plus an ellipsis, and an
// empty body leaving only "HTTP 503".
TEST(McpHttpClient, ErrorStatusesFailAtOnceWithStatusAndBody) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {401, R"({"error":"invalid token"})", R"(McpException(?): HTTP 401: {"error":"invalid token"})"},
        {403, "forbidden", "McpException(?): HTTP 403: forbidden"},
        {404, "<html>\n<body>Not Found</body></html>",
         "McpException(?): HTTP 404: <html> <body>Not Found</body></html>"},
        {500, std::string(2000, 'x'), "McpException(?): HTTP 500: " + std::string(300, 'x') + "…"},
        {503, "", "McpException(?): HTTP 503"},
    };
    for (const Case& c : cases) {
        test::SseServer server;
        server.enqueue(test::ScriptedResponse::httpStatus(c.status, c.body));
        McpClient client(
            std::make_shared<StreamableHttpMcpTransport>(server.baseUrl() + "/mcp", McpStringMap{}));
        QElapsedTimer clock;
        clock.start();
        try {
            test::run(client.initialize());
            ADD_FAILURE() << c.status;
        } catch (const McpException& error) {
            EXPECT_EQ(error.text().toStdString(), c.expected);
        }
        // Failing within 2000 ms shows the status ends the request at once instead of leaving it
        // to time out.
        EXPECT_LT(clock.elapsed(), 2000) << c.status;
    }
}

// freePort yields a port with nothing listening, so the connection is refused.
TEST(McpHttpClient, RefusedConnectionAndNonJsonAnswers) {
    const quint16 port = test::freePort();
    McpClient refused(std::make_shared<StreamableHttpMcpTransport>(
        QStringLiteral("http://127.0.0.1:%1/mcp").arg(port), McpStringMap{}));
    try {
        test::run(refused.initialize());
        ADD_FAILURE() << "connected";
    } catch (const McpException& error) {
        EXPECT_TRUE(error.message().contains("refused", Qt::CaseInsensitive)) << error.text().toStdString();
    }

    test::SseServer server;
    // A 200 answer that is neither JSON nor an event stream does not count as an answer, so
    // initialize waits until its timeout.
    server.enqueue(answer(200, "text/html", "<html>not json</html>"));
    McpClient client(std::make_shared<StreamableHttpMcpTransport>(server.baseUrl() + "/mcp", McpStringMap{}));
    // Both limits are kept short so the timeout case ends quickly.
    client.setTimeLimits({std::chrono::milliseconds(400), std::chrono::milliseconds(400)});
    try {
        test::run(client.initialize());
        ADD_FAILURE() << "initialized";
    } catch (const McpException& error) {
        EXPECT_EQ(error.text(), "McpException(?): Request timeout: initialize");
    }

    // An unsupported URL scheme also fails initialize with McpException.
    McpClient badUrl(std::make_shared<StreamableHttpMcpTransport>("ftp://x/mcp", McpStringMap{}));
    EXPECT_THROW(test::run(badUrl.initialize()), McpException);
}

TEST(McpHttpClient, ALostSessionEndsTheTransport) {
    test::SseServer server;
    test::ScriptedResponse init = test::ScriptedResponse::sse(
        {sse(R"({"jsonrpc":"2.0","id":"1","result":{"protocolVersion":"2024-11-05"}})")});
    init.headers = {{"Mcp-Session-Id", "s1"}};
    server.enqueue(init);
    server.enqueue(answer(202, "application/json", ""));
    // A 404 after a session exists means the session was lost.
    server.enqueue(test::ScriptedResponse::httpStatus(404, "Session not found"));
    auto transport = std::make_shared<StreamableHttpMcpTransport>(server.baseUrl() + "/mcp", McpStringMap{});
    McpClient client(transport);
    test::run(client.initialize());
    bool ended = false;
    // Connected before the call so the closed signal cannot be missed.
    QObject::connect(transport.get(), &McpTransport::closed, [&] { ended = true; });
    EXPECT_EQ(callError(client, "t"), "McpException(?): HTTP 404: Session not found");
    // Besides failing the call, the lost session makes the transport emit closed.
    EXPECT_TRUE(test::waitUntil([&] { return ended; }));
}

} // namespace
} // namespace quenda
