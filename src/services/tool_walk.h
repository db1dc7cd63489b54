#pragma once

// What the search tools leave out (version-control, dependency and build folders, hidden names,
// binary formats) and the walk over a folder tree that they share.

#include "services/workspace_paths.h"

#include <QFileInfo>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>

namespace quenda {

// ".git", "node_modules", "build" and the other skipped folder names.
bool isSkippedFolderName(QStringView name);
// A name the searches leave out: it begins with "." or is a skipped folder name.
bool isSkippedSegment(QStringView name);
// ".DS_Store", "Thumbs.db", "desktop.ini", ".thumbs" (left out of listings).
bool isSkippedFileName(QStringView name);
// The file's extension, lower-cased, is an image, audio, video, archive, office, executable or
// font format.
bool hasSkippedExtension(QStringView fileName);
// The last dot of the file name and what follows it; "" without a dot.
QString fileExtension(const QString& fileName);
// Some segment of a relative path is skipped ("." segments aside).
bool relativePathSkipped(QStringView relativePath);

struct WalkedFile {
    QString absolutePath;
    QString relativePath; // from the workspace root, platform separators
    QFileInfo info;
};

// Visits every file below `root` depth-first, in name order within each folder. Folders with a
// skipped name are not entered, nor are links to folders (which could lead outside the workspace
// or in circles); files with a skipped name are left out. When the root itself lies in a skipped
// folder (relative to the workspace) nothing is visited. Unreadable folders are passed over.
// `visit` returns false to end the walk; so does `cancel` once it is set.
void walkFiles(const WorkspacePaths& paths, const QString& root,
               const std::function<bool(const WalkedFile&)>& visit, const std::atomic_bool* cancel = nullptr);

} // namespace quenda
