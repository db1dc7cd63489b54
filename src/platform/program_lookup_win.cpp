#include "platform/program_lookup.h"

#ifdef Q_OS_WIN

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quenda {

namespace {

bool isBatch(const QString& file) {
    return file.endsWith(QLatin1String(".cmd"), Qt::CaseInsensitive) ||
           file.endsWith(QLatin1String(".bat"), Qt::CaseInsensitive);
}

QStringList executableExtensions() {
    QString pathExt = qEnvironmentVariable("PATHEXT");
    if (pathExt.isEmpty())
        pathExt = QStringLiteral(".COM;.EXE;.BAT;.CMD");
    return pathExt.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The file itself when it exists, else the first of file + extension that does.
std::optional<QString> findWithExtensions(const QString& file) {
    if (QFileInfo(file).isFile() && !QFileInfo(file).suffix().isEmpty())
        return QDir::toNativeSeparators(file);
    for (const QString& extension : executableExtensions()) {
        const QString candidate = file + extension.toLower();
        if (QFileInfo(candidate).isFile())
            return QDir::toNativeSeparators(candidate);
    }
    return std::nullopt;
}

// One argument quoted for the C runtime's parser (backslashes before quotes doubled).
QString quoteForRuntime(const QString& argument) {
    if (!argument.isEmpty() && !argument.contains(QRegularExpression(QStringLiteral("[\\s\"]"))))
        return argument;
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            quoted += c;
        } else {
            quoted += QString(backslashes, QLatin1Char('\\'));
            quoted += c;
        }
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}

// Characters cmd.exe gives a meaning to are escaped with "^" so that an argument stays data.
QString escapeForCmd(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        if (QStringLiteral("()%!^\"<>&|").contains(c))
            escaped += QLatin1Char('^');
        escaped += c;
    }
    return escaped;
}

} // namespace

std::optional<ProgramLaunch> resolveProgramLaunch(const QString& command, const QStringList& arguments,
                                                  const QString& path, const QString& workingFolder) {
    if (command.isEmpty())
        return std::nullopt;
    std::optional<QString> found;
    if (command.contains(QLatin1Char('/')) || command.contains(QLatin1Char('\\')) ||
        command.contains(QLatin1Char(':'))) {
        found = findWithExtensions(QDir(workingFolder).absoluteFilePath(command));
    } else {
        for (const QString& dir : path.split(pathListSeparator(), Qt::SkipEmptyParts)) {
            found = findWithExtensions(QDir(QDir(workingFolder).absoluteFilePath(dir)).filePath(command));
            if (found)
                break;
        }
    }
    if (!found)
        return std::nullopt;
    if (!isBatch(*found))
        return ProgramLaunch{*found, arguments, {}, false};

    // Batch launchers (npx.cmd, uvx.cmd shims) run inside cmd.exe. Every part is quoted for the
    // runtime and its metacharacters escaped for cmd, so that no argument can become a command.
    QStringList parts{escapeForCmd(quoteForRuntime(*found))};
    for (const QString& argument : arguments)
        parts << escapeForCmd(quoteForRuntime(argument));
    QString comspec = qEnvironmentVariable("ComSpec");
    if (comspec.isEmpty())
        comspec = QStringLiteral("cmd.exe");
    ProgramLaunch launch;
    launch.program = comspec;
    launch.nativeArguments = QStringLiteral("/d /s /c \"") + parts.join(QLatin1Char(' ')) + QLatin1Char('"');
    launch.useNativeArguments = true;
    return launch;
}

} // namespace quenda

#endif
