#pragma once

// A third-party program from node_modules, started for one test and stopped with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quenda::test {

class NodePeer {
public:
    // Starts `node <node_modules>/<script> args...` with the extra environment and waits until
    // 127.0.0.1:<port> accepts connections. Check started(); the failure is reported as a test
    // failure with the program's output.
    NodePeer(const QString& script, const QStringList& args, const QProcessEnvironment& extraEnv,
             quint16 port);
    ~NodePeer();

    bool started() const { return _started; }
    QString output() const;

private:
    QTemporaryDir _workDir;
    QProcess _process;
    bool _started = false;
};

// A node script run to its end: `node <script> args...` with node_modules of the source tree at hand.
struct NodeRun {
    int exitCode = -1; // -1 when it did not start or did not end in time
    QString out;
    QString err;
};
NodeRun runNodeScript(const QString& script, const QStringList& args, int timeoutMs = 60000);

} // namespace quenda::test
