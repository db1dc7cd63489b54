// The real application: Xvfb as the display, settings written with the same key the app is
// given, a local streaming server as the model, xdotool as the user. Set QUENDA_SCREENSHOT_DIR to
// keep screenshots of the window (empty and with a conversation, light and dark).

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

namespace quenda::test {
namespace {

const QByteArray kKey = "quenda-e2e-key-0123456789abcdef!";

std::string sseText(const std::string& content) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"content", content}}}}})}}.dump() +
           "\n\n";
}

bool hasTool(const char* name) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) {
        ADD_FAILURE() << name << " is missing (run scripts/deps.sh test)";
        return false;
    }
    return true;
}

// A virtual X display for one test.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 20 && _name.isEmpty(); ++attempt) {
            const int number = 100 + static_cast<int>(QRandomGenerator::global()->bounded(800));
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            _process.start(QStringLiteral("Xvfb"),
                           {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
            if (!_process.waitForStarted(5000))
                continue;
            if (waitUntil([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); },
                          5000) &&
                _process.state() == QProcess::Running)
                _name = QStringLiteral(":%1").arg(number);
            else
                stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    QString name() const { return _name; }

private:
    void stop() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(3000))
                _process.kill();
            _process.waitForFinished(3000);
        }
    }
    QProcess _process;
    QString _name;
};

QString run(const QString& display, const QString& program, const QStringList& args, int timeoutMs = 15000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " timed out";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void screenshot(const QString& display, const QString& name) {
    const QString folder = qEnvironmentVariable("QUENDA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    run(display, QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QDir(folder).filePath(name)});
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
    app.start(binary, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QString window = run(display.name(), QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                QStringLiteral("^Quenda$")},
                               30000)
                               .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(window.isEmpty()) << app.readAll().toStdString();
    QThread::msleep(800); // first frames
    screenshot(display.name(), QStringLiteral("chat_%1_empty.png").arg(theme));
    run(display.name(), QStringLiteral("xdotool"),
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    run(display.name(), QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
         QStringLiteral("hello from xdotool")});
    run(display.name(), QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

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

    app.terminate();
    if (!app.waitForFinished(5000)) {
        app.kill();
        app.waitForFinished(3000);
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
