// Ending a child together with what it started, and the command interpreter of this platform.

#include "platform/command_interpreter.h"
#include "platform/process_tree.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace quenda;

namespace {

// A process counts as gone when signal 0 can no longer reach it or its /proc entry cannot be
// opened. It also counts as gone when its state is Z, since a zombie has exited but keeps its id
// until it is reaped.
bool gone(qint64 pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter sits two characters after the last ')'. Searching from the last one stops a
    // command name containing parentheses from shifting the position.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Starts `script` under /bin/sh as the root of its own tree; the script writes its child's id.
struct Tree {
    QTemporaryDir dir;
    QProcess process;
    ProcessTree tree;

    // ProcessTree::prepare is applied to the QProcess before start, and adopt is called only after
    // waitForStarted, once the process has an id.
    explicit Tree(const QString& script) {
        process.setProgram("/bin/sh");
        process.setArguments({"-c", script});
        process.setWorkingDirectory(dir.path());
        ProcessTree::prepare(process);
        process.start();
        EXPECT_TRUE(process.waitForStarted());
        tree.adopt(process);
    }
    // Waits for the script to create child.pid, then spins 50 ms so the echo has finished writing.
    // An unreadable file gives 0, which the first test rejects.
    qint64 child() {
        EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(dir.path() + "/child.pid"); }));
        test::spin(50);
        QFile file(dir.path() + "/child.pid");
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
};

TEST(ProcessTree, TerminateEndsTheChildAndWhatItStarted) {
    // $! is the id of the background sleep. The shell then waits on it, so terminate has to reach
    // the sleep as well as the shell.
    Tree t("sleep 1000 & echo $! > child.pid; wait");
    const qint64 child = t.child();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(t.tree.alive());
    t.tree.terminate();
    EXPECT_TRUE(t.process.waitForFinished(3000));
    EXPECT_TRUE(test::waitUntil([&] { return gone(child); }, 3000));
    EXPECT_TRUE(test::waitUntil([&] { return !t.tree.alive(); }, 3000));
}

TEST(ProcessTree, KillEndsProcessesThatIgnoreTheRequest) {
    // The empty trap makes the shell ignore TERM, and the sleep it starts inherits that, so it is
    // still alive 300 ms after terminate. Only kill ends it.
    Tree t("trap '' TERM; sleep 1000 & echo $! > child.pid; wait");
    const qint64 child = t.child();
    t.tree.terminate();
    test::spin(300);
    EXPECT_FALSE(gone(child));
    t.tree.kill();
    EXPECT_TRUE(t.process.waitForFinished(3000));
    EXPECT_TRUE(test::waitUntil([&] { return gone(child); }, 3000));
}

TEST(ProcessTree, TheTreeIsApartFromOurOwnGroup) {
    Tree t("echo $$ > child.pid; sleep 1000");
    t.child();
    // The shell's process group must differ from the test runner's own group.
    EXPECT_NE(::getpgid(static_cast<pid_t>(t.process.processId())), ::getpgrp());
    t.tree.kill();
    EXPECT_TRUE(t.process.waitForFinished(3000));
}

TEST(CommandInterpreter, UsesTheUsersShellWhenItIsUsable) {
    {
        test::ScopedEnv shell("SHELL", "/bin/bash");
        const CommandLaunch launch = commandInterpreterLaunch("echo hi");
        EXPECT_EQ(launch.program, "/bin/bash");
        EXPECT_EQ(launch.arguments,
                  (QStringList{"-l", "-c", "echo hi"})); // a login shell, as the tool promises
    }
    QTemporaryDir dir;
    QFile plain(dir.path() + "/not-a-program");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    plain.close();
    // Each of these SHELL values falls back to /bin/sh: null, empty, a bare name with no path, a
    // missing path, a file without execute permission, and a directory.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray(""), QByteArray("bash"), QByteArray("/nonexistent"),
          plain.fileName().toUtf8(), dir.path().toUtf8()}) {
        test::ScopedEnv shell("SHELL", bad);
        EXPECT_EQ(commandInterpreterLaunch("x").program, "/bin/sh") << bad.toStdString();
    }
    EXPECT_EQ(commandPlatformName(), "linux");
}

TEST(CommandInterpreter, OutputDecoderKeepsStateAcrossChunks) {
    QStringDecoder decoder = commandOutputDecoder();
    // The three UTF-8 bytes of 中 are split over two chunks. The decoder keeps the first two until
    // the third arrives, so the joined text has no replacement character.
    QString text = decoder.decode(QByteArray("a\xE4\xB8"));
    text += decoder.decode(QByteArray("\xAD"
                                      "b"));
    EXPECT_EQ(text, QString::fromUtf8("a中b"));
}

} // namespace
