#include "services/directory_tools.h"

#include "services/tool_result.h"
#include "services/tool_walk.h"
#include "utils/ecma_regex.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quenda {

Json listDirectory(const WorkspacePaths& paths, const QString& path) {
    try {
        const QString absolute = paths.safePath(path);
        const QFileInfo folder(absolute);
        if (!folder.isDir())
            return toolFailure(QStringLiteral("Directory not found: ") + path);
        QFileInfoList children = QDir(absolute).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot);
        children.removeIf([](const QFileInfo& child) {
            const QString name = child.fileName();
            return child.isDir() ? isSkippedSegment(name) : isSkippedFileName(name);
        });
        // Folders first; within each kind by name, code unit by code unit.
        std::sort(children.begin(), children.end(), [](const QFileInfo& a, const QFileInfo& b) {
            const bool aDir = a.isDir(), bDir = b.isDir();
            if (aDir != bDir)
                return aDir;
            return a.fileName() < b.fileName();
        });
        const QString relativeBase = paths.relativeToWorkspace(absolute);
        const QString prefix =
            relativeBase == QLatin1String(".") ? QString() : relativeBase + QDir::separator();
        Json entries = Json::array();
        for (const QFileInfo& child : children) {
            Json entry = Json::object();
            entry["name"] = toStd(child.fileName());
            entry["path"] = toStd(prefix + child.fileName());
            entry["type"] = child.isDir() ? "directory" : "file";
            entry["size"] = child.exists() ? child.size() : 0;
            entry["modified"] = toStd(toolTimestamp(child.lastModified()));
            entries.push_back(std::move(entry));
        }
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
        const QString root = paths.safePath(directory.value_or(QStringLiteral(".")));
        if (!QFileInfo(root).isDir())
            return toolFailure(QStringLiteral("Directory not found"));
        const QRegularExpression expression = ecmaRegex(pattern, /*caseInsensitive=*/true);
        if (!expression.isValid())
            throw ToolError(QStringLiteral("Invalid regular expression: ") + expression.errorString());
        Json matches = Json::array();
        walkFiles(
            paths, root,
            [&](const WalkedFile& file) {
                const QString name = file.info.fileName();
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
        const auto count = matches.size();
        result["matches"] = std::move(matches);
        result["count"] = count;
        return result;
    } catch (const std::exception& error) {
        return toolFailure(exceptionText(error));
    }
}

} // namespace quenda
