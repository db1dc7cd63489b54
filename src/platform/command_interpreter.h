#pragma once

// The system command interpreter that runs one command line of the agent's: "cmd" "/c" on
// Windows, the user's login shell ("-l" "-c") on Linux
// and macOS.

#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace quenda {

struct CommandLaunch {
    QString program;
    QStringList arguments;
};

// How to start the interpreter for `commandLine` (passed to it as one argument).
CommandLaunch commandInterpreterLaunch(const QString& commandLine);

// The name of the platform the commands run on: "windows", "linux" or "macos" (another lower-case
// system name elsewhere).
QString commandPlatformName();

// A decoder for the interpreter's output: the active code page on Windows, UTF-8 elsewhere. It
// keeps state between chunks, so a character split across reads is decoded whole.
QStringDecoder commandOutputDecoder();

// The environment for a command, or nothing when it inherits the application's unchanged.
std::optional<QProcessEnvironment> commandEnvironment();

} // namespace quenda
