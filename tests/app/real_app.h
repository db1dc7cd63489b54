#pragma once

// The real quenda binary on a virtual display of its own, with a private application folder and
// configuration key, driven by xdotool as a user would.

#include "app/x_session.h"
#include "support/test_paths.h"

#include <QFileInfo>
#include <QThread>

namespace quenda::test {

class RealApp {
public:
    RealApp(const QString& appDir, const QByteArray& configKey) {
        const QString binary = QDir(binaryDir()).filePath(QStringLiteral("bin/quenda"));
        if (!QFileInfo::exists(binary)) {
            ADD_FAILURE() << "not built: " << binary.toStdString();
            return;
        }
        if (_display.name().isEmpty()) {
            ADD_FAILURE() << "Xvfb did not start";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), _display.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QUENDA_APP_DIR"), appDir);
        env.insert(QStringLiteral("QUENDA_CONFIG_KEY"), QString::fromLatin1(configKey));
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(binary, {});
        if (!_process.waitForStarted(10000)) {
            ADD_FAILURE() << "the app did not start";
            return;
        }
        _window =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Quenda$")},
                    30000)
                .section(QLatin1Char('\n'), 0, 0);
        if (_window.isEmpty())
            ADD_FAILURE() << "no window: " << output();
    }
    ~RealApp() { stop(); }

    bool started() const { return !_window.isEmpty(); }
    QString display() const { return _display.name(); }
    QProcess& process() { return _process; }
    std::string output() { return _process.readAll().toStdString(); }

    QString xdotool(const QStringList& args, int timeoutMs = 15000) {
        return run(_display.name(), QStringLiteral("xdotool"), args, timeoutMs);
    }
    // A click at a point of the window (window coordinates, title bar included).
    void clickAt(int x, int y) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), _window, QString::number(x),
                 QString::number(y)});
        QThread::msleep(100);
        xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Types a line into the focused field and presses Return.
    void typeLine(const QString& text) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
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
