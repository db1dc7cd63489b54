#pragma once

// The file tools that act on one path: read, write, edit, create, delete, make a folder and
// describe. Each resolves the path with the workspace rules, never throws, and answers with its
// result object; paths are echoed as the model gave them.

#include "services/workspace_paths.h"
#include "utils/json_text.h"

#include <QString>

namespace quenda {

// The most of a file that "read_file" returns; larger files are cut there, and the result says so.
inline constexpr qint64 kReadFileLimit = 10 * 1024 * 1024;

Json readFile(const WorkspacePaths& paths, const QString& path, qint64 limit = kReadFileLimit);
Json writeFile(const WorkspacePaths& paths, const QString& path, const QString& content);
// Files larger than `limit` (the same as "read_file"'s) are refused whole.
Json editFile(const WorkspacePaths& paths, const QString& path, const QString& oldText,
              const QString& newText, qint64 limit = kReadFileLimit);
Json createFile(const WorkspacePaths& paths, const QString& path, const QString& content);
Json deleteFile(const WorkspacePaths& paths, const QString& path);
Json createDirectory(const WorkspacePaths& paths, const QString& path);
Json getFileInfo(const WorkspacePaths& paths, const QString& path);

} // namespace quenda
