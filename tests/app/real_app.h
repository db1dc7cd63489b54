#pragma once

// The real quenda binary on a virtual display of its own, with a private application folder and
// configuration key, driven by xdotool as a user would; and what the tests around it share: the
// settings of a local model, the conversations the app saves, its child processes.

#include "app/x_session.h"
#include "controllers/settings_provider.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "utils/config_crypto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include <memory>

namespace quenda::test {

// The configuration key every end-to-end test gives the app (and writes its settings with).
inline const QByteArray kAppKey = "quenda-e2e-key-0123456789abcdef!";

// One chat-completions stream event carrying `delta` (and the finish reason when given).
inline std::string chatDelta(const Json& delta, const char* finish = nullptr) {
    Json choice = {{"index", 0}, {"delta", delta}};
    if (finish)
        choice["finish_reason"] = finish;
    return "data: " + Json{{"choices", Json::array({choice})}}.dump() + "\n\n";
}

// Settings in `appDir` with one chat-completions model at `baseUrl`, chosen for both modes. The
// provider is handed back for whatever else a test sets before the app starts.
inline std::unique_ptr<SettingsProvider>
settingsWithLocalModel(const QString& appDir, const QString& baseUrl,
                       const QString& name = QStringLiteral("Local model")) {
    auto settings = SettingsProvider::create(appDir, ConfigCrypto(kAppKey));
    ModelConfig model;
    model.id = QStringLiteral("local");
    model.name = name;
    model.baseUrl = baseUrl;
    model.apiKey = QStringLiteral("sk-e2e");
    model.model = QStringLiteral("e2e-model");
    settings->addModel(model);
    settings->setAskModel(model.id);
    settings->setAgentModel(model.id);
    return settings;
}

// The settings as the app stored them.
inline std::unique_ptr<SettingsProvider> storedSettings(const QString& appDir) {
    return SettingsProvider::create(appDir, ConfigCrypto(kAppKey));
}

// Waits until a conversation the app saved under conversations/<mode> ("ask" or "agent") holds
// `text`. `saved` is left with the text of the last file read, for the failure message.
inline bool waitForSaved(const QString& appDir, const QString& mode, const QString& text, QString& saved,
                         int ms = 20000) {
    const QDir folder(QDir(appDir).filePath(QStringLiteral("conversations/") + mode));
    return waitUntil(
        [&] {
            for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(f.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly))
                    saved = QString::fromUtf8(file.readAll());
                if (saved.contains(text))
                    return true;
            }
            return false;
        },
        ms);
}

// The fields after the name in /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold
// spaces): [0] is the state, [1] the parent; empty when the process is gone.
inline QList<QByteArray> procStat(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// The resident memory of a process in KB, -1 when it cannot be read.
inline long residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Ended (or ended and not yet reaped).
inline bool processGone(qint64 pid) {
    const QList<QByteArray> fields = procStat(pid);
    return fields.isEmpty() || fields[0] == "Z";
}

// The pids of the processes whose parent is `parent` and whose command line holds `needle`.
inline QList<qint64> childrenRunning(qint64 parent, const QByteArray& needle) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = procStat(pid);
        if (fields.size() < 2 || fields[1].toLongLong() != parent)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
            found << pid;
    }
    return found;
}

// Waits until the process has stopped working (no CPU time used for a second): a server that has
// loaded and answered the handshake sits idle waiting for requests, however loaded the machine.
inline bool settles(qint64 pid, int limitMs) {
    // utime and stime are fields 14 and 15 of the whole line.
    auto cpuTicks = [pid]() -> qint64 {
        const QList<QByteArray> fields = procStat(pid);
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    };
    QElapsedTimer total;
    total.start();
    qint64 last = cpuTicks();
    int quietMs = 0;
    while (total.elapsed() < limitMs) {
        QThread::msleep(250);
        const qint64 now = cpuTicks();
        if (now < 0)
            return false;
        quietMs = now == last ? quietMs + 250 : 0;
        last = now;
        if (quietMs >= 1000)
            return true;
    }
    return false;
}

class RealApp {
public:
    // Starts the app at once; `environment` adds to (or overrides) the test's own environment.
    RealApp(const QString& appDir, const QByteArray& configKey = kAppKey,
            const QProcessEnvironment& environment = {}) {
        if (_display.name().isEmpty()) {
            ADD_FAILURE() << "Xvfb did not start";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), _display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir);
        env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(configKey));
        env.insert(environment);
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        start();
    }
    ~RealApp() { stop(); }

    // Starts the app (again, after stop()) and waits for its window; false when it did not show.
    bool start() {
        _window.clear();
        const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
        if (!QFileInfo::exists(binary)) {
            ADD_FAILURE() << "not built: " << binary.toStdString();
            return false;
        }
        _process.start(binary, {});
        if (!_process.waitForStarted(10000)) {
            ADD_FAILURE() << "the app did not start";
            return false;
        }
        _window =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Quenda$")},
                    30000)
                .section(QLatin1Char('\n'), 0, 0);
        if (_window.isEmpty())
            ADD_FAILURE() << "no window: " << output();
        return started();
    }

    bool started() const { return !_window.isEmpty(); }
    QString display() const { return _display.name(); }
    QProcess& process() { return _process; }
    std::string output() { return _process.readAll().toStdString(); }

    QString xdotool(const QStringList& args, int timeoutMs = 15000) {
        return run(_display.name(), QStringLiteral("xdotool"), args, timeoutMs);
    }
    // Moves the pointer to a point of the window (window coordinates, title bar included).
    void moveTo(int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), _window, QString::number(x),
                 QString::number(y)});
    }
    // A click at a point of the window.
    void clickAt(int x, int y) {
        moveTo(x, y);
        QThread::msleep(100);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Types into the focused field.
    void type(const QString& text) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
    }
    void key(const QString& keys) { xdotool({QStringLiteral("key"), keys}); }
    // Types a line into the focused field of the focused window and presses Return.
    void typeLine(const QString& text) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
        type(text);
        key(QStringLiteral("Return"));
    }
    void screenshot(const QString& name) { quenda::test::screenshot(_display.name(), name); }

    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }

private:
    VirtualDisplay _display;
    QProcess _process;
    QString _window;
};

} // namespace quenda::test
