/*
 * Wraps a QProcess so that a coroutine can start it, wait for it and end its process tree. Each
 * signal (output, start, failure, exit, timer) updates a buffer or flag and calls wake, which
 * posts one resume of the single stored waiter. start, waitForExit and endTree loop on co_await
 * nextWake until their flags settle, and since only one waiter is stored they must not be awaited
 * at the same time. A static list of live objects lets endAllRunning end them all synchronously
 * when quitting.
 */
#include "services/command_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace quenda {

using namespace std::chrono_literals;

namespace {

// Every command process that exists, for ending them all on the way out.
QList<CommandProcess*>& liveProcesses() {
    // Filled by the constructor and emptied by the destructor, so it holds only objects not yet
    // destroyed.
    static QList<CommandProcess*> processes;
    return processes;
}

} // namespace

// Separate channels feed separate capped buffers; standard input reads the null device.
CommandProcess::CommandProcess(const CommandLaunch& launch, const QString& workingFolder,
                               const std::optional<QProcessEnvironment>& environment)
    : _process(std::make_unique<QProcess>()), _timer(std::make_unique<QTimer>()),
      _waker(std::make_shared<Waker>()), _stdout(commandOutputDecoder()), _stderr(commandOutputDecoder()) {
    _process->setProgram(launch.program);
    _process->setArguments(launch.arguments);
    _process->setWorkingDirectory(workingFolder);
    if (environment)
        _process->setProcessEnvironment(*environment);
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->setStandardInputFile(QProcess::nullDevice());
    // Prepared before start; the tree adopts the process only once it has started.
    ProcessTree::prepare(*_process);

    QProcess* process = _process.get();
    // A signal can arrive before anyone waits; the flags it sets are checked by each waiting loop
    // before it suspends, so no event is lost.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] {
        _stdout.append(_process->readAllStandardOutput());
        wake();
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [this] {
        _stderr.append(_process->readAllStandardError());
        wake();
    });
    QObject::connect(process, &QProcess::started, process, [this] {
        _started = true;
        _tree.adopt(*_process);
        wake();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [this](QProcess::ProcessError error) {
        // Only a failure to start counts here; a process that started ends through finished.
        if (error == QProcess::FailedToStart) {
            _failed = true;
            _startError = _process->errorString();
            wake();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [this] {
        // Reads what is still buffered before marking the exit, so a resumed waiter sees the
        // complete output.
        drain();
        _exited = true;
        wake();
    });
    _timer->setSingleShot(true);
    QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [this] { wake(); });
    liveProcesses().append(this);
}

// Unregisters first so endAllRunning never reaches a destroyed object, and disconnects so no
// handler calls into it during teardown.
CommandProcess::~CommandProcess() {
    liveProcesses().removeAll(this);
    _timer->stop();
    _process->disconnect();
    if (_process->state() == QProcess::NotRunning)
        return;
    // Leave nothing of the command behind, and do not block the event loop while the killed
    // process is reaped: it deletes itself once it has finished.
    _tree.kill();
    // The unique_ptr no longer deletes the process; deleteLater runs when finished arrives after
    // the kill.
    QProcess* orphan = _process.release();
    QObject::connect(orphan, &QProcess::finished, orphan, &QObject::deleteLater);
    orphan->kill();
}

// While a resume is posted, more wakes do nothing; the posted call clears the flag before
// resuming, so a signal during the resumed code posts again. The weak pointer makes a wake for a
// destroyed object do nothing, and exchange drops a wake that finds no waiter.
void CommandProcess::wake() {
    if (_waker->posted)
        return;
    _waker->posted = true;
    std::weak_ptr<Waker> weak = _waker;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            const std::shared_ptr<Waker> waker = weak.lock();
            if (!waker)
                return;
            waker->posted = false;
            if (std::coroutine_handle<> waiter = std::exchange(waker->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void CommandProcess::armTimer(std::chrono::milliseconds delay) {
    // A negative delay starts the timer at zero.
    _timer->start(std::max(delay, 0ms));
}

void CommandProcess::drain() {
    _stdout.append(_process->readAllStandardOutput());
    _stderr.append(_process->readAllStandardError());
}

// Exited also ends the loop for a process that started and finished before it resumed; false comes
// only from a failure to start.
QCoro::Task<bool> CommandProcess::start() {
    _process->start();
    while (!_started && !_failed && !_exited)
        co_await nextWake();
    co_return !_failed;
}

void CommandProcess::requestStop() {
    _stopRequested = true;
    wake();
}

// Works without an event loop, polling with waitForFinished and sleeps. Only started, running
// processes take part: every tree is asked to end, the loop runs while any tree or shell lives
// until grace expires, then what remains is killed and waited for up to 2 seconds each.
void CommandProcess::endAllRunning(std::chrono::milliseconds grace) {
    QList<CommandProcess*> running;
    for (CommandProcess* process : liveProcesses())
        if (process->_started && process->_process->state() != QProcess::NotRunning)
            running.append(process);
    if (running.isEmpty())
        return;
    for (CommandProcess* process : running)
        process->_tree.terminate();
    const QDeadlineTimer graceOver(grace);
    const auto anyAlive = [&] {
        return std::any_of(running.begin(), running.end(), [](CommandProcess* process) {
            return process->_tree.alive() || process->_process->state() != QProcess::NotRunning;
        });
    };
    // Each round waits up to 20 ms per running shell, so three shells make a round of up to 60 ms
    // before the deadline is checked.
    while (anyAlive() && !graceOver.hasExpired()) {
        for (CommandProcess* process : running)
            if (process->_process->state() != QProcess::NotRunning)
                process->_process->waitForFinished(20);
        if (std::none_of(running.begin(), running.end(), [](CommandProcess* process) {
                return process->_process->state() != QProcess::NotRunning;
            }))
            QThread::msleep(20); // the shells are gone; their children may still be going
    }
    for (CommandProcess* process : running) {
        process->_tree.kill();
        if (process->_process->state() != QProcess::NotRunning) {
            process->_process->kill();
            process->_process->waitForFinished(2000);
        }
    }
}

// Output wakes end a round early, and the timer is re-armed for the remaining time; each step is
// capped at 24 hours.
QCoro::Task<bool> CommandProcess::waitForExit(QDeadlineTimer deadline) {
    while (!_exited && !deadline.hasExpired() && !_stopRequested) {
        // QTimer takes an int of milliseconds: long limits are waited for in steps.
        const qint64 left = std::min<qint64>(deadline.remainingTime(), 24 * 3600 * 1000);
        armTimer(std::chrono::milliseconds(left));
        co_await nextWake();
    }
    _timer->stop();
    co_return _exited;
}

// Both phases poll in steps of at most 50 ms; the grace phase waits for the shell to exit and the
// tree to be empty.
QCoro::Task<void> CommandProcess::endTree(std::chrono::milliseconds grace, std::chrono::milliseconds settle) {
    _tree.terminate();
    const QDeadlineTimer graceOver(grace);
    while (!(_exited && !_tree.alive()) && !graceOver.hasExpired()) {
        armTimer(
            std::min<std::chrono::milliseconds>(50ms, std::chrono::milliseconds(graceOver.remainingTime())));
        co_await nextWake();
    }
    // Kills only when a tree member or the shell is left.
    if (_tree.alive() || !_exited) {
        _tree.kill();
        _process->kill();
    }
    // Not waitForExit: a requested stop must not cut this wait short.
    const QDeadlineTimer settleOver(settle);
    while (!_exited && !settleOver.hasExpired()) {
        armTimer(
            std::min<std::chrono::milliseconds>(50ms, std::chrono::milliseconds(settleOver.remainingTime())));
        co_await nextWake();
    }
    _timer->stop();
}

int CommandProcess::exitCode() const {
#ifndef Q_OS_WIN
    // On a crash exit the code is negated: a process killed by signal 9 gives -9.
    if (_process->exitStatus() == QProcess::CrashExit)
        return -_process->exitCode();
#endif
    return _process->exitCode();
}

} // namespace quenda
