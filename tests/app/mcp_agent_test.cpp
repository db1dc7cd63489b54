// An Agent turn of the real application through a real MCP server: the app starts the stdio
// server named in its mcp_config.json once the window shows, offers the server's tools to the
// model (a local streaming server), runs the call the model asks for and sends the result back;
// closing the window ends the server process. With QUENDA_SCREENSHOT_DIR set it keeps pictures
// of the call card and of the MCP page in both themes.

#include "app/real_app.h"
#include "support/sse_server.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

class McpAgent : public ::testing::TestWithParam<const char*> {};

TEST_P(McpAgent, aToolOfARealServerRunsInAnAgentTurnOfTheRealBinary) {
    const QString theme = QString::fromLatin1(GetParam());
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool") && hasTool("node"));
    const QString everything =
        QDir(nodeModulesDir())
            .filePath(QStringLiteral("@modelcontextprotocol/server-everything/dist/index.js"));
    ASSERT_TRUE(QFileInfo::exists(everything))
        << "test peer missing (run scripts/deps.sh test): " << everything.toStdString();

    // The model asks for the server's echo tool, then answers in words once it has the result.
    SseServer model;
    const Json call = {
        {"index", 0},
        {"id", "call_echo"},
        {"type", "function"},
        {"function",
         {{"name", "mcp__everything__echo"}, {"arguments", R"({"message":"ping from the model"})"}}}};
    model.enqueue(ScriptedResponse::sse({chatDelta({{"tool_calls", Json::array({call})}}),
                                         chatDelta(Json::object(), "tool_calls"), "data: [DONE]\n\n"},
                                        std::chrono::milliseconds(30)));
    model.enqueue(
        ScriptedResponse::sse({chatDelta({{"content", "The server echoed it back."}}), "data: [DONE]\n\n"},
                              std::chrono::milliseconds(30)));

    QTemporaryDir appDir;
    QTemporaryDir workspace;
    {
        auto settings = settingsWithLocalModel(appDir.path(), model.baseUrl());
        settings->setWorkspacePath(workspace.path());
        settings->setConversationMode(ConversationMode::agent);
        settings->setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    }
    {
        const Json servers = Json::array({{{"name", "everything"},
                                           {"type", "stdio"},
                                           {"command", "node"},
                                           {"args", {everything.toStdString(), "stdio"}}}});
        QFile file(QDir(appDir.path()).filePath(QStringLiteral("mcp_config.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(servers.dump(2)));
    }

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());

    // The server starts once the window shows; give it the time to answer the handshake.
    QList<qint64> servers;
    ASSERT_TRUE(waitUntil(
        [&] {
            servers = childrenRunning(app.process().processId(), "server-everything");
            return !servers.isEmpty();
        },
        15000))
        << "the MCP server was not started\n"
        << app.output();
    ASSERT_TRUE(settles(servers.first(), 30000)) << "the MCP server kept busy or ended";
    QThread::msleep(300);

    app.typeLine(QStringLiteral("echo something"));

    // Two model requests: the first offers the server's tools, the second carries the result.
    const bool answered = waitUntil([&] { return model.requests().size() >= 2; }, 30000);
    const std::vector<RecordedRequest> requests = model.requests();
    ASSERT_TRUE(answered) << "model requests: " << requests.size() << "\napp output: " << app.output();
    const Json first = Json::parse(requests[0].body);
    std::vector<std::string> offered;
    for (const Json& tool : first["tools"])
        offered.push_back(tool["function"]["name"].get<std::string>());
    ASSERT_FALSE(offered.empty());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "mcp__everything__echo"), offered.end());
    // The server's tools come after the built-in ones.
    EXPECT_EQ(offered.front().rfind("mcp__", 0), std::string::npos);
    const Json second = Json::parse(requests[1].body);
    const Json& toolMessage = second["messages"].back();
    EXPECT_EQ(toolMessage["role"], "tool");
    EXPECT_EQ(toolMessage["tool_call_id"], "call_echo");
    EXPECT_NE(toolMessage.dump().find("Echo: ping from the model"), std::string::npos) << toolMessage.dump();

    // The conversation is saved with the call, its result and the final answer.
    QString saved;
    EXPECT_TRUE(waitForSaved(appDir.path(), QStringLiteral("agent"),
                             QStringLiteral("The server echoed it back."), saved, 10000))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("mcp__everything__echo")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Echo: ping from the model")));
    QThread::msleep(400);
    app.screenshot(QStringLiteral("mcp_%1_call_card.png").arg(theme));

    // The sidebar's "MCP 服务" entry (the third, below the title bar and the sidebar header)
    // opens the MCP page.
    app.clickAt(110, 30 + 48 + 8 + 2 * 42 + 21);
    QThread::msleep(600);
    app.screenshot(QStringLiteral("mcp_%1_screen.png").arg(theme));

    // Closing the window (the title bar's close button) ends the server process with the app.
    app.clickAt(1000 - 23, 14);
    EXPECT_TRUE(app.process().waitForFinished(15000)) << "the app did not quit";
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    for (qint64 pid : servers)
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 5000))
            << "MCP server " << pid << " still runs";
}

INSTANTIATE_TEST_SUITE_P(Themes, McpAgent, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace quenda::test
