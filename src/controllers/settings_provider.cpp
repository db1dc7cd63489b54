/*
 * Keeps the user's settings in memory and mirrors every change to three files in one folder: the
 * app and model configurations encrypted with ConfigCrypto, and the quick inputs as plain JSON. A
 * factory builds the store and calls _load. _load reads each file, sets aside unreadable ones and
 * rewrites them with fresh content, fills in a new install id and default active models, then
 * emits changed. Every public setter goes through _change, which snapshots all three records,
 * applies the mutation, writes the chosen files, and restores the snapshot when a write throws. A
 * store with _persist false skips both encrypted files and writes none of the three.
 */
#include "controllers/settings_provider.h"

#include "utils/app_directories.h"
#include "utils/atomic_file.h"
#include "utils/config_key.h"
#include "utils/date_time.h"
#include "utils/unique_id.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace quenda {

namespace {

// Model exports are small; anything this large is not one and is not read into memory.
constexpr qint64 kMaxImportFileSize = 32 * 1024 * 1024;

// The trimmed text of a stored file: none when the file is missing or holds only white space.
// A file that exists but cannot be read is kept aside and reads as none.
std::optional<QByteArray> storedText(const QString& path) {
    // A missing file gives none without touching anything on disk.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QByteArray content;
    try {
        content = readWholeFile(path);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SettingsProvider]" << e.what();
        // A read failure sets the file aside and reports none, so the caller continues from its
        // defaults as for a missing file.
        keepUnreadableFileAside(path);
        return std::nullopt;
    }
    // Trimming makes a file of only white space or newlines count as absent.
    content = content.trimmed();
    if (content.isEmpty())
        return std::nullopt;
    return content;
}

// The content of a file the user chose to import, refusing anything that is not a plain file
// of a sensible size (a device or a huge file would never end or exhaust memory).
QByteArray readImportFile(const QString& path) {
    QFile file(path);
    // Only a path that exists and is not a regular file is refused here. A missing path reaches
    // open below and fails with the error text from QFile.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        throw std::runtime_error(path.toStdString() + " is not a file");
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    // Reads at most one byte past the limit, so the extra byte proves the file is too large
    // without loading the rest. With the 33554432-byte limit, a 40 MB file yields 33554433 bytes
    // and is refused.
    QByteArray content = file.read(kMaxImportFileSize + 1);
    if (content.size() > kMaxImportFileSize)
        throw std::runtime_error("the file is too large");
    return content;
}

void keepAside(const QString& path, const char* reason) {
    qWarning().noquote() << "[SettingsProvider]" << QFileInfo(path).fileName() << "cannot be read:" << reason;
    keepUnreadableFileAside(path);
}

// Keeps an unreadable file aside and writes what was read of it (or the defaults) to a fresh file
// at once, so that the next start finds the same values instead of none.
void replaceUnreadable(const QString& path, const char* reason, const std::function<void()>& writeFresh) {
    // The unreadable file is set aside before writeFresh runs, so the fresh file takes its place
    // at the same path.
    keepAside(path, reason);
    try {
        // A failed rewrite is only logged, so loading continues with the values already in memory.
        writeFresh();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SettingsProvider]" << e.what();
    }
}

} // namespace

SettingsProvider::SettingsProvider(const QString& folder, const ConfigCrypto& crypto, QObject* parent)
    : QObject(parent), _folder(folder), _crypto(crypto) {}

std::unique_ptr<SettingsProvider> SettingsProvider::create(QObject* parent) {
    const QString folder = AppDirectories::getAppSupportDirectory();
    try {
        // Only ConfigKeyUnavailable falls back to a store that saves nothing; any other exception
        // leaves create.
        return create(folder, ConfigCrypto::shared(), parent);
    } catch (const ConfigKeyUnavailable& e) {
        qWarning().noquote() << "[SettingsProvider]" << e.what()
                             << "- settings will not be saved in this run";
        return createWithoutSaving(folder, parent);
    }
}

std::unique_ptr<SettingsProvider> SettingsProvider::createWithoutSaving(const QString& folder,
                                                                        QObject* parent) {
    // A key of this run only: nothing is ever encrypted with it.
    std::unique_ptr<SettingsProvider> store(
        new SettingsProvider(folder, ConfigCrypto(generateConfigKey()), parent));
    // Set before _load, so loading skips the encrypted files and every _write... function returns
    // early.
    store->_persist = false;
    store->_load();
    return store;
}

std::unique_ptr<SettingsProvider> SettingsProvider::create(const QString& folder, const ConfigCrypto& crypto,
                                                           QObject* parent) {
    std::unique_ptr<SettingsProvider> store(new SettingsProvider(folder, crypto, parent));
    // The factory loads the store, so callers only ever receive a loaded store, and changed has
    // been emitted once before anyone can connect to it.
    store->_load();
    return store;
}

QString SettingsProvider::_path(const char* fileName) const {
    return QDir(_folder).filePath(QString::fromLatin1(fileName));
}

// ---- loading ----

void SettingsProvider::_load() {
    // The app configuration comes first because the install id check below depends on what it
    // read.
    if (_persist)
        _loadAppConfig();
    // An empty id means a first start or a file without one: a new id and a UTC first-install time
    // are made and written. Without persistence this happens on every run, and the write is a
    // no-op.
    if (_app.installId.isEmpty()) {
        _app.installId = generateUuid();
        _app.firstInstallAt = formatUtcIso(QDateTime::currentDateTimeUtc());
        try {
            _writeAppConfig();
        } catch (const std::exception& e) {
            // The store still works; the next change reports the failure to the user.
            qWarning().noquote() << "[SettingsProvider]" << e.what();
        }
    }
    if (_persist)
        _loadModelsConfig();
    // An empty active id falls back to the first model. An id that names no existing model is kept
    // as it is, so askModel can still return none.
    if (_models.activeAskModel.isEmpty() && !_models.models.isEmpty())
        _models.activeAskModel = _models.models.first().id;
    if (_models.activeAgentModel.isEmpty() && !_models.models.isEmpty())
        _models.activeAgentModel = _models.models.first().id;
    // Quick inputs are read even in a run that saves nothing; only the encrypted files are
    // skipped.
    _loadQuickInputs();
    emit changed();
}

void SettingsProvider::_loadAppConfig() {
    const QString path = _path(kAppConfigFileName);
    const std::optional<QByteArray> text = storedText(path);
    if (!text)
        return;
    QByteArray plain;
    try {
        // The encrypted text is Latin-1, as _writeAppConfig stores it, so each byte maps to one
        // character.
        plain = _crypto.decrypt(QString::fromLatin1(*text)).toUtf8();
    } catch (const std::exception&) {
        plain = *text; // an unencrypted file is accepted and encrypted at the next save
    }
    const Json document = parseJsonLenient(plain);
    if (document.is_discarded())
        return replaceUnreadable(path, "neither encrypted under this key nor JSON", [this] {
            if (!_app.installId.isEmpty())
                _writeAppConfig(); // else a new installation is written at once anyway
        });
    try {
        readAppConfig(document, _app);
    } catch (const std::exception& e) {
        // If install_id was read before a later member failed, the partial record is written back
        // at once under that id. Otherwise the fresh file comes from _load's new installation.
        replaceUnreadable(path, e.what(), [this] {
            if (!_app.installId.isEmpty())
                _writeAppConfig();
        });
    }
}

void SettingsProvider::_loadModelsConfig() {
    // Cleared because readModelsConfig appends to the list.
    _models.models.clear();
    const QString path = _path(kModelsConfigFileName);
    const std::optional<QByteArray> text = storedText(path);
    if (!text)
        return;
    QByteArray plain;
    try {
        plain = _crypto.decrypt(QString::fromLatin1(*text)).toUtf8();
    } catch (const std::exception& e) {
        // Unlike the app file, a models file that does not decrypt is not accepted as plain JSON.
        // It is set aside, and a file with no models is written in its place.
        return replaceUnreadable(path, e.what(), [this] { _writeModelsConfig(); });
    }
    const Json document = parseJsonLenient(plain);
    if (document.is_discarded())
        return replaceUnreadable(path, "not JSON", [this] { _writeModelsConfig(); });
    try {
        readModelsConfig(document, _models);
    } catch (const std::exception& e) {
        replaceUnreadable(path, e.what(), [this] { _writeModelsConfig(); });
    }
}

void SettingsProvider::_loadQuickInputs() {
    // Cleared because readQuickInputs appends to the list.
    _quickInputs.clear();
    const QString path = _path(kQuickInputsFileName);
    bool failed = false;
    if (!QFileInfo::exists(path)) {
        failed = true; // first start: install the defaults
    } else if (const std::optional<QByteArray> text = storedText(path)) {
        const Json document = parseJsonLenient(*text);
        try {
            if (document.is_discarded())
                throw JsonFormatError("not JSON");
            readQuickInputs(document, _quickInputs);
        } catch (const std::exception& e) {
            if (_persist) // a run that saves nothing leaves every file as it is
                keepAside(path, e.what());
            failed = true;
        }
    } else if (!QFileInfo::exists(path)) {
        failed = true; // it could not be read and was kept aside
    }
    if (failed) {
        // What was read before the failure (or the defaults) goes to a fresh file at once.
        if (_quickInputs.isEmpty())
            _quickInputs = defaultQuickInputs();
        try {
            _writeQuickInputs();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[SettingsProvider]" << e.what();
        }
    }
}

// ---- saving ----

void SettingsProvider::_writeAppConfig() {
    if (!_persist)
        return;
    const QString text = QString::fromUtf8(settingsJsonText(appConfigToJson(_app)));
    // The ciphertext is stored as Latin-1 bytes, matching the fromLatin1 in the loaders.
    writeFileAtomically(_path(kAppConfigFileName), _crypto.encrypt(text).toLatin1());
}

void SettingsProvider::_writeModelsConfig() {
    if (!_persist)
        return;
    const QString text = QString::fromUtf8(settingsJsonText(modelsConfigToJson(_models)));
    writeFileAtomically(_path(kModelsConfigFileName), _crypto.encrypt(text).toLatin1());
}

void SettingsProvider::_writeQuickInputs() {
    if (!_persist)
        return;
    // Plain JSON, not encrypted, unlike the other two files.
    writeFileAtomically(_path(kQuickInputsFileName), settingsJsonText(quickInputsToJson(_quickInputs)));
}

void SettingsProvider::_save() {
    _writeAppConfig();
    _writeModelsConfig();
}

void SettingsProvider::_change(const std::function<bool()>& mutate, int files, bool notify) {
    // All three records are copied whatever `files` names, so the restore below never depends on
    // which file was written.
    const AppConfig app = _app;
    const ModelsConfig models = _models;
    const QList<QuickInput> quickInputs = _quickInputs;
    // A mutation that reports no change writes nothing and emits nothing.
    if (!mutate())
        return;
    try {
        if (files & appConfigFile)
            _writeAppConfig();
        if (files & modelsConfigFile)
            _writeModelsConfig();
        if (files & quickInputsFile)
            _writeQuickInputs();
    } catch (...) {
        _app = app;
        _models = models;
        _quickInputs = quickInputs;
        throw;
    }
    // Setters that pass false change the store and write the file without emitting changed.
    if (notify)
        emit changed();
}

// ---- models ----

QList<ModelConfig> SettingsProvider::enabledModels() const {
    // Keeps the stored order of the models.
    QList<ModelConfig> enabled;
    for (const ModelConfig& model : _models.models)
        if (model.enabled)
            enabled.append(model);
    return enabled;
}

namespace {

std::optional<ModelConfig> modelWithId(const QList<ModelConfig>& models, const QString& id) {
    // Returns a copy of the first model with that id. An empty or unknown id gives none.
    for (const ModelConfig& model : models)
        if (model.id == id)
            return model;
    return std::nullopt;
}

} // namespace

std::optional<ModelConfig> SettingsProvider::askModel() const {
    return modelWithId(_models.models, _models.activeAskModel);
}
std::optional<ModelConfig> SettingsProvider::agentModel() const {
    return modelWithId(_models.models, _models.activeAgentModel);
}

QString SettingsProvider::askApiKey() const {
    const auto model = askModel();
    return model ? model->apiKey : QString();
}
QString SettingsProvider::askBaseUrl() const {
    const auto model = askModel();
    return model ? model->baseUrl : QString();
}
QString SettingsProvider::askModelName() const {
    const auto model = askModel();
    return model ? model->model : QString();
}
ApiProvider SettingsProvider::askProvider() const {
    const auto model = askModel();
    // With no model selected, the provider defaults to proxy, and the texts above default to
    // empty.
    return model ? model->provider : ApiProvider::proxy;
}
QString SettingsProvider::agentApiKey() const {
    const auto model = agentModel();
    return model ? model->apiKey : QString();
}
QString SettingsProvider::agentBaseUrl() const {
    const auto model = agentModel();
    return model ? model->baseUrl : QString();
}
QString SettingsProvider::agentModelName() const {
    const auto model = agentModel();
    return model ? model->model : QString();
}
ApiProvider SettingsProvider::agentProvider() const {
    const auto model = agentModel();
    return model ? model->provider : ApiProvider::proxy;
}

// A plain substring test: any URL that contains either text anywhere counts as local.
bool SettingsProvider::_isLocalUrl(const QString& url) {
    return url.contains(QLatin1String("localhost"), Qt::CaseInsensitive) ||
           url.contains(QLatin1String("127.0.0.1"));
}

bool SettingsProvider::_isUsable(const std::optional<ModelConfig>& model) {
    // For example, an enabled model at a localhost URL with no API key is usable, while the same
    // model at a remote URL is not.
    return model && model->enabled && (_isLocalUrl(model->baseUrl) || !model->apiKey.isEmpty());
}

bool SettingsProvider::hasAskModel() const {
    return _isUsable(askModel());
}
bool SettingsProvider::hasAgentModel() const {
    return _isUsable(agentModel());
}

void SettingsProvider::setAskModel(const QString& id) {
    _change(
        [&] {
            _models.activeAskModel = id;
            return true;
        },
        appConfigFile | modelsConfigFile, true);
}

void SettingsProvider::setAgentModel(const QString& id) {
    _change(
        [&] {
            _models.activeAgentModel = id;
            return true;
        },
        appConfigFile | modelsConfigFile, true);
}

void SettingsProvider::addModel(const ModelConfig& config) {
    _change(
        [&] {
            _models.models.append(config);
            return true;
        },
        appConfigFile | modelsConfigFile, true);
}

void SettingsProvider::updateModel(const QString& id, const ModelConfig& config) {
    _change(
        [&] {
            for (ModelConfig& model : _models.models) {
                if (model.id != id)
                    continue;
                model = config;
                return true;
            }
            return false;
        },
        appConfigFile | modelsConfigFile, true);
}

void SettingsProvider::deleteModel(const QString& id) {
    _change(
        [&] {
            // Every model with the id is removed, and the fallback is taken from what remains.
            _models.models.removeIf([&](const ModelConfig& model) { return model.id == id; });
            // For example, with models [a, b], ask = a and agent = b, deleting a sets ask to b and
            // leaves agent unchanged. Deleting the last model leaves both ids empty.
            const QString fallback = _models.models.isEmpty() ? QString() : _models.models.first().id;
            if (_models.activeAskModel == id)
                _models.activeAskModel = fallback;
            if (_models.activeAgentModel == id)
                _models.activeAgentModel = fallback;
            return true;
        },
        appConfigFile | modelsConfigFile, true);
}

bool SettingsProvider::exportModels(const QString& path) const {
    // Nothing is written in these cases.
    if (_models.models.isEmpty() || path.isEmpty())
        return false;
    try {
        const Json document = modelExportJson(_models.models, QDateTime::currentDateTime());
        // Goes through the owner-only atomic writer because the export holds the API keys in plain
        // text.
        writeOwnerOnlyFileAtomically(path, settingsJsonText(document));
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[SettingsProvider] export failed:" << e.what();
        return false;
    }
}

ModelImportResult SettingsProvider::importModels(const QString& path) {
    if (path.isEmpty())
        return {};
    const auto failure = [](const QString& reason) {
        return ModelImportResult{0, 0, 0, QStringLiteral("导入失败: ") + reason};
    };
    try {
        const Json entries = modelExportEntries(readImportFile(path));
        // An export without models is reported as an error message; all counts stay zero.
        if (entries.empty())
            return {0, 0, 0, QStringLiteral("配置文件中没有模型数据")};

        ModelImportResult result;
        _change(
            [&] {
                for (const Json& entry : entries) {
                    ModelConfig model;
                    try {
                        // An entry that ModelConfig::fromJson rejects only counts as failed; the
                        // other entries go on.
                        model = ModelConfig::fromJson(entry);
                    } catch (const std::exception&) {
                        ++result.failed;
                        continue;
                    }
                    // The check also sees models appended earlier in this loop, so two identical
                    // entries in one file import once and skip once.
                    const bool present = std::any_of(
                        _models.models.cbegin(), _models.models.cend(), [&](const ModelConfig& m) {
                            return m.apiKey == model.apiKey && m.baseUrl == model.baseUrl &&
                                   m.model == model.model;
                        });
                    if (present) {
                        ++result.skipped;
                        continue;
                    }
                    // Each imported model gets a new id, so an id stored in the file can never
                    // collide with an existing model.
                    model.id = generateUniqueId();
                    _models.models.append(model);
                    ++result.imported;
                }
                // When nothing was imported, nothing is written and changed is not emitted, but
                // the counts are still returned.
                return result.imported > 0;
            },
            appConfigFile | modelsConfigFile, true);
        return result;
    } catch (const std::exception& e) {
        // Catches errors from reading the file and from a failed write, after _change has already
        // restored the store.
        return failure(QString::fromUtf8(e.what()));
    }
}

// ---- workspace, appearance, mode ----

void SettingsProvider::setWorkspacePath(const QString& path) {
    _change(
        [&] {
            _app.workspacePath = path;
            return true;
        },
        appConfigFile | modelsConfigFile, true);
}

void SettingsProvider::setThemeMode(ThemeMode mode) {
    _change(
        [&] {
            _app.themeMode = mode;
            return true;
        },
        appConfigFile, true);
}

void SettingsProvider::setConversationMode(ConversationMode mode) {
    _change(
        [&] {
            _app.conversationMode = mode;
            return true;
        },
        appConfigFile, false);
}

void SettingsProvider::setTextScale(double scale) {
    // The size is clamped into range before it is stored. For example 5.0 gives 3.0 and 0.2 gives
    // 0.5, while 1.0 and NaN give none, which removes the key from the file.
    const std::optional<double> value =
        std::isfinite(scale) && scale != 1.0
            ? std::optional<double>(std::clamp(scale, kMinTextScale, kMaxTextScale))
            : std::nullopt;
    _change(
        [&] {
            // An unchanged size writes nothing.
            if (_app.textScale == value)
                return false;
            _app.textScale = value;
            return true;
        },
        appConfigFile, false);
}

// ---- quick inputs ----

void SettingsProvider::addQuickInput(const QuickInput& input) {
    _change(
        [&] {
            _quickInputs.append(input);
            return true;
        },
        quickInputsFile, true);
}

void SettingsProvider::updateQuickInput(const QString& id, const QuickInput& input) {
    _change(
        [&] {
            for (QuickInput& entry : _quickInputs) {
                if (entry.id != id)
                    continue;
                entry = input;
                return true;
            }
            return false;
        },
        quickInputsFile, true);
}

void SettingsProvider::deleteQuickInput(const QString& id) {
    _change(
        [&] {
            // Always reports a change, so deleting an unknown id still rewrites the file and emits
            // changed.
            _quickInputs.removeIf([&](const QuickInput& entry) { return entry.id == id; });
            return true;
        },
        quickInputsFile, true);
}

// ---- updater bookkeeping ----

void SettingsProvider::setLastUpdateCheckAt(const QDateTime& time) {
    _change(
        [&] {
            // Overwrites the time on every call, even when the time is the same.
            _app.lastUpdateCheckAt = time;
            return true;
        },
        appConfigFile, false);
}

void SettingsProvider::ignoreVersion(const QString& version) {
    _change(
        [&] {
            // A version already ignored is not added twice, and nothing is written.
            if (_app.ignoredVersions.contains(version))
                return false;
            _app.ignoredVersions.append(version);
            return true;
        },
        appConfigFile, false);
}

} // namespace quenda
