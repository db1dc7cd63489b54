#include "platform/process_tree.h"

#ifdef Q_OS_WIN

#include <QProcess>

#include <windows.h>

namespace quenda {

ProcessTree::ProcessTree() {
    _job = CreateJobObjectW(nullptr, nullptr);
    if (_job) {
        // Closing the last handle of the job ends what is left in it.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
}

ProcessTree::~ProcessTree() {
    if (_job)
        CloseHandle(_job);
}

void ProcessTree::prepare(QProcess&) {}

void ProcessTree::adopt(const QProcess& process) {
    // The child is assigned right after it was created; a process it starts in that first moment
    // escapes the job.
    if (!_job)
        return;
    HANDLE handle =
        OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
    if (handle) {
        AssignProcessToJobObject(_job, handle);
        CloseHandle(handle);
    }
}

void ProcessTree::terminate() {
    kill();
}

void ProcessTree::kill() {
    if (_job)
        TerminateJobObject(_job, 1);
}

bool ProcessTree::alive() const {
    if (!_job)
        return false;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (!QueryInformationJobObject(_job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr))
        return false;
    return info.ActiveProcesses > 0;
}

} // namespace quenda

#endif
