/*
 * Decides whether a tool may touch a path. safePath joins relative paths onto the workspace, and
 * isAllowedPath requires the result to lie in the workspace or the skills folder both as written
 * and after realPath resolves its links. Internally paths use forward slashes and are cleaned;
 * they are returned with native separators. The constructor resolves both folders once, so later
 * checks compare against that snapshot. Comparisons ignore case only on Windows.
 */
#include "services/workspace_paths.h"

#include "services/tool_result.h"

#include <QDir>
#include <QFileInfo>

namespace quenda {

namespace {

// The most dangling links realPath follows; beyond this count the path is taken to be a loop.
constexpr int kMaxLinkHops = 40;

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// Internal form: forward slashes, cleaned.
QString clean(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// Returns "" for a bare name and "/" for a top-level path. On Windows "C:/x" gives "C:/", and
// "C:/" gives itself; callers detect the root through parent == path.
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
#ifdef Q_OS_WIN
    if (slash == 2 && path.at(1) == QLatin1Char(':'))
        return path.left(3); // "C:/"
#endif
    return path.left(slash);
}

QString join(const QString& folder, const QString& rest) {
    if (rest.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + rest : folder + QLatin1Char('/') + rest;
}

bool isLink(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

} // namespace

WorkspacePaths::WorkspacePaths(const QString& workspace) {
    // With a blank workspace both workspace fields stay empty, and inside() never matches an empty
    // folder, so only the skills folder can allow a path.
    if (!workspace.trimmed().isEmpty()) {
        _workspace = clean(QFileInfo(workspace).absoluteFilePath());
        _realWorkspace = realPath(_workspace);
    }
    _skills = clean(personalSkillsFolder());
    if (!_skills.isEmpty())
        _realSkills = realPath(_skills);
}

QString WorkspacePaths::personalSkillsFolder() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (home.isEmpty())
        return {};
    return normalise(home + QStringLiteral("/.quenda/skills"));
}

QString WorkspacePaths::normalise(const QString& path) {
    return QDir::toNativeSeparators(clean(path));
}

// With keep, only the parent is resolved and the last name is appended unchanged, so a link is
// judged by where it sits, not by where it points.
QString WorkspacePaths::realPath(const QString& absolutePath, LastLink last) {
    QString path = clean(absolutePath);
    if (last == LastLink::keep) {
        const QString parent = parentOf(path);
        if (parent.isEmpty() || parent == path)
            return path;
        return join(realPath(parent, LastLink::follow),
                    path.mid(parent.size() + (parent.endsWith('/') ? 0 : 1)));
    }
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // Climb to the deepest ancestor that exists or is a (dangling) link.
        QString existing = path;
        QString rest;
        // For example, if only "/ws" of "/ws/new/file.txt" exists, the loop climbs to "/ws" with
        // rest "new/file.txt"; "/ws" is then canonicalised and the rest rejoined.
        while (!QFileInfo::exists(existing) && !isLink(existing)) {
            const QString parent = parentOf(existing);
            if (parent.isEmpty() || parent == existing)
                return path; // nothing of it exists, not even its root
            const QString name = existing.mid(parent.size() + (parent.endsWith('/') ? 0 : 1));
            rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
            existing = parent;
        }
        if (QFileInfo::exists(existing)) {
            const QString canonical = QFileInfo(existing).canonicalFilePath();
            // If canonicalFilePath comes back empty, the ancestor is used as found.
            return clean(join(canonical.isEmpty() ? existing : canonical, rest));
        }
        // A link whose target does not exist: go on from its target.
        const QString target = QFileInfo(existing).symLinkTarget();
        if (target.isEmpty())
            return clean(join(existing, rest));
        // The next hop starts over from the link's target with the unresolved rest appended, which
        // follows chains of dangling links.
        path = clean(join(target, rest));
    }
    // A loop of links: the path can never be opened; resolve it to itself, so that it is judged
    // as written.
    return path;
}

// Matches whole segments only: "/ws" contains "/ws" and "/ws/a" but not "/wsx".
bool WorkspacePaths::inside(const QString& path, const QString& folder) const {
    if (folder.isEmpty())
        return false;
    if (path.compare(folder, kPathCase) == 0)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix, kPathCase);
}

bool WorkspacePaths::isAllowedPath(const QString& absolutePath, LastLink last) const {
    const QString path = clean(absolutePath);
    // A folder reached through a link may be named either way: as the link (as configured) or in
    // its real form (as `pwd` prints it).
    const bool written = inside(path, _workspace) || inside(path, _realWorkspace) || inside(path, _skills) ||
                         inside(path, _realSkills);
    if (!written)
        return false;
    // The resolved path must lie in a real folder. A link inside the workspace that points
    // elsewhere passes the check above but fails this one.
    const QString real = realPath(path, last);
    return inside(real, _realWorkspace) || inside(real, _realSkills);
}

bool WorkspacePaths::isWorkspaceRoot(const QString& absolutePath) const {
    if (_workspace.isEmpty())
        return false;
    const QString path = clean(absolutePath);
    // The path matches as written, or after resolving the links above its last segment. A link
    // elsewhere that points at the workspace therefore does not count as the root.
    return path.compare(_workspace, kPathCase) == 0 ||
           realPath(path, LastLink::keep).compare(_realWorkspace, kPathCase) == 0;
}

QString WorkspacePaths::absolutePath(const QString& path) const {
    const QString normalised = clean(path);
    // An absolute path is only cleaned. With no workspace set, a relative path stays relative.
    if (QDir::isAbsolutePath(normalised) || _workspace.isEmpty())
        return QDir::toNativeSeparators(normalised);
    return QDir::toNativeSeparators(clean(_workspace + QLatin1Char('/') + normalised));
}

QString WorkspacePaths::safePath(const QString& path, LastLink last) const {
    const QString normalised = clean(path);
    // Absolute and relative paths are refused with different messages. A relative "../x" cleans to
    // a path beside the workspace and is refused as traversal.
    if (QDir::isAbsolutePath(normalised)) {
        if (isAllowedPath(normalised, last))
            return QDir::toNativeSeparators(normalised);
        throw ToolError(QStringLiteral("Access denied: path outside workspace"));
    }
    if (_workspace.isEmpty())
        throw ToolError(QStringLiteral("No workspace folder is set"));
    const QString joined = clean(_workspace + QLatin1Char('/') + normalised);
    if (isAllowedPath(joined, last))
        return QDir::toNativeSeparators(joined);
    throw ToolError(QStringLiteral("Access denied: path traversal detected"));
}

QString WorkspacePaths::relativeToWorkspace(const QString& absolutePath) const {
    const QString path = clean(absolutePath);
    // The path is measured from the real workspace only when it lies under that folder and not
    // under the workspace as written. A path given in its resolved form therefore does not come
    // back full of ".." segments.
    const QString& base =
        !inside(path, _workspace) && inside(path, _realWorkspace) ? _realWorkspace : _workspace;
    return QDir::toNativeSeparators(QDir(base).relativeFilePath(path));
}

} // namespace quenda
