// The real application: Xvfb as the display, settings written with the same key the app is
// given, a local streaming server as the model, xdotool as the user. Set QUENDA_SCREENSHOT_DIR to
// keep screenshots of the window (empty and with a conversation, light and dark).

#include "app/x_session.h"
#include "controllers/settings_provider.h"
#include "support/sse_server.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "utils/config_crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace quenda::test {
namespace {

const QByteArray kKey = "quenda-e2e-key-0123456789abcdef!";

std::string sseText(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

class EndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(EndToEnd, chatWithTheRealBinary) {
    const QString theme = QString::fromLatin1(GetParam());
    if (!hasTool("Xvfb") || !hasTool("xdotool"))
        return;
    const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();

    SseServer server;
    server.enqueue(
        ScriptedResponse::sse({sseText("Reply from "), sseText("the local model."), "data: [DONE]\n\n"},
                              std::chrono::milliseconds(50)));
    QTemporaryDir appDir;
    {
        auto settings = SettingsProvider::create(appDir.path(), ConfigCrypto(kKey));
        ModelConfig model;
        model.id = QStringLiteral("local");
        model.name = QStringLiteral("Local model");
        model.baseUrl = server.baseUrl();
        model.apiKey = QStringLiteral("sk-e2e");
        model.model = QStringLiteral("e2e-model");
        settings->addModel(model);
        settings->setAskModel(model.id);
        settings->setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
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
    auto startApp = [&]() -> QString {
        app.start(binary, {});
        if (!app.waitForStarted(10000))
            return {};
        return run(display.name(), QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Quenda$")},
                   30000)
            .section(QLatin1Char('\n'), 0, 0);
    };
    auto stopApp = [&] {
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(3000);
        }
    };
    // A click at a point of the window (window coordinates: the 1000 x 700 window, title bar included).
    auto clickAt = [&](const QString& window, int x, int y) {
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y)});
        QThread::msleep(100);
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    };
    auto typeLine = [&](const QString& window, const QString& text) {
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    };
    const QString window = startApp();
    ASSERT_FALSE(window.isEmpty()) << app.readAll().toStdString();
    QThread::msleep(800); // first frames
    screenshot(display.name(), QStringLiteral("chat_%1_empty.png").arg(theme));
    typeLine(window, QStringLiteral("hello from xdotool"));

    // The reply ends in the saved conversation.
    const QString folder = QDir(appDir.path()).filePath(QStringLiteral("conversations/ask"));
    QString saved;
    const bool done = waitUntil(
        [&] {
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(f.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly))
                    saved = QString::fromUtf8(file.readAll());
                if (saved.contains(QStringLiteral("Reply from the local model.")))
                    return true;
            }
            return false;
        },
        20000);
    EXPECT_TRUE(done) << "conversation: " << saved.toStdString()
                      << "\napp output: " << app.readAll().toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("hello from xdotool")));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find("hello from xdotool"), std::string::npos);
    QThread::msleep(300);
    screenshot(display.name(), QStringLiteral("chat_%1_conversation.png").arg(theme));

    // The settings dialog from the sidebar's gear (bottom left): the other theme's card switches
    // the window at once and is stored; the card of this theme switches it back.
    const bool dark = theme == QLatin1String("dark");
    auto storedTheme = [&] {
        return SettingsProvider::create(appDir.path(), ConfigCrypto(kKey))->themeMode();
    };
    clickAt(window, 28, 676);
    QThread::msleep(500);
    screenshot(display.name(), QStringLiteral("settings_%1.png").arg(theme));
    // The 600 x 500 dialog is centred below the title bar; the three cards share its inner width.
    const int lightCardX = 200 + 24 + 88, darkCardX = 200 + 24 + 176 + 12 + 88, cardsY = 258;
    clickAt(window, dark ? lightCardX : darkCardX, cardsY);
    EXPECT_TRUE(waitUntil([&] { return storedTheme() == (dark ? ThemeMode::light : ThemeMode::dark); }, 5000))
        << "the theme card did not switch the theme";
    QThread::msleep(400);
    screenshot(display.name(), QStringLiteral("settings_%1_switched.png").arg(theme));
    clickAt(window, dark ? darkCardX : lightCardX, cardsY);
    EXPECT_TRUE(
        waitUntil([&] { return storedTheme() == (dark ? ThemeMode::dark : ThemeMode::light); }, 5000));
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QThread::msleep(300);

    // After a restart the conversation is in the history; a click reopens it and the next message
    // continues it (the same file grows).
    stopApp();
    const QString again = startApp();
    ASSERT_FALSE(again.isEmpty()) << app.readAll().toStdString();
    QThread::msleep(800);
    screenshot(display.name(), QStringLiteral("history_%1.png").arg(theme));
    // First row of the history: below the title bar (30), the sidebar header (48 + 8), the four
    // entries (4 x 42), 8 pixels and a divider, then the panel's top padding and the "今天" heading.
    clickAt(again, 140, 30 + 48 + 8 + 4 * 42 + 8 + 1 + 8 + 34 + 20);
    QThread::msleep(500);
    screenshot(display.name(), QStringLiteral("history_%1_clicked.png").arg(theme));
    typeLine(again, QStringLiteral("second message"));
    QString continued;
    const bool grew = waitUntil(
        [&] {
            const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
            if (files.size() != 1)
                return false;
            QFile file(files[0].absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                continued = QString::fromUtf8(file.readAll());
            return continued.contains(QStringLiteral("second message")) &&
                   continued.count(QStringLiteral("Reply from the local model.")) == 2;
        },
        20000);
    EXPECT_TRUE(grew) << "files: " << QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString()
                      << "\nconversation: " << continued.toStdString();
    EXPECT_TRUE(continued.contains(QStringLiteral("hello from xdotool")));
    QThread::msleep(300);
    screenshot(display.name(), QStringLiteral("history_%1_reopened.png").arg(theme));
    stopApp();
}

// Reads the pid a command wrote; 0 while there is none.
qint64 readPid(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool processGone(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// The one conversation saved in `folder`, parsed; null when there is none yet.
Json savedConversation(const QString& folder) {
    for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            return Json::parse(file.readAll().toStdString(), nullptr, false);
    }
    return nullptr;
}

TEST(Quitting, savesTheConversationAndLeavesNoProcessBehind) {
    if (!hasTool("Xvfb") || !hasTool("xdotool"))
        return;
    const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
    VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "during a running command" : "during a streamed reply");
        SseServer server;
        QTemporaryDir appDir;
        const QString workspace = QDir(appDir.path()).filePath(QStringLiteral("workspace"));
        QDir().mkpath(workspace);
        const QString pidFile = QDir(workspace).filePath(QStringLiteral("child.pid"));
        if (agent) {
            const Json call = {{"index", 0},
                               {"id", "cmd1"},
                               {"type", "function"},
                               {"function",
                                {{"name", "run_command"},
                                 {"arguments", R"({"command":"sleep 1000 & echo $! > child.pid; wait"})"}}}};
            ScriptedResponse response = ScriptedResponse::sse(
                {sseText("Starting it. "),
                 "data: " +
                     Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}
                         .dump() +
                     "\n\n",
                 "data: [DONE]\n\n"});
            server.enqueue(response);
        } else {
            ScriptedResponse response = ScriptedResponse::sse({sseText("The first half")});
            response.holdOpenAfter = true;
            server.enqueue(response);
        }
        {
            auto settings = SettingsProvider::create(appDir.path(), ConfigCrypto(kKey));
            ModelConfig model;
            model.id = QStringLiteral("local");
            model.name = QStringLiteral("Local model");
            model.baseUrl = server.baseUrl();
            model.apiKey = QStringLiteral("sk-e2e");
            model.model = QStringLiteral("e2e-model");
            settings->addModel(model);
            settings->setAskModel(model.id);
            settings->setAgentModel(model.id);
            settings->setWorkspacePath(workspace);
            settings->setConversationMode(agent ? ConversationMode::agent : ConversationMode::ask);
        }
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir.path());
        env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(kKey));
        // Commands run in a login shell: a private home keeps the user's start-up files out.
        const QString home = QDir(appDir.path()).filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        env.insert(QStringLiteral("HOME"), home);
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(binary, {});
        ASSERT_TRUE(app.waitForStarted(10000));
        const QString window = run(display.name(), QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--sync"),
                                    QStringLiteral("--name"), QStringLiteral("^Quenda$")},
                                   30000)
                                   .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(window.isEmpty()) << app.readAll().toStdString();
        QThread::msleep(800);
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        run(display.name(), QStringLiteral("xdotool"),
            {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
             QStringLiteral("do the work")});
        run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

        // The work is under way: the command's child runs, or the first half of the reply is in.
        ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(20))) << app.readAll().toStdString();
        if (agent) {
            ASSERT_TRUE(waitUntil([&] { return readPid(pidFile) > 0; }, 20000))
                << app.readAll().toStdString();
        } else {
            QThread::msleep(1000);
        }
        const qint64 child = readPid(pidFile);

        // Quit as the desktop asks a program to (logout, a process manager).
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        if (agent) {
            EXPECT_TRUE(waitUntil([&] { return processGone(child); }, 1000))
                << "the command's child " << child << " survived";
            if (!processGone(child)) // leave nothing behind even when the check failed
                ::killpg(::getpgid(static_cast<pid_t>(child)), SIGKILL);
        }

        const QString folder = QDir(appDir.path())
                                   .filePath(agent ? QStringLiteral("conversations/agent")
                                                   : QStringLiteral("conversations/ask"));
        const Json saved = savedConversation(folder);
        ASSERT_TRUE(saved.is_object())
            << "no conversation saved; app output: " << app.readAll().toStdString();
        const Json& messages = saved["messages"];
        ASSERT_EQ(messages.size(), 2u) << saved.dump(2);
        EXPECT_EQ(messages[0]["content"], "do the work");
        const Json& reply = messages[1];
        EXPECT_EQ(reply["content"], agent ? "Starting it. " : "The first half") << reply.dump(2);
        EXPECT_NE(reply.value("status", std::string()), "streaming") << reply.dump(2);
        if (agent) {
            ASSERT_TRUE(reply.contains("tool_calls")) << reply.dump(2);
            EXPECT_NE(reply["tool_calls"][0].dump().find("run_command"), std::string::npos);
        }
    }
}

TEST(StartUp, aMalformedConfigurationKeyIsReportedNotACrash) {
    const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
    QTemporaryDir appDir;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir.path());
    env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QStringLiteral("too-short"));
    app.setProcessEnvironment(env);
    app.start(binary, {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QByteArray err;
    const bool reported = waitUntil(
        [&] {
            app.waitForReadyRead(20);
            err += app.readAllStandardError();
            return err.contains("[Startup]") && err.contains("QUENDA_CONFIG_KEY");
        },
        15000);
    EXPECT_TRUE(reported) << err.toStdString();
    // The error dialog is open: the process is waiting for the user, not crashed.
    EXPECT_EQ(app.state(), QProcess::Running);
    app.kill();
    app.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Themes, EndToEnd, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
} // namespace quenda::test
