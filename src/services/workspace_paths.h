#pragma once

// The path rules of the agent's file tools: every path must lie in the workspace folder or in the
// personal skills folder. Paths are compared after symbolic links are resolved, so that a link
// inside the workspace cannot lead outside it.

#include <QString>

namespace quenda {

class WorkspacePaths {
public:
    // Whether the last segment of a path is resolved when it is a symbolic link. Operations on
    // the link itself (deleting it) keep it; everything that reads or writes through it follows.
    enum class LastLink { follow, keep };

    // The personal skills folder is taken from the environment now.
    explicit WorkspacePaths(const QString& workspace);

    // The normalised absolute form of `path` (relative paths are taken from the workspace).
    // Throws ToolError "Access denied: path outside workspace" for an absolute path and "Access
    // denied: path traversal detected" for a relative one that is not allowed.
    QString safePath(const QString& path, LastLink last = LastLink::follow) const;

    // A normalised absolute path is allowed when it is the workspace or the personal skills folder
    // or lies inside one of them, both as written and with its links resolved.
    bool isAllowedPath(const QString& absolutePath, LastLink last = LastLink::follow) const;

    // The normalised workspace path ("" when none is set).
    QString workspace() const { return _workspace; }
    // Whether `absolutePath` names the workspace folder itself, as written or with the links of
    // the folders above it resolved (a link to the workspace is not the workspace).
    bool isWorkspaceRoot(const QString& absolutePath) const;

    // `path` made absolute (relative paths from the workspace) and normalised, without any check.
    QString absolutePath(const QString& path) const;

    // `absolutePath` relative to the workspace, with the platform's separators.
    QString relativeToWorkspace(const QString& absolutePath) const;

    // ".quenda/skills" in the user's home folder ("HOME", else "USERPROFILE"), normalised; "" when
    // neither is set.
    static QString personalSkillsFolder();

    // Collapses "." and ".." segments and duplicate separators; the platform's separators.
    static QString normalise(const QString& path);

    // The path with every symbolic link resolved, also for paths that do not exist yet (the
    // deepest existing ancestor is resolved, dangling links are followed to their target).
    static QString realPath(const QString& absolutePath, LastLink last = LastLink::follow);

private:
    bool inside(const QString& path, const QString& folder) const;

    QString _workspace;
    QString _realWorkspace;
    QString _skills;
    QString _realSkills;
};

} // namespace quenda
