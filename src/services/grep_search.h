#pragma once

// "grep_search": lines of the files below a folder that a regular expression matches, with the
// lines around each, up to a number of results.

#include "services/workspace_paths.h"
#include "utils/json_text.h"

#include <QString>

#include <atomic>
#include <optional>

namespace quenda {

// The most of one file that is searched; the rest of a larger file is left out and the result
// names the file under "partially_searched".
inline constexpr qint64 kGrepFileLimit = 64 * 1024 * 1024;

struct GrepRequest {
    QString query;
    std::optional<QString> directory;
    std::optional<QString> includePattern;
    bool caseSensitive = false;
    int maxResults = 30;
    int contextLines = 2;
    qint64 fileLimit = kGrepFileLimit;
};

Json grepSearch(const WorkspacePaths& paths, const GrepRequest& request,
                const std::atomic_bool* cancel = nullptr);

} // namespace quenda
