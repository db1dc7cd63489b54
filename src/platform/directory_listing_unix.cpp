/*
 * Lists a folder with readdir and describes each child with one fstatat call made relative to the
 * open folder's descriptor, so no full path is built per entry.
 */
#include "platform/directory_listing.h"

#ifndef Q_OS_WIN

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quenda {

namespace {

qint64 modifiedMs(const struct stat& info) {
#if defined(Q_OS_MACOS)
    // Seconds become milliseconds and nanoseconds are truncated: 5 s plus 1,999,999 ns gives 5001.
    return qint64(info.st_mtimespec.tv_sec) * 1000 + info.st_mtimespec.tv_nsec / 1000000;
#else
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
#endif
}

} // namespace

std::optional<QList<DirectoryEntry>> readDirectoryEntries(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    const int fd = ::dirfd(dir);
    QList<DirectoryEntry> entries;
    while (const struct dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        // Matches exactly "." and "..", so other names that start with a dot are kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat info;
        // Links are followed first; a dangling link fails that call and is described as itself; an
        // entry that fails both is dropped.
        if (::fstatat(fd, name, &info, 0) != 0 && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone since it was listed
        DirectoryEntry entry;
        entry.name = QFile::decodeName(name);
        entry.isDirectory = S_ISDIR(info.st_mode);
        entry.size = info.st_size;
        entry.modifiedMs = modifiedMs(info);
        entries.append(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

} // namespace quenda

#endif
