/*
 * Starts node programs for tests and stops them again. NodePeer launches a script from
 * nodeModulesDir() in an empty temporary working folder, with the system environment plus extra
 * variables. It blocks until the given port accepts TCP connections, and its destructor ends the
 * process. runNodeScript runs a script to its end and collects the exit code and both outputs.
 * Both return without starting anything when nodeModulesDir() is empty.
 */
#include "support/node_peer.h"

#include "support/test_paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

namespace quenda::test {

NodePeer::NodePeer(const QString& script, const QStringList& args, const QProcessEnvironment& extraEnv,
                   quint16 port) {
    const QString modules = nodeModulesDir();
    // No node_modules folder: return without a test failure, leaving started() false.
    if (modules.isEmpty())
        return;
    const QString path = QDir(modules).filePath(script);
    if (!QFileInfo::exists(path)) {
        ADD_FAILURE() << "test peer missing: " << path.toStdString() << " (run scripts/deps.sh test)";
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Extra variables override system ones of the same name.
    for (const QString& key : extraEnv.keys())
        env.insert(key, extraEnv.value(key));
    _process.setProcessEnvironment(env);
    // Some peers read configuration files from their working folder; give them an empty one.
    _process.setWorkingDirectory(_workDir.path());
    // Standard error is merged into standard output, so output() shows both in the failure
    // message.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral("node"), QStringList{path} + args);
    if (!_process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start node: " << _process.errorString().toStdString();
        return;
    }
    QDeadlineTimer deadline(20000);
    // Probes roughly every 300 ms (a 200 ms connect attempt plus a 100 ms sleep) for up to 20 s.
    // The loop stops early if the process exits.
    while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(200)) {
            _started = true;
            return;
        }
        QThread::msleep(100);
    }
    ADD_FAILURE() << "test peer " << script.toStdString() << " did not listen on port " << port
                  << "; output:\n"
                  << output().toStdString();
}

NodePeer::~NodePeer() {
    // Asks the process to terminate first and kills it only if it is still running after 3 s.
    if (_process.state() != QProcess::NotRunning) {
        _process.terminate();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }
}

QString NodePeer::output() const {
    return QString::fromUtf8(const_cast<QProcess&>(_process).readAll());
}

NodeRun runNodeScript(const QString& script, const QStringList& args, int timeoutMs) {
    NodeRun run;
    if (nodeModulesDir().isEmpty())
        return run;
    QProcess process;
    // The script path is used as given, not resolved against node_modules.
    process.start(QStringLiteral("node"), QStringList{script} + args);
    if (!process.waitForStarted(10000)) {
        run.err = QStringLiteral("cannot start node: ") + process.errorString();
        return run;
    }
    // On timeout the exit code stays -1 and err begins with a note, followed by any standard
    // error. A crash also leaves -1, since only a normal exit records the code.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
        run.err = QStringLiteral("node did not finish in time\n");
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err += QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace quenda::test
