#pragma once

// The direct children of one folder with what a listing shows of each, read with one status call
// per entry (links followed; a link whose target is gone is described as itself).

#include <QList>
#include <QString>

#include <optional>

namespace quenda {

struct DirectoryEntry {
    QString name;
    bool isDirectory = false;
    qint64 size = 0;
    qint64 modifiedMs = 0; // milliseconds since the epoch
};

// Nothing when the folder cannot be read.
std::optional<QList<DirectoryEntry>> readDirectoryEntries(const QString& folder);

} // namespace quenda
