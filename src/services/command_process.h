#pragma once

// One child process of "run_command", awaited from a coroutine: its output streams drained into
// capped buffers while it runs, its whole process tree ended on request.

#include "platform/command_interpreter.h"
#include "platform/process_tree.h"
#include "services/captured_output.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class QProcess;
class QTimer;

namespace quenda {

class CommandProcess {
public:
    CommandProcess(const CommandLaunch& launch, const QString& workingFolder,
                   const std::optional<QProcessEnvironment>& environment);
    // A process still running is ended with its whole tree; it is reaped in the background.
    ~CommandProcess();
    CommandProcess(const CommandProcess&) = delete;
    CommandProcess& operator=(const CommandProcess&) = delete;

    // Starts the process with standard input closed; false when it could not start
    // (startError() says why).
    QCoro::Task<bool> start();
    QString startError() const { return _startError; }

    // Waits until the process has exited, the deadline passes or a stop is requested; true when it
    // exited.
    QCoro::Task<bool> waitForExit(QDeadlineTimer deadline);

    // Asks the waiting owner to end the command now (the turn was stopped); see stopRequested().
    void requestStop();
    bool stopRequested() const { return _stopRequested; }

    // Ends the process tree of every command still running, at once and from any state: the polite
    // signal, up to `grace` for the trees to go, then the kill, and waits (a short while) until
    // each command has been reaped. For quitting, when no event loop will run again.
    static void endAllRunning(std::chrono::milliseconds grace);

    // Asks the whole tree to end, waits up to `grace` for it, kills what is left, and waits up to
    // `settle` for the process to be reaped.
    QCoro::Task<void> endTree(std::chrono::milliseconds grace, std::chrono::milliseconds settle);

    bool exited() const { return _exited; }
    // The exit code; a process ended by a signal gives the negated signal number.
    int exitCode() const;

    const CapturedOutput& standardOutput() const { return _stdout; }
    const CapturedOutput& standardError() const { return _stderr; }

private:
    // A single waiter, woken from the event loop once per burst of signals. The wake-up is posted
    // to the application object and holds the waker alive while it runs, so a coroutine that
    // finishes (and destroys this object) while being resumed is safe.
    struct Waker {
        std::coroutine_handle<> waiter;
        bool posted = false;
    };
    struct Wake {
        CommandProcess* process;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { process->_waker->waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Wake nextWake() { return Wake{this}; }
    void wake();
    // Wakes the waiter after `delay` at the latest.
    void armTimer(std::chrono::milliseconds delay);
    void drain();

    std::unique_ptr<QProcess> _process;
    std::unique_ptr<QTimer> _timer;
    std::shared_ptr<Waker> _waker;
    ProcessTree _tree;
    CapturedOutput _stdout;
    CapturedOutput _stderr;
    QString _startError;
    bool _started = false;
    bool _failed = false;
    bool _exited = false;
    bool _stopRequested = false;
};

} // namespace quenda
