#pragma once

// A polite request to end the program from outside (SIGTERM or SIGINT on Linux and macOS, as sent
// at logout or by a process manager) quits the event loop like closing the window does, so that
// the program can save its work and end what it started.

#include <QtGlobal>

namespace quenda {

// Call once, after the application object exists.
void quitOnTerminationSignals();

// Whether such a request has come. Quitting the event loop does nothing before it runs, so start-up
// work that waits (for the credential store, say) checks this afterwards.
bool terminationRequested();

} // namespace quenda
