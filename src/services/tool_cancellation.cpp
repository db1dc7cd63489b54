/*
 * Holds one turn's cancel flag and the commands running for it, so a cancel stops current commands
 * and any added afterwards.
 */
#include "services/tool_cancellation.h"

#include "services/command_process.h"

namespace quenda {

void ToolCancellation::cancel() {
    _cancelled.store(true, std::memory_order_relaxed);
    // Loops over a copy, so the loop is unaffected if _running changes while commands are being
    // stopped.
    const QList<CommandProcess*> running = _running;
    for (CommandProcess* process : running)
        process->requestStop();
}

void ToolCancellation::add(CommandProcess* process) {
    _running.append(process);
    // A command registered after cancel() is stopped at once.
    if (isCancelled())
        process->requestStop();
}

void ToolCancellation::remove(CommandProcess* process) {
    _running.removeAll(process);
}

} // namespace quenda
