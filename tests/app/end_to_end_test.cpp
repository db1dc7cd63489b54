// The real application: Xvfb as the display, settings written with the same key the app is
// given, a local streaming server as the model, xdotool as the user. Set QUENDA_SCREENSHOT_DIR to
// keep screenshots of the window (empty and with a conversation, light and dark).

#include "app/real_app.h"
#include "support/sse_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace quenda::test {
namespace {

std::string sseText(const std::string& content) {
    return chatDelta({{"content", content}});
}

class EndToEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(EndToEnd, chatWithTheRealBinary) {
    const QString theme = QString::fromLatin1(GetParam());
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));

    SseServer server;
    server.enqueue(
        ScriptedResponse::sse({sseText("Reply from "), sseText("the local model."), "data: [DONE]\n\n"},
                              std::chrono::milliseconds(50)));
    QTemporaryDir appDir;
    settingsWithLocalModel(appDir.path(), server.baseUrl())
        ->setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(800); // first frames
    app.screenshot(QStringLiteral("chat_%1_empty.png").arg(theme));
    app.typeLine(QStringLiteral("hello from xdotool"));

    // The reply ends in the saved conversation.
    QString saved;
    EXPECT_TRUE(waitForSaved(appDir.path(), QStringLiteral("ask"),
                             QStringLiteral("Reply from the local model."), saved))
        << "conversation: " << saved.toStdString() << "\napp output: " << app.output();
    EXPECT_TRUE(saved.contains(QStringLiteral("hello from xdotool")));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].body.find("hello from xdotool"), std::string::npos);
    QThread::msleep(300);
    app.screenshot(QStringLiteral("chat_%1_conversation.png").arg(theme));

    // The settings dialog from the sidebar's gear (bottom left): the other theme's card switches
    // the window at once and is stored; the card of this theme switches it back.
    const bool dark = theme == QLatin1String("dark");
    auto storedTheme = [&] { return storedSettings(appDir.path())->themeMode(); };
    app.clickAt(28, 676);
    QThread::msleep(500);
    app.screenshot(QStringLiteral("settings_%1.png").arg(theme));
    // The 600-pixel wide dialog grows to show its sections (as far as the window leaves room: 590
    // pixels here) and is centred below the title bar; the three cards share its inner width.
    const int lightCardX = 200 + 24 + 88, darkCardX = 200 + 24 + 176 + 12 + 88, cardsY = 213;
    app.clickAt(dark ? lightCardX : darkCardX, cardsY);
    EXPECT_TRUE(waitUntil([&] { return storedTheme() == (dark ? ThemeMode::light : ThemeMode::dark); }, 5000))
        << "the theme card did not switch the theme";
    QThread::msleep(400);
    app.screenshot(QStringLiteral("settings_%1_switched.png").arg(theme));
    app.clickAt(dark ? darkCardX : lightCardX, cardsY);
    EXPECT_TRUE(
        waitUntil([&] { return storedTheme() == (dark ? ThemeMode::dark : ThemeMode::light); }, 5000));
    app.key(QStringLiteral("Escape"));
    QThread::msleep(300);

    // After a restart the conversation is in the history; a click reopens it and the next message
    // continues it (the same file grows).
    app.stop();
    ASSERT_TRUE(app.start());
    QThread::msleep(800);
    app.screenshot(QStringLiteral("history_%1.png").arg(theme));
    // First row of the history: below the title bar (30), the sidebar header (48 + 8), the four
    // entries (4 x 42), 8 pixels and a divider, the search field (48), then the panel's top padding
    // and the "今天" heading.
    app.clickAt(140, 30 + 48 + 8 + 4 * 42 + 8 + 1 + 48 + 8 + 34 + 20);
    QThread::msleep(500);
    app.screenshot(QStringLiteral("history_%1_clicked.png").arg(theme));
    app.typeLine(QStringLiteral("second message"));
    const QString folder = QDir(appDir.path()).filePath(QStringLiteral("conversations/ask"));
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
    app.screenshot(QStringLiteral("history_%1_reopened.png").arg(theme));
}

// Reads the pid a command wrote; 0 while there is none.
qint64 readPid(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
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
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));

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
            server.enqueue(ScriptedResponse::sse({sseText("Starting it. "),
                                                  chatDelta({{"tool_calls", Json::array({call})}}),
                                                  "data: [DONE]\n\n"}));
        } else {
            ScriptedResponse response = ScriptedResponse::sse({sseText("The first half")});
            response.holdOpenAfter = true;
            server.enqueue(response);
        }
        {
            auto settings = settingsWithLocalModel(appDir.path(), server.baseUrl());
            settings->setWorkspacePath(workspace);
            settings->setConversationMode(agent ? ConversationMode::agent : ConversationMode::ask);
        }
        // Commands run in a login shell: a private home keeps the user's start-up files out.
        const QString home = QDir(appDir.path()).filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), home);
        RealApp app(appDir.path(), kAppKey, env);
        ASSERT_TRUE(app.started());
        QThread::msleep(800);
        app.typeLine(QStringLiteral("do the work"));

        // The work is under way: the command's child runs, or the first half of the reply is in.
        ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(20))) << app.output();
        if (agent) {
            ASSERT_TRUE(waitUntil([&] { return readPid(pidFile) > 0; }, 20000)) << app.output();
        } else {
            QThread::msleep(1000);
        }
        const qint64 child = readPid(pidFile);

        // Quit as the desktop asks a program to (logout, a process manager).
        app.process().terminate();
        ASSERT_TRUE(app.process().waitForFinished(15000)) << "the app did not quit";
        EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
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
        ASSERT_TRUE(saved.is_object()) << "no conversation saved; app output: " << app.output();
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
