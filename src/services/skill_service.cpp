/*
 * Finds the skills kept in the personal skills folder and in a workspace's ".quenda/skills"
 * folder, installs new ones and deletes them, and builds the catalog text listing them. scanSkills
 * reads the personal folder first and then the project folder, passing one name index to both so
 * that a project skill takes the place of a personal skill with the same name. A folder that has a
 * manual but cannot be loaded goes into the broken list, with the reason. installSkillFromDir
 * copies the source folder under a hidden staging name inside the target folder, then renames it
 * into place. When replacing, the old folder is first moved to a hidden backup, which is restored
 * if the swap fails. Scanning skips hidden names, so these staging and backup folders never appear
 * as skills.
 */
#include "services/skill_service.h"

#include "services/workspace_paths.h"
#include "utils/atomic_file.h"
#include "utils/skill_manifest_parser.h"
#include "utils/text_util.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

namespace quenda {

namespace {

const QString kManual = QStringLiteral("SKILL.md");

// Folders of our own making (an install in progress, a replaced skill not yet deleted) and other
// hidden folders are not skills.
bool isHiddenName(const QString& name) {
    // A dot prefix covers both the ".quenda-installing-" and ".quenda-replaced-" folders made
    // during install.
    return name.startsWith(QLatin1Char('.'));
}

QString uniqueSuffix() {
    // Millisecond time, then a random number below 2^30 written in base 36. For example,
    // "1700000000000-k3f9a".
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
           QString::number(QRandomGenerator::global()->bounded(1u << 30), 36);
}

bool exists(const QString& path) {
    const QFileInfo info(path);
    // A dangling symbolic link counts as existing, so a name taken only by a broken link is still
    // treated as taken.
    return info.exists() || info.isSymLink();
}

// A name that names one folder directly inside another on every platform.
bool isUsableFolderName(const QString& name) {
    // Beyond isPlainFileName, the name must have no leading or trailing whitespace, no trailing
    // dot, none of <>"|?* and no DEL.
    if (!isPlainFileName(name) || name != name.trimmed() || name.endsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name)
        if (QStringLiteral("<>\"|?*").contains(c) || c.unicode() == 0x7F)
            return false;
    return true;
}

bool isInside(const QString& path, const QString& folder) {
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // True when `path` is `folder` itself or lies below it. The slash test keeps "/a/bc" from
    // counting as inside "/a/b", and handles a folder of "/".
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

// Subfolders are visited in case-insensitive name order. Within one folder, the first one to claim
// a name wins, and later ones go to `broken`. Across folders, `index` maps each name to its
// position in `skills`. A later folder's skill therefore replaces the earlier entry at the same
// position, and the list keeps its order.
void scanFolder(const QString& folder, SkillLevel level, QList<SkillMeta>& skills,
                QHash<QString, qsizetype>& index, QList<BrokenSkill>& broken) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QHash<QString, QString> seenHere; // name → path, within this folder
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (isHiddenName(entry.fileName()))
            continue;
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        const QString manual = path + QLatin1Char('/') + kManual;
        if (!exists(manual))
            continue; // not a skill folder
        const SkillManifestParser::Inspection inspection =
            SkillManifestParser::instance().inspectFile(manual);
        if (!inspection.manifest) {
            broken.append({entry.fileName(), path, level, inspection.reason});
            continue;
        }
        // The name and description are trimmed before use, so a whitespace-only name counts as
        // missing.
        SkillMeta meta{trimUnicode(inspection.manifest->name), trimUnicode(inspection.manifest->description),
                       path, level};
        if (meta.name.isEmpty()) {
            broken.append({entry.fileName(), path, level, QStringLiteral("SKILL.md 中未声明 name")});
            continue;
        }
        if (seenHere.contains(meta.name)) {
            broken.append(
                {entry.fileName(), path, level,
                 QStringLiteral("与 %1 中的技能同名（%2）").arg(seenHere.value(meta.name), meta.name)});
            continue;
        }
        seenHere.insert(meta.name, path);
        auto it = index.find(meta.name);
        if (it != index.end()) {
            skills[*it] = std::move(meta);
        } else {
            index.insert(meta.name, skills.size());
            skills.append(std::move(meta));
        }
    }
}

} // namespace

SkillService& SkillService::instance() {
    static SkillService service;
    return service;
}

QString SkillService::personalSkillsDir() {
    return QDir::fromNativeSeparators(WorkspacePaths::personalSkillsFolder());
}

QString SkillService::projectSkillsDir(const QString& workspace) {
    // A blank workspace has no project folder. Callers get "" and scanFolder ignores it.
    if (workspace.trimmed().isEmpty())
        return {};
    return QDir::cleanPath(QDir::fromNativeSeparators(workspace) + QStringLiteral("/.quenda/skills"));
}

SkillScan SkillService::scanSkills(const QString& workspacePath) const {
    SkillScan scan;
    QHash<QString, qsizetype> index;
    // Personal first, then project, so that project skills override personal ones with the same
    // name.
    scanFolder(personalSkillsDir(), SkillLevel::personal, scan.skills, index, scan.broken);
    if (!workspacePath.isEmpty())
        scanFolder(projectSkillsDir(workspacePath), SkillLevel::project, scan.skills, index, scan.broken);
    return scan;
}

QList<SkillMeta> SkillService::loadSkills(const QString& workspacePath) const {
    return scanSkills(workspacePath).skills;
}

// Throws when the chosen scope has no folder: a global scope with an empty personal folder, or a
// project scope with no workspace.
QString SkillService::resolveTargetSkillsDir(SkillInstallScope scope, const QString& workspacePath) const {
    const QString folder =
        scope == SkillInstallScope::global ? personalSkillsDir() : projectSkillsDir(workspacePath);
    if (folder.isEmpty())
        throw SkillError(scope == SkillInstallScope::global
                             ? QStringLiteral("导入失败：找不到用户主目录。")
                             : QStringLiteral("导入失败：尚未选择工作区，无法安装到项目。"));
    return folder;
}

// Copies recursively, including hidden and system entries. Any symbolic link, junction or special
// file throws, which can leave a partial copy for the caller to remove. QFile::copy does not
// overwrite, so `target` is expected to be new.
void SkillService::copyDirectoryNoSymlink(const QString& target, const QString& source) const {
    if (!QDir().mkpath(target))
        throw SkillError(QStringLiteral("无法创建目录：") + target);
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink() || entry.isJunction())
            throw SkillError(QStringLiteral("不支持包含 symlink 的技能目录"));
        if (entry.isDir()) {
            copyDirectoryNoSymlink(to, entry.filePath());
        } else if (entry.isFile()) {
            QFile in(entry.filePath());
            if (!in.copy(to))
                throw SkillError(QStringLiteral("复制失败：") + entry.filePath() + QStringLiteral("：") +
                                 in.errorString());
        } else {
            throw SkillError(QStringLiteral("不支持包含特殊文件的技能目录：") + entry.fileName());
        }
    }
}

SkillInstallResult SkillService::installSkillFromDir(SkillConflictStrategy strategy, SkillInstallScope scope,
                                                     const QString& name, const QString& source,
                                                     const QString& workspacePath) const {
    const QString target = resolveTargetSkillsDir(scope, workspacePath);
    // Both checks and the mkpath run before any conflict handling, so an unusable request changes
    // nothing.
    if (!isUsableFolderName(name))
        throw SkillError(QStringLiteral("导入失败：技能名称不能用作文件夹名：") + name);
    // Refuses a source that contains the skills folder, because the copy would then run into its
    // own output.
    if (isInside(target, source))
        throw SkillError(QStringLiteral("导入失败：所选文件夹包含技能安装目录本身。"));
    if (!QDir().mkpath(target))
        throw SkillError(QStringLiteral("导入失败：无法创建技能目录：") + target);

    SkillInstallResult result;
    result.name = name;
    if (exists(target + QLatin1Char('/') + name)) {
        switch (strategy) {
        case SkillConflictStrategy::cancel:
            throw SkillError(QStringLiteral("已取消"));
        case SkillConflictStrategy::rename:
            // Tries "name (2)", "name (3)" and so on, and takes the first one not yet present.
            for (int n = 2;; ++n) {
                const QString candidate = name + QStringLiteral(" (%1)").arg(n);
                if (!exists(target + QLatin1Char('/') + candidate)) {
                    result.name = candidate;
                    break;
                }
            }
            break;
        case SkillConflictStrategy::overwrite:
            result.replaced = true;
            break;
        }
    }
    const QString destination = target + QLatin1Char('/') + result.name;
    // A second check that the final name, including any " (n)" suffix, is one folder directly
    // inside the target.
    if (QDir::cleanPath(QFileInfo(destination).path()) != QDir::cleanPath(target))
        throw SkillError(QStringLiteral("导入失败：技能名称不能用作文件夹名：") + name);

    // The new folder is made complete under a hidden name beside the destination.
    const QString staging = target + QStringLiteral("/.quenda-installing-") + uniqueSuffix();
    // Any failure while staging removes the staging folder. A non-SkillError exception is
    // rewrapped as a SkillError, so callers only ever see SkillError.
    try {
        copyDirectoryNoSymlink(staging, source);
        if (result.name != name) {
            // The renamed copy declares its new name, so that folder, list entry and switch agree.
            const QString manual = staging + QLatin1Char('/') + kManual;
            // The renamed manual is replaced atomically. Without this, the copy would keep
            // declaring the original name, which would then clash with the existing skill when
            // scanning.
            const QString text = SkillManifestParser::_readFileUtf8(manual);
            writeFileAtomically(manual, SkillManifestParser::instance().withName(text, result.name).toUtf8());
        }
    } catch (const SkillError&) {
        tryDeleteDir(staging);
        throw;
    } catch (const std::exception& error) {
        tryDeleteDir(staging);
        throw SkillError(QStringLiteral("导入失败：") + QString::fromUtf8(error.what()));
    }

    QDir dir;
    // The swap takes two renames. If the second one fails, the backup is renamed back, so the
    // original skill stays installed.
    if (result.replaced) {
        const QString backup = target + QStringLiteral("/.quenda-replaced-") + uniqueSuffix();
        if (!dir.rename(destination, backup)) {
            tryDeleteDir(staging);
            throw SkillError(QStringLiteral("导入失败：无法替换已有技能（文件夹可能正被使用）：") +
                             destination);
        }
        if (!dir.rename(staging, destination)) {
            dir.rename(backup, destination);
            tryDeleteDir(staging);
            throw SkillError(QStringLiteral("导入失败：无法替换已有技能：") + destination);
        }
        // The backup is removed only after the new folder is in place. Even if that removal fails,
        // the backup keeps its hidden name and is never listed.
        tryDeleteDir(backup);
    } else if (!dir.rename(staging, destination)) {
        tryDeleteDir(staging);
        throw SkillError(QStringLiteral("导入失败：无法安装到 ") + destination);
    }
    result.path = destination;
    qDebug().noquote() << "[SkillImport] installed" << result.name << "into" << target
                       << (result.replaced ? "(replaced)" : "");
    return result;
}

// Returns `folder` itself when its manifest parses. Otherwise it returns the one subfolder whose
// manifest parses; hidden subfolders are considered and symbolic links are not. It throws when
// none or more than one subfolder qualifies.
QString SkillService::_resolveUnzippedSkillRoot(const QString& folder) const {
    const SkillManifestParser& parser = SkillManifestParser::instance();
    if (parser.parseFromSkillDir(folder))
        return folder;
    const QFileInfoList subfolders = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    if (subfolders.size() == 1 && parser.parseFromSkillDir(subfolders[0].filePath()))
        return subfolders[0].filePath();
    QStringList roots;
    for (const QFileInfo& sub : subfolders)
        if (parser.parseFromSkillDir(sub.filePath()))
            roots.append(sub.filePath());
    if (roots.size() == 1)
        return roots[0];
    if (roots.size() > 1)
        throw SkillError(QStringLiteral("导入失败：压缩包中检测到多个 Skill 目录，请确保仅包含一个 Skill。"));
    throw SkillError(QStringLiteral("导入失败：压缩包解压后未找到包含 SKILL.md 的 Skill 目录。"));
}

void SkillService::tryDeleteDir(const QString& folder) {
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    // A link or junction is removed as a link, so the folder it points to is never emptied.
    if (info.isSymLink() || info.isJunction()) {
        QFile::remove(folder);
        return;
    }
    if (info.isDir())
        QDir(folder).removeRecursively();
}

// A path that is missing or empty is not an error. A path that is still present after the removal
// attempt throws.
void SkillService::deleteSkillDir(const QString& path) const {
    if (path.isEmpty() || !exists(path))
        return;
    tryDeleteDir(path);
    if (exists(path))
        throw SkillError(QStringLiteral("无法删除 ") + path);
}

// An empty list gives "", so no section is added. Each skill gives a bullet with its name and
// description, followed by the path of its SKILL.md.
QString SkillService::buildSkillCatalog(const QList<SkillMeta>& skills) {
    if (skills.isEmpty())
        return {};
    QString text = QStringLiteral("## Available Skills\n"
                                  "When a user request matches one of these skills, use `read_file` to load "
                                  "the full SKILL.md for detailed "
                                  "instructions.\n"
                                  "\n"
                                  "IMPORTANT RULES for skill usage:\n"
                                  "1. After loading a SKILL.md, treat its content as your EXECUTION MANUAL, "
                                  "not just reference material.\n"
                                  "2. You MUST use the scripts and code provided in the skill's scripts/ "
                                  "directory. Do NOT write your own "
                                  "replacement scripts.\n"
                                  "3. Follow the step-by-step workflow defined in SKILL.md exactly.\n"
                                  "4. If the skill references additional files (references/, scripts/), load "
                                  "and use them via read_file and "
                                  "run_command.\n"
                                  "\n");
    for (const SkillMeta& skill : skills) {
        text += QStringLiteral("- **") + skill.name + QStringLiteral("**: ") + skill.description +
                QLatin1Char('\n');
        text += QStringLiteral("  Path: ") + skill.path + QStringLiteral("/SKILL.md\n");
    }
    return text;
}

} // namespace quenda
