#pragma once

// The skill controller: the installed skills of the personal and the workspace's skills folders,
// the switches that turn them off ("skills_config.json", new installs start off), installing and
// deleting, and the catalogue of the enabled skills that Agent turns give the model. The file
// work runs off the user-interface thread; the state changes and changed() happen on it.

#include "models/skill.h"
#include "services/skill_service.h"

#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

namespace quenda {

class SkillProvider : public QObject {
    Q_OBJECT
public:
    // `configPath` empty: "skills_config.json" in the application folder.
    explicit SkillProvider(QString configPath = {}, QObject* parent = nullptr);

    QList<SkillMeta> skills() const { return _skills; }
    // Folders whose SKILL.md cannot be used, with the reason.
    QList<BrokenSkill> brokenSkills() const { return _broken; }
    bool isLoaded() const { return _loaded; }
    QString workspacePath() const { return _workspacePath; }
    QString configPath() const { return _configPath; }

    // Re-reads the switches and scans the skill folders; never throws.
    QCoro::Task<> loadSkills();
    // A different workspace: stored, and the skills are loaded again (not awaited).
    void updateWorkspacePath(const QString& path);

    bool isEnabled(const QString& name) const { return !_disabled.contains(name); }
    void toggleSkill(const QString& name);

    // Deletes the skill's folder and forgets its switch; throws SkillError when the folder stays.
    QCoro::Task<> deleteSkill(SkillMeta skill);
    // Deletes a folder listed as broken.
    QCoro::Task<> deleteBrokenSkill(BrokenSkill skill);

    // Install a skill and return the message for the user ("已安装：…" or "已更新：…"); throw
    // SkillError with the reason otherwise.
    QCoro::Task<QString> importSkillFromFolder(QString folder, SkillInstallScope scope,
                                               SkillConflictStrategy strategy);
    QCoro::Task<QString> importSkillFromZip(QString file, SkillInstallScope scope,
                                            SkillConflictStrategy strategy);

    // The catalogue of the enabled skills in list order ("" when none is enabled).
    QString skillCatalogText() const;

    // For tests: the caps of the package reader.
    void setPackageLimits(SkillPackageLimits limits) { _limits = limits; }

signals:
    void changed();
    // "skills_config.json" could not be written; the text says why.
    void saveFailed(const QString& message);

private:
    void readConfig();
    void saveConfig();
    // Marks a fresh install off, saves, reloads and builds the message.
    QCoro::Task<QString> finishImport(const SkillInstallResult& result);

    QString _configPath;
    QList<SkillMeta> _skills;
    QList<BrokenSkill> _broken;
    QSet<QString> _disabled;
    bool _configUnreadable = false; // the file exists but could not be read: kept aside before saving
    bool _loaded = false;
    QString _workspacePath;
    quint64 _loadGeneration = 0;
    SkillPackageLimits _limits;
};

} // namespace quenda
