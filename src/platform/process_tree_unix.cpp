#include "platform/process_tree.h"

#ifndef Q_OS_WIN

#include <QProcess>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace quenda {

ProcessTree::ProcessTree() = default;
ProcessTree::~ProcessTree() = default;

void ProcessTree::prepare(QProcess& process) {
    // Runs in the child between fork and exec: only async-signal-safe calls belong here.
    process.setChildProcessModifier([] { ::setsid(); });
}

void ProcessTree::adopt(const QProcess& process) {
    _group = process.processId();
}

void ProcessTree::terminate() {
    if (_group > 0)
        ::kill(-static_cast<pid_t>(_group), SIGTERM);
}

void ProcessTree::kill() {
    if (_group > 0)
        ::kill(-static_cast<pid_t>(_group), SIGKILL);
}

bool ProcessTree::alive() const {
    if (_group <= 0)
        return false;
    // A group exists while any member lives (zombies included until they are reaped).
    return ::kill(-static_cast<pid_t>(_group), 0) == 0 || errno == EPERM;
}

} // namespace quenda

#endif
