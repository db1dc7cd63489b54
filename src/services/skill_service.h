#pragma once

// The skill folders on disk: the personal skills folder (~/.quenda/skills) and the workspace's
// ".quenda/skills". Scans them, installs a skill from a folder or a package, deletes skills, and
// builds the catalogue the agent is given. Blocking file work: the skill controller runs it off
// the user-interface thread.

#include "models/skill.h"
#include "services/skill_error.h"
#include "services/skill_package.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quenda {

enum class SkillInstallScope {
    global,  // the personal skills folder
    project, // the workspace's skills folder
};

// What to do when the target folder already exists.
enum class SkillConflictStrategy { cancel, overwrite, rename };

// Every skill folder found: the usable skills and the folders whose SKILL.md cannot be used.
struct SkillScan {
    QList<SkillMeta> skills;
    QList<BrokenSkill> broken;
};

struct SkillInstallResult {
    QString name;          // the folder name used (and the skill's name)
    QString path;          // the installed folder
    bool replaced = false; // an existing folder of that name was replaced
};

class SkillService {
public:
    static SkillService& instance();

    // The user's home ("HOME", else "USERPROFILE") joined with ".quenda/skills"; "" without one.
    static QString personalSkillsDir();
    // `workspace` joined with ".quenda/skills"; "" without a workspace.
    static QString projectSkillsDir(const QString& workspace);

    // The skills of the personal folder and, with a workspace, of the project folder; a project
    // skill replaces a personal one of the same name in its place.
    QList<SkillMeta> loadSkills(const QString& workspacePath) const;
    SkillScan scanSkills(const QString& workspacePath) const;

    // Throws SkillError for the project scope without a workspace.
    QString resolveTargetSkillsDir(SkillInstallScope scope, const QString& workspacePath) const;

    // Installs the skill folder `source` under `name` into the scope's skills folder. The copy is
    // made complete beside the target first; only then does it take the name (replacing an
    // existing folder with `overwrite`), so a failure leaves the skills folder as it was. With
    // `rename` the copy's SKILL.md is given the new name too. Throws SkillError ("已取消" for
    // `cancel` over an existing skill).
    SkillInstallResult installSkillFromDir(SkillConflictStrategy strategy, SkillInstallScope scope,
                                           const QString& name, const QString& source,
                                           const QString& workspacePath) const;

    // Copies `source` into `target` (created when missing). Throws SkillError at a symbolic link
    // ("不支持包含 symlink 的技能目录") or a special file.
    void copyDirectoryNoSymlink(const QString& target, const QString& source) const;

    bool isZipContainer(const QString& file) const { return quenda::isZipContainer(file); }
    std::unique_ptr<QTemporaryDir> unzipToTempDir(const QString& file,
                                                  const SkillPackageLimits& limits = {}) const {
        return unzipSkillPackage(file, limits);
    }
    // The folder of an extracted package that holds the skill: the folder itself, its only
    // sub-folder, or the only sub-folder with a manual. Throws SkillError otherwise.
    QString _resolveUnzippedSkillRoot(const QString& folder) const;

    // Deletes a folder with its contents, ignoring failures; a link is removed, never followed.
    static void tryDeleteDir(const QString& folder);
    // Deletes a skill's folder; throws SkillError when it cannot be removed.
    void deleteSkillDir(const QString& path) const;

    static QString buildSkillCatalog(const QList<SkillMeta>& skills);
};

} // namespace quenda
