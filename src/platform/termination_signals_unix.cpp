/*
 * Turns SIGTERM and SIGINT into an event-loop quit through a self-pipe: the handler sets a flag
 * and writes one byte to a socket pair, and a notifier on the read end calls
 * QCoreApplication::quit.
 */
#include "platform/termination_signals.h"

#ifndef Q_OS_WIN

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quenda {

namespace {

int gSignalPipe[2] = {-1, -1};
volatile std::sig_atomic_t gRequested = 0;

void onSignal(int) {
    gRequested = 1;
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

} // namespace

bool terminationRequested() {
    return gRequested != 0;
}

void quitOnTerminationSignals() {
    // After a successful setup further calls do nothing; without an application object nothing is
    // installed.
    if (gSignalPipe[0] >= 0 || !QCoreApplication::instance())
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace quenda

#endif
