/*
 * Keeps the installed skills, the set of disabled skill names and the import and delete
 * operations. File work runs on the thread pool through offThread, and its results are applied
 * back on the calling thread after each co_await. readConfig and saveConfig mirror `_disabled` to
 * a JSON file holding a "disabled_skills" array. loadSkills re-reads that file, asks SkillService
 * to scan for the current workspace, and drops results that a newer load has overtaken. Deletes
 * and imports end by awaiting loadSkills, and every coroutine checks a QPointer to itself after
 * each await because the provider may be destroyed while work runs.
 */
#include "controllers/skill_provider.h"

#include "services/background_work.h"
#include "utils/app_directories.h"
#include "utils/atomic_file.h"
#include "utils/json_text.h"
#include "utils/skill_manifest_parser.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace quenda {

namespace {

// The outcome of work done off the user-interface thread: a value or the error's message.
template <typename T> struct Outcome {
    // Left default-constructed when the work threw, so callers test `error` first and read `value`
    // only when it is empty.
    T value{};
    std::optional<QString> error;
};

// A SkillError carries its own message; any other exception falls back to what(), read as UTF-8.
QString messageOf(const std::exception& error) {
    if (const auto* skill = dynamic_cast<const SkillError*>(&error))
        return skill->message();
    return QString::fromUtf8(error.what());
}

// Starts `work` on the thread pool; its exception becomes the outcome's error. The returned
// awaiter is meant to be held in a named local and then awaited (no temporaries in co_await).
template <typename T, typename Work> auto offThread(Work work) {
    // The work is moved into the lambda so it no longer depends on the caller's frame; only
    // exceptions derived from std::exception are turned into an error here.
    return runInBackground([work = std::move(work)]() -> Outcome<T> {
        try {
            // An empty error marks success.
            return {work(), std::nullopt};
        } catch (const std::exception& error) {
            return {T{}, messageOf(error)};
        }
    });
}

} // namespace

SkillProvider::SkillProvider(QString configPath, QObject* parent)
    : QObject(parent), _configPath(std::move(configPath)) {
    // If the application folder cannot be found, `_configPath` stays empty, and then readConfig
    // and saveConfig do nothing, so switches live only in memory.
    if (_configPath.isEmpty()) {
        try {
            _configPath = AppDirectories::getAppSupportDirectory() + QStringLiteral("/skills_config.json");
        } catch (const std::exception& error) {
            qWarning().noquote() << "[SkillProvider] no application folder:" << error.what();
        }
    }
}

void SkillProvider::readConfig() {
    // State is reset first, so a missing, blank or unusable file leaves every skill enabled.
    _disabled.clear();
    _configUnreadable = false;
    if (_configPath.isEmpty() || !QFileInfo::exists(_configPath))
        return;
    try {
        const QByteArray bytes = readWholeFile(_configPath);
        // A file holding only whitespace is treated like a missing file and is not flagged, so the
        // next save simply overwrites it.
        if (bytes.trimmed().isEmpty())
            return;
        const Json root = parseJsonLenient(bytes);
        // A discarded parse or a root that is not an object flags the file, so saveConfig hands it
        // to keepUnreadableFileAside before writing a new one.
        if (root.is_discarded() || !root.is_object()) {
            _configUnreadable = true;
            qWarning().noquote()
                << "[SkillProvider] skills_config.json is not a JSON object; no skill is disabled";
            return;
        }
        auto list = root.find("disabled_skills");
        // A missing or non-array key disables nothing and does not flag the file.
        if (list == root.end() || !list->is_array())
            return;
        // Entries that are not strings are kept by their JSON text; for example, 42 becomes the
        // name "42". They are written back as strings on the next save.
        for (const Json& item : *list)
            _disabled.insert(item.is_string() ? toQ(item.get<std::string>()) : toQ(item.dump()));
    } catch (const std::exception& error) {
        // Read errors and parse exceptions also flag the file.
        _configUnreadable = true;
        qWarning().noquote() << "[SkillProvider] cannot read skills_config.json:" << error.what();
    }
}

void SkillProvider::saveConfig() {
    if (_configPath.isEmpty())
        return;
    // The flag is cleared after one move-aside, so later saves overwrite the file this save
    // writes.
    if (_configUnreadable && QFileInfo::exists(_configPath)) {
        keepUnreadableFileAside(_configPath);
        _configUnreadable = false;
    }
    // Sorting makes the file independent of QSet's hash order; for example, {"b","a"} is always
    // written as ["a","b"].
    QStringList names(_disabled.begin(), _disabled.end());
    std::sort(names.begin(), names.end());
    Json list = Json::array();
    for (const QString& name : names)
        list.push_back(toStd(name));
    Json root = Json::object();
    root["disabled_skills"] = std::move(list);
    try {
        // On failure, `_disabled` keeps its in-memory change and only the saveFailed signal
        // reports the problem.
        writeFileAtomically(_configPath, QByteArray::fromStdString(root.dump(2)));
    } catch (const std::exception& error) {
        qWarning().noquote() << "[SkillProvider] cannot save skills_config.json:" << error.what();
        emit saveFailed(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> SkillProvider::loadSkills() {
    // Switches are re-read synchronously before the scan, replacing `_disabled` with the file's
    // contents, so any in-memory change that was not saved is lost here.
    readConfig();
    // Each call takes a new number. For example, if loads 1 and 2 overlap and load 1 finishes
    // last, `_loadGeneration` is already 2, so load 1's result is dropped.
    const quint64 generation = ++_loadGeneration;
    // A copy of the path goes to the background lambda, so the member is never read from the pool
    // thread.
    const QString workspace = _workspacePath;
    QPointer<SkillProvider> self(this);
    auto job = offThread<SkillScan>([workspace] { return SkillService::instance().scanSkills(workspace); });
    const Outcome<SkillScan> scan = co_await job;
    // A later load (another workspace) has the last word.
    if (!self || generation != _loadGeneration)
        co_return;
    if (scan.error)
        qWarning().noquote() << "[SkillProvider] loading skills failed:" << *scan.error;
    // On error both lists are emptied rather than keeping the previous scan, and `_loaded` still
    // becomes true.
    _skills = scan.error ? QList<SkillMeta>() : scan.value.skills;
    _broken = scan.error ? QList<BrokenSkill>() : scan.value.broken;
    _loaded = true;
    emit changed();
}

void SkillProvider::updateWorkspacePath(const QString& path) {
    if (path == _workspacePath)
        return;
    _workspacePath = path;
    // Stays false until the scan for the new path lands.
    _loaded = false;
    loadSkills(); // not awaited: the list follows when the scan is done
}

void SkillProvider::toggleSkill(const QString& name) {
    if (_disabled.contains(name))
        _disabled.remove(name);
    else
        _disabled.insert(name);
    // The save comes before the signal, and changed() is emitted even if the save failed.
    saveConfig();
    emit changed();
}

QCoro::Task<> SkillProvider::deleteSkill(SkillMeta skill) {
    // The skill is taken by value so its fields remain valid across suspensions.
    QPointer<SkillProvider> self(this);
    const QString path = skill.path;
    auto job = offThread<bool>([path] {
        SkillService::instance().deleteSkillDir(path);
        return true;
    });
    const Outcome<bool> outcome = co_await job;
    if (!self)
        co_return;
    if (outcome.error) {
        // On failure the list is reloaded first, so it shows whatever the delete left, and then
        // the error reaches the awaiting caller as a SkillError.
        co_await loadSkills();
        throw SkillError(*outcome.error);
    }
    // The file is written only when the name was actually disabled, and before the reload, which
    // would otherwise restore the old switch from the file.
    if (_disabled.remove(skill.name))
        saveConfig();
    co_await loadSkills();
}

QCoro::Task<> SkillProvider::deleteBrokenSkill(BrokenSkill skill) {
    QPointer<SkillProvider> self(this);
    const QString path = skill.path;
    auto job = offThread<bool>([path] {
        SkillService::instance().deleteSkillDir(path);
        return true;
    });
    const Outcome<bool> outcome = co_await job;
    if (!self)
        co_return;
    // Broken entries have no switch to forget, so the list is reloaded whether or not the delete
    // worked, and only then is the error rethrown.
    co_await loadSkills();
    if (outcome.error)
        throw SkillError(*outcome.error);
}

QCoro::Task<QString> SkillProvider::importSkillFromFolder(QString folder, SkillInstallScope scope,
                                                          SkillConflictStrategy strategy) {
    QPointer<SkillProvider> self(this);
    const QString workspace = _workspacePath;
    // Copies folder, scope, strategy and workspace into the job; a folder without a parsable
    // manifest throws inside the job and becomes the outcome's error.
    auto job = offThread<SkillInstallResult>([=] {
        const std::optional<SkillManifest> manifest =
            SkillManifestParser::instance().parseFromSkillDir(folder);
        if (!manifest)
            throw SkillError(QStringLiteral(
                "导入失败：所选文件夹不是标准 Skill 目录（未能从 SKILL.md 解析出 name/description）。"));
        return SkillService::instance().installSkillFromDir(strategy, scope, manifest->name, folder,
                                                            workspace);
    });
    const Outcome<SkillInstallResult> outcome = co_await job;
    // A destroyed provider still ends the call with an exception, because callers expect either a
    // message or a SkillError.
    if (!self)
        throw SkillError(QStringLiteral("已取消"));
    if (outcome.error)
        throw SkillError(*outcome.error);
    const SkillInstallResult& installed = outcome.value;
    QString message = co_await finishImport(installed);
    co_return message;
}

QCoro::Task<QString> SkillProvider::importSkillFromZip(QString file, SkillInstallScope scope,
                                                       SkillConflictStrategy strategy) {
    QPointer<SkillProvider> self(this);
    const QString workspace = _workspacePath;
    // Copied at the start, so a later setPackageLimits does not affect a running import.
    const SkillPackageLimits limits = _limits;
    auto job = offThread<SkillInstallResult>([=] {
        const SkillService& service = SkillService::instance();
        // The container check runs before anything is extracted.
        if (!service.isZipContainer(file))
            throw SkillError(QStringLiteral("导入失败：不支持的文件格式或文件已损坏。"));
        // The extracted folder is removed when `extracted` goes, on success and on failure.
        const std::unique_ptr<QTemporaryDir> extracted = service.unzipToTempDir(file, limits);
        // The manifest is parsed and the skill installed inside the same job, while `extracted`
        // and its folder still exist.
        const QString root = service._resolveUnzippedSkillRoot(extracted->path());
        const std::optional<SkillManifest> manifest = SkillManifestParser::instance().parseFromSkillDir(root);
        if (!manifest)
            throw SkillError(QStringLiteral("导入失败：压缩包中未找到标准 Skill 目录（需要包含 SKILL.md "
                                            "且可解析出 name/description）。"));
        return service.installSkillFromDir(strategy, scope, manifest->name, root, workspace);
    });
    const Outcome<SkillInstallResult> outcome = co_await job;
    if (!self)
        throw SkillError(QStringLiteral("已取消"));
    if (outcome.error) {
        // Refusals are logged with the archive path before the error is passed on.
        qDebug().noquote() << "[SkillImport] refused" << file << ":" << *outcome.error;
        throw SkillError(*outcome.error);
    }
    const SkillInstallResult& installed = outcome.value;
    QString message = co_await finishImport(installed);
    co_return message;
}

QCoro::Task<QString> SkillProvider::finishImport(const SkillInstallResult& result) {
    // A replaced folder keeps its switch; anything newly installed starts off.
    if (!result.replaced) {
        _disabled.insert(result.name);
        saveConfig();
    }
    const QString message =
        result.replaced
            ? QStringLiteral("已更新：") + result.name + QStringLiteral("（已保留原开关状态）")
            : QStringLiteral("已安装：") + result.name + QStringLiteral("（默认已关闭，可在列表中开启）");
    co_await loadSkills();
    co_return message;
}

QString SkillProvider::skillCatalogText() const {
    // Filters by the current switches and keeps the scan's order.
    QList<SkillMeta> enabled;
    for (const SkillMeta& skill : _skills)
        if (isEnabled(skill.name))
            enabled.append(skill);
    return SkillService::buildSkillCatalog(enabled);
}

} // namespace quenda
