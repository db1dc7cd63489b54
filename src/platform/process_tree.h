#pragma once

// Ends a child process together with every process it started. On Linux and macOS the child
// becomes the leader of a new session and process group, and the group is signalled; on Windows
// the child is put into a job object, and the job is terminated.

#include <QtGlobal>

class QProcess;

namespace quenda {

class ProcessTree {
public:
    ProcessTree();
    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Call before QProcess::start(): the child starts as the root of its own tree.
    static void prepare(QProcess& process);
    // Call once the process has started.
    void adopt(const QProcess& process);

    // Asks every process of the tree to end (SIGTERM; on Windows the same as kill()).
    void terminate();
    // Ends every process of the tree at once (SIGKILL; on Windows the job is terminated).
    void kill();
    // True while any process of the tree still runs.
    bool alive() const;

private:
#ifdef Q_OS_WIN
    void* _job = nullptr;
#else
    qint64 _group = 0;
#endif
};

} // namespace quenda
