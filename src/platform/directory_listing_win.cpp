/*
 * Lists a folder with QDirIterator, hidden and system entries included, and fills each entry from
 * QFileInfo; a path that is not a folder gives nothing.
 */
#include "platform/directory_listing.h"

#ifdef Q_OS_WIN

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

namespace quenda {

std::optional<QList<DirectoryEntry>> readDirectoryEntries(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    QList<DirectoryEntry> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        DirectoryEntry entry;
        entry.name = info.fileName();
        entry.isDirectory = info.isDir();
        entry.size = info.size();
        const QDateTime modified = info.lastModified();
        // An invalid modification time is stored as 0 instead of dropping the entry.
        entry.modifiedMs = modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace quenda

#endif
