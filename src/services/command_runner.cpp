#include "services/command_runner.h"

#include "platform/command_interpreter.h"
#include "services/command_process.h"
#include "services/tool_result.h"
#include "utils/ecma_regex.h"

#include <QDebug>
#include <QFileInfo>

#include <array>
#include <memory>
#include <vector>

namespace quenda {

namespace {

struct DangerousPattern {
    QString source;
    QRegularExpression expression;
};

const std::vector<DangerousPattern>& dangerousPatterns() {
    static const std::vector<DangerousPattern> patterns = [] {
        const std::array<const char*, 10> sources = {
            R"(\brm\s+.*-r.*\s+/\s*)", R"(\bmkfs\b)",
            R"(\bdd\s+if=)",           R"(>\s*/dev/sd)",
            R"(\bformat\s+[a-zA-Z]:)", R"(:\(\)\s*\{\s*:\|:&\s*\}\s*;:)",
            R"(\bshutdown\b)",         R"(\breboot\b)",
            R"(\binit\s+0\b)",         R"(\bhalt\b)",
        };
        std::vector<DangerousPattern> list;
        for (const char* source : sources) {
            const QString text = QString::fromLatin1(source);
            list.push_back({text, ecmaRegex(text, /*caseInsensitive=*/true)});
        }
        return list;
    }();
    return patterns;
}

QString workingDirectoryShown(const CommandRequest& request) {
    return request.workingDirectory ? *request.workingDirectory : QStringLiteral(".");
}

// The members of one output stream: the text when there is any, and the count of characters
// received when some were dropped.
void addStream(Json& result, const char* name, const CapturedOutput& output) {
    const std::string key(name);
    if (!output.text().isEmpty())
        result[key] = toStd(output.text());
    if (output.truncated()) {
        result[key + "_truncated"] = true;
        result[key + "_total_bytes"] = output.total();
    }
}

} // namespace

std::optional<QString> checkCommandSafety(const QString& command) {
    for (const DangerousPattern& pattern : dangerousPatterns()) {
        if (pattern.expression.match(command).hasMatch())
            return QStringLiteral("Blocked: command matches dangerous pattern \"%1\"").arg(pattern.source);
    }
    return std::nullopt;
}

QCoro::Task<Json> runCommand(WorkspacePaths paths, CommandRequest request, std::chrono::milliseconds grace) {
    const QString platform = commandPlatformName();
    if (const std::optional<QString> refusal = checkCommandSafety(request.command)) {
        Json result = toolFailure(*refusal);
        result["command"] = toStd(request.command);
        co_return result;
    }
    try {
        QString folder;
        if (!request.workingDirectory || request.workingDirectory->isEmpty()) {
            if (paths.workspace().isEmpty())
                throw ToolError(QStringLiteral("No workspace folder is set"));
            folder = paths.workspace();
        } else {
            folder = paths.safePath(*request.workingDirectory);
        }
        if (!QFileInfo(folder).isDir()) {
            Json result = toolFailure(QStringLiteral("Working directory does not exist: ") +
                                      request.workingDirectory.value_or(QString()));
            co_return result;
        }

        const CommandLaunch launch = commandInterpreterLaunch(request.command);
        const std::optional<QProcessEnvironment> environment = commandEnvironment();
        auto process = std::make_unique<CommandProcess>(launch, folder, environment);
        const bool started = co_await process->start();
        if (!started)
            throw ToolError(
                QStringLiteral("Failed to start %1: %2").arg(launch.program, process->startError()));

        // Whole seconds as the model gave them; no limit, however long, overflows the timers.
        const qint64 limitMs = std::clamp<qint64>(static_cast<qint64>(request.timeoutSeconds) * 1000, 0,
                                                  qint64(365) * 24 * 3600 * 1000);
        const QDeadlineTimer deadline(limitMs);
        const bool exited = co_await process->waitForExit(deadline);
        int exitCode = -1;
        if (exited) {
            exitCode = process->exitCode();
        } else {
            qDebug().noquote() << "[Tool] run_command timed out after" << request.timeoutSeconds
                               << "s:" << request.command.left(200);
            co_await process->endTree(grace, std::chrono::seconds(2));
        }

        Json result = Json::object();
        result["success"] = exited && exitCode == 0;
        result["command"] = toStd(request.command);
        result["exit_code"] = exitCode;
        result["working_directory"] = toStd(workingDirectoryShown(request));
        result["platform"] = toStd(platform);
        addStream(result, "stdout", process->standardOutput());
        addStream(result, "stderr", process->standardError());
        if (!exited) {
            result["error"] = toStd(
                QStringLiteral("Command timed out after %1s and was killed").arg(request.timeoutSeconds));
            result["timed_out"] = true;
        }
        co_return result;
    } catch (const std::exception& error) {
        Json result = toolFailure(exceptionText(error));
        result["command"] = toStd(request.command);
        result["platform"] = toStd(platform);
        co_return result;
    }
}

} // namespace quenda
