/*
 * Opens each path read-only and non-blocking, advises the whole file with POSIX_FADV_WILLNEED
 * (length 0 means to the end), then closes it; paths that cannot be opened are skipped.
 */
#include "platform/file_prefetch.h"

#ifndef Q_OS_WIN

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace quenda {

void prefetchFiles(const QStringList& paths) {
#if defined(POSIX_FADV_WILLNEED)
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
        ::close(fd);
    }
#else
    Q_UNUSED(paths);
#endif
}

} // namespace quenda

#endif
