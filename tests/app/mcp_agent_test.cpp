// An Agent turn of the real application through a real MCP server: the app starts the stdio
// server named in its mcp_config.json once the window shows, offers the server's tools to the
// model (a local streaming server), runs the call the model asks for and sends the result back;
// closing the window ends the server process. With QUENDA_SCREENSHOT_DIR set it keeps pictures
// of the call card and of the MCP page in both themes.

#include "app/x_session.h"
#include "controllers/settings_provider.h"
#include "support/sse_server.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "utils/config_crypto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

const QByteArray kKey = "quenda-e2e-key-0123456789abcdef!";

std::string sseEvent(const Json& delta, const char* finish = nullptr) {
    Json choice = {{"index", 0}, {"delta", delta}};
    if (finish)
        choice["finish_reason"] = finish;
    return "data: " + Json{{"choices", Json::array({choice})}}.dump() + "\n\n";
}

// The pids of the processes whose parent is `parent` and whose command line holds `needle`.
QList<qint64> childrenRunning(qint64 parent, const QByteArray& needle) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[1].toLongLong() != parent)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found << pid;
    }
    return found;
}

bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).startsWith('Z'); // ended, not yet reaped
}

// The CPU time a process has used so far, in clock ticks (-1 when it is gone).
qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15 of the whole line.
    return rest.size() > 12 ? rest[11].toLongLong() + rest[12].toLongLong() : -1;
}

// Waits until the process has stopped working: a server that has loaded and answered the
// handshake sits idle waiting for requests. However loaded the machine, this is when the app has
// its tools.
bool settles(qint64 pid, int limitMs) {
    QElapsedTimer total;
    total.start();
    qint64 last = cpuTicks(pid);
    int quietMs = 0;
    while (total.elapsed() < limitMs) {
        QThread::msleep(250);
        const qint64 now = cpuTicks(pid);
        if (now < 0)
            return false;
        quietMs = now == last ? quietMs + 250 : 0;
        last = now;
        if (quietMs >= 1000)
            return true;
    }
    return false;
}

class McpAgent : public ::testing::TestWithParam<const char*> {};

TEST_P(McpAgent, aToolOfARealServerRunsInAnAgentTurnOfTheRealBinary) {
    const QString theme = QString::fromLatin1(GetParam());
    if (!hasTool("Xvfb") || !hasTool("xdotool") || !hasTool("node"))
        return;
    const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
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
    model.enqueue(ScriptedResponse::sse({sseEvent({{"tool_calls", Json::array({call})}}),
                                         sseEvent(Json::object(), "tool_calls"), "data: [DONE]\n\n"},
                                        std::chrono::milliseconds(30)));
    model.enqueue(
        ScriptedResponse::sse({sseEvent({{"content", "The server echoed it back."}}), "data: [DONE]\n\n"},
                              std::chrono::milliseconds(30)));

    QTemporaryDir appDir;
    QTemporaryDir workspace;
    {
        auto settings = SettingsProvider::create(appDir.path(), ConfigCrypto(kKey));
        ModelConfig config;
        config.id = QStringLiteral("local");
        config.name = QStringLiteral("Local model");
        config.baseUrl = model.baseUrl();
        config.apiKey = QStringLiteral("sk-e2e");
        config.model = QStringLiteral("e2e-model");
        settings->addModel(config);
        settings->setAskModel(config.id);
        settings->setAgentModel(config.id);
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

    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir.path());
    env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(kKey));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(binary, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    auto stopApp = [&] {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(3000);
        }
    };
    const QString window =
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), QStringLiteral("^Quenda$")},
            30000)
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty()) << app.readAll().toStdString();
    auto clickAt = [&](int x, int y) {
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y)});
        QThread::msleep(100);
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    };

    // The server starts once the window shows; give it the time to answer the handshake.
    QList<qint64> servers;
    ASSERT_TRUE(waitUntil(
        [&] {
            servers = childrenRunning(app.processId(), "server-everything");
            return !servers.isEmpty();
        },
        15000))
        << "the MCP server was not started\n"
        << app.readAll().toStdString();
    ASSERT_TRUE(settles(servers.first(), 30000)) << "the MCP server kept busy or ended";
    QThread::msleep(300);

    run(display.name(), QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    run(display.name(), QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
         QStringLiteral("echo something")});
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    // Two model requests: the first offers the server's tools, the second carries the result.
    const bool answered = waitUntil([&] { return model.requests().size() >= 2; }, 30000);
    const std::vector<RecordedRequest> requests = model.requests();
    ASSERT_TRUE(answered) << "model requests: " << requests.size()
                          << "\napp output: " << app.readAll().toStdString();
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
    const QString folder = QDir(appDir.path()).filePath(QStringLiteral("conversations/agent"));
    QString saved;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(f.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly))
                    saved = QString::fromUtf8(file.readAll());
                if (saved.contains(QStringLiteral("The server echoed it back.")))
                    return true;
            }
            return false;
        },
        10000))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("mcp__everything__echo")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Echo: ping from the model")));
    QThread::msleep(400);
    screenshot(display.name(), QStringLiteral("mcp_%1_call_card.png").arg(theme));

    // The sidebar's "MCP 服务" entry (the third, below the title bar and the sidebar header)
    // opens the MCP page.
    clickAt(110, 30 + 48 + 8 + 2 * 42 + 21);
    QThread::msleep(600);
    screenshot(display.name(), QStringLiteral("mcp_%1_screen.png").arg(theme));

    // Closing the window (the title bar's close button) ends the server process with the app.
    clickAt(1000 - 23, 14);
    EXPECT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    for (qint64 pid : servers)
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); }, 5000))
            << "MCP server " << pid << " still runs";
    stopApp();
}

INSTANTIATE_TEST_SUITE_P(Themes, McpAgent, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace quenda::test
