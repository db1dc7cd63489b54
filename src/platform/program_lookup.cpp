/*
 * Builds PATH strings: split on the platform separator, append the missing tool folders in a fixed
 * order, join again.
 */
#include "platform/program_lookup.h"

namespace quenda {

QChar pathListSeparator() {
#ifdef Q_OS_WIN
    return QLatin1Char(';');
#else
    return QLatin1Char(':');
#endif
}

QString augmentedPath(const QString& path) {
    const QChar separator = pathListSeparator();
    QStringList entries = path.split(separator, Qt::SkipEmptyParts);
    for (const char* extra :
         {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
        const QString dir = QString::fromLatin1(extra);
        // Folders already present keep their place: "/usr/bin:/usr/local/bin" becomes
        // "/usr/bin:/usr/local/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/sbin".
        if (!entries.contains(dir))
            entries.append(dir);
    }
    return entries.join(separator);
}

} // namespace quenda
