#pragma once

// Stops the tool work of one agent turn: searches and walks see the flag at their next step, and
// every command running for the turn is ended with its whole process tree.

#include <QList>

#include <atomic>
#include <memory>

namespace quenda {

class CommandProcess;

class ToolCancellation {
public:
    ToolCancellation() = default;
    ToolCancellation(const ToolCancellation&) = delete;
    ToolCancellation& operator=(const ToolCancellation&) = delete;

    // Sets the flag and asks every running command of the turn to end. Call on the event loop.
    void cancel();
    bool isCancelled() const { return _cancelled.load(std::memory_order_relaxed); }
    // For work on other threads; valid as long as this object lives.
    const std::atomic_bool* flag() const { return &_cancelled; }

    // A command of the turn while it runs (the command runner registers it).
    void add(CommandProcess* process);
    void remove(CommandProcess* process);

private:
    std::atomic_bool _cancelled{false};
    QList<CommandProcess*> _running;
};

using ToolCancellationPtr = std::shared_ptr<ToolCancellation>;

} // namespace quenda
