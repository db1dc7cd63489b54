/*
 * Implements two workspace tools that answer with JSON result objects: listing the direct children
 * of one folder, and finding files by name below a folder. Each resolves the given path through
 * WorkspacePaths::safePath. Expected outcomes, such as a path that is not a folder, come back as
 * toolFailure. Any exception, whether from safePath, the listing, or a ToolError thrown here, is
 * caught and turned into a failure object, so callers always get a result.
 */
#include "services/directory_tools.h"

#include "platform/directory_listing.h"
#include "services/tool_result.h"
#include "services/tool_walk.h"
#include "utils/ecma_regex.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quenda {

Json listDirectory(const WorkspacePaths& paths, const QString& path) {
    try {
        // safePath may throw; the catch at the end turns that into a failure result.
        const QString absolute = paths.safePath(path);
        if (!QFileInfo(absolute).isDir())
            return toolFailure(QStringLiteral("Directory not found: ") + path);
        std::optional<QList<DirectoryEntry>> listed = readDirectoryEntries(absolute);
        // A listing that fails is thrown as a ToolError so that it reaches the same catch.
        if (!listed)
            throw ToolError(QStringLiteral("Cannot list ") + path);
        QList<DirectoryEntry>& children = *listed;
        // Skipped entries are dropped before sorting and counting, so "count" matches the entries
        // returned. Folders are judged by the path-segment rule and files by the file-name rule.
        children.removeIf([](const DirectoryEntry& child) {
            return child.isDirectory ? isSkippedSegment(child.name) : isSkippedFileName(child.name);
        });
        // Folders first; within each kind by name, code unit by code unit.
        std::sort(children.begin(), children.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
            if (a.isDirectory != b.isDirectory)
                return a.isDirectory;
            // QString's < compares UTF-16 code units, so "Zeta" sorts before "alpha".
            return a.name < b.name;
        });
        const QString relativeBase = paths.relativeToWorkspace(absolute);
        // At the workspace root the paths are bare names. Below it each path is the relative
        // folder, the platform's separator and the name, for example "src" + separator +
        // "main.cpp".
        const std::string prefix =
            relativeBase == QLatin1String(".") ? std::string() : toStd(relativeBase + QDir::separator());
        const TimestampFormatter timestamps;
        Json entries = Json::array();
        entries.get_ref<Json::array_t&>().reserve(static_cast<size_t>(children.size()));
        for (const DirectoryEntry& child : children) {
            std::string name = toStd(child.name);
            Json entry = Json::object();
            entry["name"] = name;
            entry["path"] = prefix + name;
            entry["type"] = child.isDirectory ? "directory" : "file";
            entry["size"] = child.size;
            entry["modified"] = timestamps.format(child.modifiedMs);
            entries.push_back(std::move(entry));
        }
        // The size is read before `entries` is moved into the result.
        const auto count = entries.size();
        Json result = toolSuccess();
        result["path"] = toStd(path);
        result["entries"] = std::move(entries);
        result["count"] = count;
        return result;
    } catch (const std::exception& error) {
        return toolFailure(exceptionText(error));
    }
}

Json searchFiles(const WorkspacePaths& paths, const QString& pattern, const std::optional<QString>& directory,
                 const std::atomic_bool* cancel) {
    try {
        // Without a directory the search starts at the workspace root, ".".
        const QString root = paths.safePath(directory.value_or(QStringLiteral(".")));
        if (!QFileInfo(root).isDir())
            return toolFailure(QStringLiteral("Directory not found"));
        // A non-empty message from ecmaOnlySyntaxError rejects the pattern before it is compiled.
        if (const QString ecmaError = ecmaOnlySyntaxError(pattern); !ecmaError.isEmpty())
            throw ToolError(QStringLiteral("Invalid regular expression: ") + ecmaError);
        const QRegularExpression expression = ecmaRegex(pattern, /*caseInsensitive=*/true);
        if (!expression.isValid())
            throw ToolError(QStringLiteral("Invalid regular expression: ") + expression.errorString());
        Json matches = Json::array();
        walkFiles(
            paths, root,
            [&](const WalkedFile& file) {
                const QString name = file.info.fileName();
                // Only the file name is tested, not its relative path, and the match is
                // unanchored, so "test" matches "my_test.cpp".
                if (expression.match(name).hasMatch()) {
                    Json match = Json::object();
                    match["path"] = toStd(file.relativePath);
                    match["name"] = toStd(name);
                    matches.push_back(std::move(match));
                }
                return true;
            },
            cancel);
        Json result = toolSuccess();
        result["pattern"] = toStd(pattern);
        // The count is taken before `matches` is moved into the result.
        const auto count = matches.size();
        result["matches"] = std::move(matches);
        result["count"] = count;
        return result;
    } catch (const std::exception& error) {
        return toolFailure(exceptionText(error));
    }
}

} // namespace quenda
