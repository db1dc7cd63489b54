#include "platform/command_interpreter.h"

#ifndef Q_OS_WIN

#include <QDir>
#include <QFileInfo>

namespace quenda {

namespace {

// The user's shell when it names an executable file, else the POSIX shell.
QString userShell() {
    const QString shell = qEnvironmentVariable("SHELL");
    if (!shell.isEmpty() && QDir::isAbsolutePath(shell)) {
        const QFileInfo info(shell);
        if (info.isFile() && info.isExecutable())
            return shell;
    }
    return QStringLiteral("/bin/sh");
}

} // namespace

CommandLaunch commandInterpreterLaunch(const QString& commandLine) {
    // A login shell reads the user's start-up files, where tools such as version managers put
    // themselves on the PATH.
    return {userShell(), {QStringLiteral("-l"), QStringLiteral("-c"), commandLine}};
}

QString commandPlatformName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::kernelType();
#endif
}

QStringDecoder commandOutputDecoder() {
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
}

std::optional<QProcessEnvironment> commandEnvironment() {
#if defined(Q_OS_MACOS)
    // Applications started from the Finder get a bare PATH; add the usual places of user-installed
    // tools (Homebrew on both kinds of Mac) that are missing from it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList path = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    bool changed = false;
    for (const QString& dir : {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")}) {
        if (!path.contains(dir) && QFileInfo(dir).isDir()) {
            path.append(dir);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return env;
#else
    return std::nullopt;
#endif
}

} // namespace quenda

#endif
