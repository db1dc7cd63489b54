/*
 * Gives end-to-end tests of the real binary a private Xvfb display and a way to run X tools on it.
 * hasTool looks a program up on the PATH and records a non-fatal failure when it is absent.
 * VirtualDisplay starts an Xvfb server on a free, randomly chosen display number in its
 * constructor and ends it in its destructor; name() stays empty if every attempt failed. run
 * starts a program with DISPLAY set to the given display and returns its trimmed standard output.
 * screenshot uses run to capture the root window with import, and does nothing unless
 * QUENDA_SCREENSHOT_DIR is set.
 */
#pragma once

// What the end-to-end tests of the real binary share: a virtual X display of their own, running
// the X tools (xdotool, import) on it, and screenshots into QUENDA_SCREENSHOT_DIR when set.

#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace quenda::test {

// ADD_FAILURE does not stop the test, so the caller decides whether a false result is fatal, for
// example by wrapping the call in ASSERT_TRUE.
inline bool hasTool(const char* name) {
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
        // There are at most 20 tries, and the loop ends early once a server has come up and _name
        // is set.
        for (int attempt = 0; attempt < 20 && _name.isEmpty(); ++attempt) {
            // bounded(800) yields 0 to 799, so display numbers run from 100 to 899.
            const int number = 100 + static_cast<int>(QRandomGenerator::global()->bounded(800));
            // A lock file means an X server already holds that number, so it is skipped before
            // anything is started.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            _process.start(QStringLiteral("Xvfb"),
                           {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
            if (!_process.waitForStarted(5000))
                continue;
            // Waiting for the socket shows that the server accepts clients, not just that the
            // process started. A server that died in the meantime, for instance because the number
            // was taken after all, is stopped and another number is tried.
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
    // Sends SIGTERM first and kills the process if it has not ended within 3 seconds; the second
    // wait reaps it after a kill. Nothing happens when no process is running.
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

inline QString run(const QString& display, const QString& program, const QStringList& args,
                   int timeoutMs = 15000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // On timeout the program is killed and reaped, the failure is recorded, and an empty string is
    // returned, the same value as empty output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " timed out";
        return {};
    }
    // Only standard output is read; standard error is dropped.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline void screenshot(const QString& display, const QString& name) {
    const QString folder = qEnvironmentVariable("QUENDA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // mkpath also creates missing parent folders, and "-window root" captures the whole screen of
    // the display into folder/name.
    QDir().mkpath(folder);
    run(display, QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QDir(folder).filePath(name)});
}

} // namespace quenda::test
