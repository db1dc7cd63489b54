#pragma once

// Listing one folder and finding files by name. Neither throws; both answer with their result
// object.

#include "services/workspace_paths.h"
#include "utils/json_text.h"

#include <QString>

#include <atomic>
#include <optional>

namespace quenda {

// The direct children of a folder, folders first, each kind in name order.
Json listDirectory(const WorkspacePaths& paths, const QString& path);

// Files below `directory` (the workspace root when absent) whose name the pattern (a
// case-insensitive regular expression) matches anywhere.
Json searchFiles(const WorkspacePaths& paths, const QString& pattern, const std::optional<QString>& directory,
                 const std::atomic_bool* cancel = nullptr);

} // namespace quenda
