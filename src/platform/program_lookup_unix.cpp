/*
 * Resolves a command to an executable file: a name containing a slash is resolved against the
 * working folder, a bare name is tried in each PATH entry in order, and the first regular
 * executable file wins.
 */
#include "platform/program_lookup.h"

#ifndef Q_OS_WIN

#include <QDir>
#include <QFileInfo>

namespace quenda {

namespace {

bool isRunnable(const QString& file) {
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable();
}

} // namespace

std::optional<ProgramLaunch> resolveProgramLaunch(const QString& command, const QStringList& arguments,
                                                  const QString& path, const QString& workingFolder) {
    if (command.isEmpty())
        return std::nullopt;
    if (command.contains(QLatin1Char('/'))) {
        const QString file = QDir(workingFolder).absoluteFilePath(command);
        if (!isRunnable(file))
            return std::nullopt;
        return ProgramLaunch{file, arguments, {}, false};
    }
    for (const QString& dir : path.split(pathListSeparator(), Qt::SkipEmptyParts)) {
        // A relative PATH entry such as "bin" is taken relative to workingFolder, not the
        // process's current folder.
        const QString file = QDir(QDir(workingFolder).absoluteFilePath(dir)).filePath(command);
        if (isRunnable(file))
            return ProgramLaunch{file, arguments, {}, false};
    }
    return std::nullopt;
}

} // namespace quenda

#endif
