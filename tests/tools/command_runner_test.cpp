// "run_command" with real child processes.

#include "services/command_process.h"
#include "services/command_runner.h"
#include "support/wait.h"
#include "tool_fixture.h"

#include <QElapsedTimer>

#include <csignal>

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using RunCommand = ToolWorkspace;

// A process that is gone: no such process, or a zombie waiting for a parent that never reaps it.
bool processGone(qint64 pid) {
    // Signal 0 sends nothing and only tests whether the pid exists; a failure is taken as the
    // process being gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    // A pid that still exists may be a zombie, whose state letter is the field after the
    // parenthesised command name in /proc/<pid>/stat.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The last ')' is used because the command name may itself contain one; the state letter sits
    // two bytes after it, past a space.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

// Each refused command must produce a message naming the exact pattern it hit; the list covers
// upper case (FORMAT, SHUTDOWN), prefixes such as sudo, a character glued before rm, and
// ideographic spaces as separators.
TEST(CommandSafety, DestructivePatternsAreRefused) {
    const std::pair<const char*, const char*> refused[] = {
        {"rm -rf /", R"(\brm\s+.*-r.*\s+/\s*)"},
        {"sudo rm -r -f /home", R"(\brm\s+.*-r.*\s+/\s*)"},
        {"mkfs.ext4 /dev/sdb1", R"(\bmkfs\b)"},
        {"dd if=/dev/zero of=x", R"(\bdd\s+if=)"},
        {"cat x > /dev/sda", R"(>\s*/dev/sd)"},
        {"FORMAT C:", R"(\bformat\s+[a-zA-Z]:)"},
        {":(){ :|:& };:", R"(:\(\)\s*\{\s*:\|:&\s*\}\s*;:)"},
        {"SHUTDOWN /s", R"(\bshutdown\b)"},
        {"sudo reboot now", R"(\breboot\b)"},
        {"init 0", R"(\binit\s+0\b)"},
        {"halt", R"(\bhalt\b)"},
        {"echo 中rm -rf /", R"(\brm\s+.*-r.*\s+/\s*)"},
        {"rm\u3000-rf\u3000/", R"(\brm\s+.*-r.*\s+/\s*)"},
    };
    for (const auto& [command, pattern] : refused) {
        const std::optional<QString> message = checkCommandSafety(QString::fromUtf8(command));
        ASSERT_TRUE(message) << command;
        EXPECT_EQ(message->toStdString(),
                  std::string("Blocked: command matches dangerous pattern \"") + pattern + "\"");
    }
    // A command padded to exhaust a backtracking engine is still refused, and long harmless ones
    // are judged quickly.
    QString padded = QStringLiteral("rm -rf / ");
    // A matching prefix followed by 3000 repeats of " -r x" makes a command of about 15,000
    // characters.
    for (int i = 0; i < 3000; ++i)
        padded += QStringLiteral(" -r x");
    EXPECT_TRUE(checkCommandSafety(padded));
    EXPECT_TRUE(checkCommandSafety(QStringLiteral("rm\n-r /"))); // \s+ crosses the line break
    EXPECT_FALSE(checkCommandSafety(QStringLiteral("rm x\n-r /"))); // "." does not
    EXPECT_TRUE(checkCommandSafety(QStringLiteral("rm -r x\n/")));
    EXPECT_FALSE(checkCommandSafety(QStringLiteral("rm -r\nx/"))); // no white space before "/"
    // The clock covers three commands of 300,000 characters, each built from a piece that almost
    // matches; all three must pass in under two seconds together.
    QElapsedTimer clock;
    clock.start();
    for (const QString& unit : {QStringLiteral("rm -r x "), QStringLiteral("rm "), QStringLiteral("-r ")}) {
        QString harmless;
        while (harmless.size() < 300000)
            harmless += unit;
        EXPECT_FALSE(checkCommandSafety(harmless)) << unit.toStdString();
    }
    EXPECT_LT(clock.elapsed(), 2000);
    // Lookalikes must pass: words that contain a dangerous one, rm of a relative path, and a
    // longer name ending in init.
    for (const char* command : {"git status", "echo format the text", "rm -rf ./build", "npm run format",
                                "ls -la", "echo halting", "initialize 0"})
        EXPECT_FALSE(checkCommandSafety(command)) << command;
}

// The whole line is refused before any shell starts, so the part after ";" never runs and no
// "started" file appears.
TEST_F(RunCommand, RefusedCommandsNeverStart) {
    const Json result = call("run_command", {{"command", "rm -rf / ; touch started"}});
    EXPECT_EQ(result, Json::parse(R"({"success": false,
        "error": "Blocked: command matches dangerous pattern \"\\brm\\s+.*-r.*\\s+/\\s*\"",
        "command": "rm -rf / ; touch started"})"));
    EXPECT_FALSE(QFileInfo::exists(ws("started")));
}

// "." is the default working directory, and the result has exactly these keys; with nothing
// written to stderr, no stderr key appears.
TEST_F(RunCommand, RunsInTheWorkspaceAndReportsOutput) {
    mkdir("sub");
    Json result = call("run_command", {{"command", "pwd"}});
    EXPECT_EQ(result, Json({{"success", true},
                            {"command", "pwd"},
                            {"exit_code", 0},
                            {"working_directory", "."},
                            {"platform", "linux"},
                            {"stdout", (QFileInfo(workspace).canonicalFilePath() + "\n").toStdString()}}));
    result = call("run_command", {{"command", "pwd; echo oops >&2"}, {"working_directory", "sub"}});
    EXPECT_EQ(result["working_directory"], "sub");
    EXPECT_EQ(result["stdout"], (QFileInfo(ws("sub")).canonicalFilePath() + "\n").toStdString());
    EXPECT_EQ(result["stderr"], "oops\n");
    // An empty working directory is echoed as empty rather than replaced by ".".
    EXPECT_EQ(call("run_command", {{"command", "true"}, {"working_directory", ""}})["working_directory"], "");
}

// Exit code 3 gives success false without an error key, and an empty stderr is again left out.
TEST_F(RunCommand, ANonZeroExitIsAFailedRunWithoutError) {
    const Json result = call("run_command", {{"command", "echo partial; exit 3"}});
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["exit_code"], 3);
    EXPECT_EQ(result["stdout"], "partial\n");
    EXPECT_FALSE(result.contains("error"));
    EXPECT_FALSE(result.contains("stderr"));
    // Ended by a signal: the negated signal number.
    EXPECT_EQ(call("run_command", {{"command", "kill -9 $$"}})["exit_code"], -9);
}

// 200,000 bytes on stdout keep the first 102,400 and report the full count; the keys are then
// checked one by one in order, with the truncation fields right after stdout.
TEST_F(RunCommand, OutputBeyondTheCapIsCountedNotKept) {
    const Json result =
        call("run_command", {{"command", "head -c 200000 /dev/zero | tr '\\0' x; echo done >&2"}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["stdout"].get_ref<const std::string&>(), std::string(102400, 'x'));
    EXPECT_EQ(result["stdout_truncated"], true);
    EXPECT_EQ(result["stdout_total_bytes"], 200000);
    EXPECT_EQ(result["stderr"], "done\n");
    EXPECT_FALSE(result.contains("stderr_truncated"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"success", "command", "exit_code", "working_directory", "platform",
                                        "stdout", "stdout_truncated", "stdout_total_bytes", "stderr"}));
}

TEST_F(RunCommand, MultiByteCharactersSurviveSplitReads) {
    // The three bytes of 中 arrive in two writes, far enough apart to be two reads.
    const Json result =
        call("run_command",
             {{"command", "printf '\\344'; sleep 0.3; printf '\\270\\255 é\\n'; printf '日本' >&2"}});
    EXPECT_EQ(result["stdout"], "中 é\n");
    EXPECT_EQ(result["stderr"], "日本");
    // Counted in characters: 150,000 two-byte characters keep 102,400.
    const Json wide = call("run_command", {{"command", "yes é | head -n 75000"}});
    // Each line is "é" plus a newline: 75,000 lines make 150,000 characters (225,000 bytes), and
    // the reported total is that character count.
    EXPECT_EQ(wide["stdout_total_bytes"], 150000);
    EXPECT_EQ(QString::fromStdString(wide["stdout"]).size(), 102400);
}

// cat sees end of input at once and read fails with status 1; finishing far inside the 10 s
// timeout shows stdin is not left open.
TEST_F(RunCommand, StandardInputIsClosed) {
    QElapsedTimer clock;
    clock.start();
    const Json result =
        call("run_command", {{"command", "cat; read line; echo \"got:$?\""}, {"timeout", 10}});
    EXPECT_EQ(result["stdout"], "got:1\n");
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(RunCommand, ATimeOutKillsTheWholeProcessTree) {
    // The shell starts a child, ignores the polite signal, and waits forever.
    QElapsedTimer clock;
    clock.start();
    const Json result =
        call("run_command", {{"command", "trap '' TERM; sleep 1000 & echo $! > child.pid; echo started; "
                                         "wait; sleep 1000"},
                             {"timeout", 1}});
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(result["success"], false);
    // A timed-out run reports -1 rather than a negated signal number.
    EXPECT_EQ(result["exit_code"], -1);
    EXPECT_EQ(result["timed_out"], true);
    EXPECT_EQ(result["error"], "Command timed out after 1s and was killed");
    EXPECT_EQ(result["stdout"], "started\n");
    // At least the one-second timeout, with up to 4.5 s of slack for ending the shell that ignores
    // TERM together with its child.
    EXPECT_GE(elapsed, 1000);
    EXPECT_LT(elapsed, 1000 + 4500);
    // The pid the shell wrote lets the test check that the child died as well, not just the shell.
    const qint64 child = read("child.pid").trimmed().toLongLong();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(test::waitUntil([&] { return processGone(child); }, 3000))
        << "child " << child << " survived";
}

// The background sleep inherits stdout; the result must come back when the shell exits, not when
// that output closes about 5 s later.
TEST_F(RunCommand, ABackgroundProcessHoldingTheOutputDoesNotHoldTheResult) {
    QElapsedTimer clock;
    clock.start();
    const Json result =
        call("run_command", {{"command", "sleep 5 & echo $! > bg.pid; echo back"}, {"timeout", 30}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["stdout"], "back\n");
    EXPECT_LT(clock.elapsed(), 4000);
    ::kill(static_cast<pid_t>(read("bg.pid").trimmed().toLongLong()), SIGKILL);
}

// ".." leaves the workspace and fails with the exception text plus command and platform; a missing
// folder fails with a shorter result that has neither.
TEST_F(RunCommand, WorkingDirectoryRules) {
    EXPECT_EQ(call("run_command", {{"command", "pwd"}, {"working_directory", ".."}}),
              Json::parse(R"({"success": false, "error": "Exception: Access denied: path traversal detected",
                              "command": "pwd", "platform": "linux"})"));
    EXPECT_EQ(call("run_command", {{"command", "pwd"}, {"working_directory", "not/here"}}),
              Json::parse(R"({"success": false, "error": "Working directory does not exist: not/here"})"));
}

// With SHELL pointing at nothing, the command still runs and prints its output.
TEST_F(RunCommand, AnUnusableShellFallsBackToTheSystemShell) {
    test::ScopedEnv shell("SHELL", "/nonexistent/shell");
    EXPECT_EQ(call("run_command", {{"command", "echo ok"}})["stdout"], "ok\n");
}

TEST_F(RunCommand, RunsTheUsersLoginShell) {
    // Tools set up in the login shell's start-up files are found.
    write(home() + "/.profile", "export QUENDA_FROM_PROFILE=set-up\n");
    write(home() + "/.bash_profile", "export QUENDA_FROM_PROFILE=set-up\n");
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
        test::ScopedEnv env("SHELL", shell);
        EXPECT_EQ(call("run_command", {{"command", "echo $QUENDA_FROM_PROFILE"}})["stdout"], "set-up\n")
            << shell;
    }
}

// Destroying a running CommandProcess must end its whole tree; the background sleep is the
// witness.
TEST_F(RunCommand, AProcessDroppedWhileRunningTakesItsTreeWithIt) {
    auto process = std::make_unique<CommandProcess>(
        commandInterpreterLaunch("sleep 1000 & echo $! > child.pid; wait"), workspace, std::nullopt);
    ASSERT_TRUE(QCoro::waitFor(process->start()));
    // Waits until the shell has started its child before dropping the process.
    ASSERT_TRUE(test::waitUntil([&] { return read("child.pid").trimmed().toLongLong() > 0; }));
    const qint64 child = read("child.pid").trimmed().toLongLong();
    process.reset(); // returns at once; the killed shell is reaped later
    EXPECT_TRUE(test::waitUntil([&] { return processGone(child); }, 3000))
        << "child " << child << " survived";
}

} // namespace

namespace {

using ToolCancelling = ToolWorkspace;

// One shared cancellation token governs every call: before cancel the tools run normally, and
// after it the searches return nothing and commands refuse to start.
TEST_F(ToolCancelling, ACancelledTurnStopsSearchesAndEndsItsCommand) {
    write("a/match.txt", "needle\n");
    write("b/match.txt", "needle\n");
    auto cancel = std::make_shared<ToolCancellation>();
    const auto run = [&](const QString& name, const Json& arguments) {
        return Json::parse(QCoro::waitFor(service->executeTool(name, arguments, cancel)).toStdString());
    };
    // Before: the tools work as usual.
    EXPECT_EQ(run("search_files", {{"pattern", "match"}})["count"], 2);

    // A running command ends, with what it started, as soon as the turn is cancelled.
    auto task = service->executeTool(
        "run_command", {{"command", "sleep 1000 & echo $! > child.pid; wait; echo finished"}, {"timeout", 600}},
        cancel);
    ASSERT_TRUE(test::waitUntil([&] { return read("child.pid").trimmed().toLongLong() > 0; }));
    const qint64 child = read("child.pid").trimmed().toLongLong();
    QElapsedTimer clock;
    clock.start();
    cancel->cancel();
    const Json stopped = Json::parse(QCoro::waitFor(task).toStdString());
    // Well inside the 600 s timeout, so the cancellation ended the command, which is also why
    // timed_out is absent.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(stopped["success"], false);
    EXPECT_EQ(stopped["stopped"], true);
    EXPECT_EQ(stopped["error"], "Command was stopped and its processes were ended");
    EXPECT_FALSE(stopped.contains("timed_out"));
    EXPECT_TRUE(test::waitUntil([&] { return processGone(child); }, 3000)) << "child " << child << " survived";

    // After: walks stop at once and no new command starts.
    EXPECT_EQ(run("search_files", {{"pattern", "match"}})["count"], 0);
    EXPECT_EQ(run("grep_search", {{"query", "needle"}})["files_searched"], 0);
    EXPECT_EQ(run("run_command", {{"command", "touch started"}})["error"],
              "Exception: Command was not run: the task was stopped");
    EXPECT_FALSE(QFileInfo::exists(ws("started")));
}

} // namespace
