#pragma once

// "run_command": one command line through the system command interpreter, inside the workspace,
// with a time limit, a refusal list of destructive patterns and capped output.

#include "services/tool_cancellation.h"
#include "services/workspace_paths.h"
#include "utils/json_text.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace quenda {

struct CommandRequest {
    QString command;
    int timeoutSeconds = 60;
    std::optional<QString> workingDirectory; // relative to the workspace; absent or "" for its root
};

// The refusal message when the command matches one of the destructive patterns; nothing when it
// may run.
std::optional<QString> checkCommandSafety(const QString& command);

// Runs the command and answers with the result object; never throws. `grace` is how long the
// command's processes get to end after the time limit (or a stop) before they are killed. When
// `cancel` is cancelled, the command is not started, or a running one is ended with its tree.
QCoro::Task<Json> runCommand(WorkspacePaths paths, CommandRequest request,
                             std::chrono::milliseconds grace = std::chrono::seconds(2),
                             ToolCancellationPtr cancel = nullptr);

} // namespace quenda
