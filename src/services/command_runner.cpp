/*
 * Runs a shell command for a tool call and returns its outcome as JSON. checkCommandSafety first
 * tests the command against fixed patterns, one by a hand-written matcher and the rest as
 * case-insensitive regular expressions, and any match ends the call with a failure. runCommand
 * then resolves the working folder, launches the command through the platform interpreter in a
 * CommandProcess registered with the cancellation object, waits for exit, the timeout or a stop,
 * ends the process tree when it did not exit, and reports exit code and captured output.
 * Exceptions become failure results that keep the command and platform.
 */
#include "services/command_runner.h"

#include "platform/command_interpreter.h"
#include "services/command_process.h"
#include "services/tool_result.h"
#include "utils/ecma_regex.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <vector>

namespace quenda {

namespace {

// White space as ECMAScript's \s knows it.
bool isEcmaSpace(char16_t c) {
    // Lists the single characters; the default case covers U+2000 to U+200A.
    switch (c) {
    case u'\t':
    case u'\n':
    case 0x0b:
    case u'\f':
    case u'\r':
    case u' ':
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

// The line terminators that "." does not cross.
bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The word characters that \b tests, ASCII only.
bool isAsciiWord(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Folds ASCII letters only, enough for the r and m the matcher compares.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// \brm\s+.*-r.*\s+/ (case-insensitive; "." stops at line breaks), decided in one pass over the
// command by following every state of the pattern at once, so that no padding of the command can
// make the check slow or give up.
bool matchesRecursiveRemoveOfRoot(const QString& command) {
    // Each flag means "the pattern matched up to here": R after an r at a word start, M after rm,
    // Space1 in the first spaces, Any1 in the first .*, Dash after the dash, Any2 in the second
    // .*, Space2 in the last spaces. All advance together, one step per character.
    enum State { R, M, Space1, Any1, Dash, Any2, Space2, kStates };
    bool on[kStates] = {};
    char16_t previous = 0;
    for (const QChar ch : command) {
        const char16_t c = ch.unicode();
        const char16_t l = lower(c);
        bool next[kStates] = {};
        // The .* states may also be left without consuming anything.
        const bool any1 = on[Space1] || on[Any1];
        const bool any2 = on[Any2];
        // previous starts at 0, which is not a word character, so rm at the start of the command
        // counts, while the r of farm does not.
        if (l == u'r' && !isAsciiWord(previous))
            next[R] = true;
        if (on[R] && l == u'm')
            next[M] = true;
        if ((on[M] || on[Space1]) && isEcmaSpace(c))
            next[Space1] = true;
        if (any1 && !isLineBreak(c))
            next[Any1] = true;
        // The dash may follow the spaces directly, since Space1 also feeds the first .*, or any
        // text on the same line.
        if (any1 && c == u'-')
            next[Dash] = true;
        if (on[Dash] && l == u'r')
            next[Any2] = true; // "-r" seen; .* begins
        if (any2 && !isLineBreak(c))
            next[Any2] = true;
        // Any2 is set on the r of -r, so the second .* may be empty: "-r /" reaches Space2 on its
        // space.
        if ((any2 || on[Space2]) && isEcmaSpace(c))
            next[Space2] = true;
        // Trace of "rm -rf /": r gives R, m gives M, the space Space1, the dash Dash, r Any2, f
        // Any2, the space Space2, and the slash matches at once.
        if (on[Space2] && c == u'/')
            return true;
        std::copy(std::begin(next), std::end(next), std::begin(on));
        previous = c;
    }
    return false;
}

// Either the expression or the function pointer is used; checkCommandSafety prefers the function
// when set, and source feeds the refusal message.
struct DangerousPattern {
    QString source;
    QRegularExpression expression;             // or:
    bool (*matches)(const QString&) = nullptr; // a hand-made matcher of the same meaning
};

// Built once on first call: the hand matcher first, then nine expressions compiled by ecmaRegex
// case-insensitively.
const std::vector<DangerousPattern>& dangerousPatterns() {
    static const std::vector<DangerousPattern> patterns = [] {
        const std::array<const char*, 9> sources = {
            R"(\bmkfs\b)",
            R"(\bdd\s+if=)",
            R"(>\s*/dev/sd)",
            R"(\bformat\s+[a-zA-Z]:)",
            R"(:\(\)\s*\{\s*:\|:&\s*\}\s*;:)",
            R"(\bshutdown\b)",
            R"(\breboot\b)",
            R"(\binit\s+0\b)",
            R"(\bhalt\b)",
        };
        std::vector<DangerousPattern> list;
        list.push_back({QStringLiteral(R"(\brm\s+.*-r.*\s+/\s*)"), {}, &matchesRecursiveRemoveOfRoot});
        for (const char* source : sources) {
            const QString text = QString::fromLatin1(source);
            list.push_back({text, ecmaRegex(text, /*caseInsensitive=*/true), nullptr});
        }
        return list;
    }();
    return patterns;
}

QString workingDirectoryShown(const CommandRequest& request) {
    // Shows the request as given, even though an absent or empty directory runs in the workspace;
    // an empty string shows as empty.
    return request.workingDirectory ? *request.workingDirectory : QStringLiteral(".");
}

// The members of one output stream: the text when there is any, and the count of characters
// received when some were dropped.
void addStream(Json& result, const char* name, const CapturedOutput& output) {
    // An empty stream adds no key; a truncated one adds the flag and total even when its text is
    // kept.
    const std::string key(name);
    if (!output.text().isEmpty())
        result[key] = toStd(output.text());
    if (output.truncated()) {
        result[key + "_truncated"] = true;
        result[key + "_total_bytes"] = output.total();
    }
}

} // namespace

// Patterns are tried in order and the first refusal names its source; nullopt when none matches.
std::optional<QString> checkCommandSafety(const QString& command) {
    for (const DangerousPattern& pattern : dangerousPatterns()) {
        bool refused = false;
        if (pattern.matches) {
            refused = pattern.matches(command);
        } else {
            // A match that ends in an error (a resource limit of the engine) is a refusal: the
            // check never lets through what it could not decide.
            const QRegularExpressionMatch match = pattern.expression.match(command);
            refused = match.hasMatch() || !match.isValid();
        }
        if (refused)
            return QStringLiteral("Blocked: command matches dangerous pattern \"%1\"").arg(pattern.source);
    }
    return std::nullopt;
}

QCoro::Task<Json> runCommand(WorkspacePaths paths, CommandRequest request, std::chrono::milliseconds grace,
                             ToolCancellationPtr cancel) {
    const QString platform = commandPlatformName();
    // A refusal returns before any folder check and without a platform key.
    if (const std::optional<QString> refusal = checkCommandSafety(request.command)) {
        Json result = toolFailure(*refusal);
        result["command"] = toStd(request.command);
        co_return result;
    }
    try {
        QString folder;
        // An absent or empty directory means the workspace; a given one goes through safePath, and
        // anything thrown lands in the catch below.
        if (!request.workingDirectory || request.workingDirectory->isEmpty()) {
            if (paths.workspace().isEmpty())
                throw ToolError(QStringLiteral("No workspace folder is set"));
            folder = paths.workspace();
        } else {
            folder = paths.safePath(*request.workingDirectory);
        }
        if (!QFileInfo(folder).isDir()) {
            // The message repeats the request, which is empty when no directory was given.
            Json result = toolFailure(QStringLiteral("Working directory does not exist: ") +
                                      request.workingDirectory.value_or(QString()));
            co_return result;
        }

        // A turn already stopped ends here, before any process exists.
        if (cancel && cancel->isCancelled())
            throw ToolError(QStringLiteral("Command was not run: the task was stopped"));
        const CommandLaunch launch = commandInterpreterLaunch(request.command);
        const std::optional<QProcessEnvironment> environment = commandEnvironment();
        auto process = std::make_unique<CommandProcess>(launch, folder, environment);
        // While it runs, a stop of the turn ends it.
        struct Registration {
            // The destructor unregisters the process on every way out of the try block; declared
            // after process, it runs before the process is destroyed.
            ToolCancellationPtr cancel;
            CommandProcess* process;
            ~Registration() {
                if (cancel)
                    cancel->remove(process);
            }
        } registration{cancel, process.get()};
        // Registered before start, so cancel holds the process from then until Registration's
        // destructor.
        if (cancel)
            cancel->add(process.get());
        const bool started = co_await process->start();
        if (!started)
            throw ToolError(
                QStringLiteral("Failed to start %1: %2").arg(launch.program, process->startError()));

        // Whole seconds as the model gave them; no limit, however long, overflows the timers.
        const qint64 limitMs = std::clamp<qint64>(static_cast<qint64>(request.timeoutSeconds) * 1000, 0,
                                                  qint64(365) * 24 * 3600 * 1000);
        const QDeadlineTimer deadline(limitMs);
        const bool exited = co_await process->waitForExit(deadline);
        // Stays -1 for a command that did not exit.
        int exitCode = -1;
        if (exited) {
            exitCode = process->exitCode();
        } else {
            if (process->stopRequested())
                qDebug().noquote() << "[Tool] run_command stopped:" << request.command.left(200);
            else
                qDebug().noquote() << "[Tool] run_command timed out after" << request.timeoutSeconds
                                   << "s:" << request.command.left(200);
            // The caller's grace for the tree to end, then up to 2 seconds for the shell to be
            // reaped.
            co_await process->endTree(grace, std::chrono::seconds(2));
        }
        // A stop that arrives after the exit does not count.
        const bool stopped = !exited && process->stopRequested();

        Json result = Json::object();
        // A nonzero exit code still returns its output, with success false and no error key.
        result["success"] = exited && exitCode == 0;
        result["command"] = toStd(request.command);
        result["exit_code"] = exitCode;
        result["working_directory"] = toStd(workingDirectoryShown(request));
        result["platform"] = toStd(platform);
        addStream(result, "stdout", process->standardOutput());
        addStream(result, "stderr", process->standardError());
        if (stopped) {
            result["error"] = "Command was stopped and its processes were ended";
            result["stopped"] = true;
        } else if (!exited) {
            result["error"] = toStd(
                QStringLiteral("Command timed out after %1s and was killed").arg(request.timeoutSeconds));
            result["timed_out"] = true;
        }
        co_return result;
    } catch (const std::exception& error) {
        // This result carries no exit code or output.
        Json result = toolFailure(exceptionText(error));
        result["command"] = toStd(request.command);
        result["platform"] = toStd(platform);
        co_return result;
    }
}

} // namespace quenda
