#include "platform/termination_signals.h"

#ifdef Q_OS_WIN

namespace quenda {

// Windows asks a windowed program to end by closing its windows, which already quits cleanly.
void quitOnTerminationSignals() {}

bool terminationRequested() {
    return false;
}

} // namespace quenda

#endif
