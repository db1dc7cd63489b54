#pragma once

// Finding and starting a program by name the way a user's shell would, for child processes that
// the application starts directly (not through a command interpreter).

#include <QString>
#include <QStringList>

#include <optional>

namespace quenda {

// The platform's separator of PATH entries: ":" on Linux and macOS, ";" on Windows.
QChar pathListSeparator();

// `path` split into entries (empty entries dropped) with each of the usual folders of
// user-installed tools ("/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin",
// "/usr/local/sbin") appended when missing, joined again.
QString augmentedPath(const QString& path);

// How to start a program found on a search path.
struct ProgramLaunch {
    QString program;       // the full path of what is started
    QStringList arguments; // passed as separate arguments
    // Windows only: the complete argument text, used instead of `arguments` (batch launchers are
    // started through "cmd.exe /d /s /c" with their command line quoted for it).
    QString nativeArguments;
    bool useNativeArguments = false;
};

// Looks `command` up: a command that contains a folder separator is taken as it stands (relative
// to `workingFolder`); a bare name is searched in each entry of `path` (on Windows also with the
// extensions of PATHEXT, so "npx" finds "npx.cmd"). Nothing when no executable file is found.
std::optional<ProgramLaunch> resolveProgramLaunch(const QString& command, const QStringList& arguments,
                                                  const QString& path, const QString& workingFolder);

} // namespace quenda
