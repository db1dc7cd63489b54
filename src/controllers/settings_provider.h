#pragma once

#include "controllers/chat_settings.h"
#include "controllers/model_transfer.h"
#include "controllers/settings_files.h"
#include "utils/config_crypto.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quenda {

// The observable store of everything the user configures outside the conversations: the models
// and the model of each mode, the theme, the workspace folder, the last conversation mode, the
// quick inputs and the updater's bookkeeping. Every change is written at once (atomically) before
// the call returns; a failed write throws std::runtime_error and leaves the store as it was.
// Files that cannot be read are kept aside ("<name>.unreadable-<time>") and the store starts from
// its defaults for them.
class SettingsProvider : public QObject, public ChatSettings {
    Q_OBJECT

public:
    // The store of this installation: its files in the application folder, encrypted with the
    // installation's key. Throws std::runtime_error when the folder or the key cannot be had.
    static std::unique_ptr<SettingsProvider> create(QObject* parent = nullptr);
    // The store whose files live in `folder`, encrypted with `crypto`.
    static std::unique_ptr<SettingsProvider> create(const QString& folder, const ConfigCrypto& crypto,
                                                    QObject* parent = nullptr);
    // A store for a run whose configuration key cannot be had (the credential store holding it
    // does not answer): it starts from the defaults and writes nothing, so the files of `folder`
    // stay as they are for a later run that has the key.
    static std::unique_ptr<SettingsProvider> createWithoutSaving(const QString& folder,
                                                                 QObject* parent = nullptr);
    // False for a store made by createWithoutSaving.
    bool savesChanges() const { return _persist; }

    // Models and the model of each mode.
    QList<ModelConfig> models() const override { return _models.models; }
    QList<ModelConfig> enabledModels() const;
    QString activeAskModelId() const { return _models.activeAskModel; }
    QString activeAgentModelId() const { return _models.activeAgentModel; }
    std::optional<ModelConfig> askModel() const override;
    std::optional<ModelConfig> agentModel() const override;
    QString askApiKey() const;
    QString askBaseUrl() const;
    QString askModelName() const;
    ApiProvider askProvider() const;
    QString agentApiKey() const;
    QString agentBaseUrl() const;
    QString agentModelName() const;
    ApiProvider agentProvider() const;
    // The model exists, is enabled, and is either served from this machine or has an API key.
    bool hasAskModel() const;
    bool hasAgentModel() const;

    void setAskModel(const QString& id) override;
    void setAgentModel(const QString& id) override;
    void addModel(const ModelConfig& config);
    // Replaces the model with that id; does nothing when there is none.
    void updateModel(const QString& id, const ModelConfig& config);
    // Removes every model with that id; a mode whose model it was takes the first remaining one.
    void deleteModel(const QString& id);

    // Writes the plain-JSON export (API keys included, so readable only by its owner) to `path`.
    // False when there are no models, `path` is empty (dialog cancelled) or the write fails.
    bool exportModels(const QString& path) const;
    // Appends the models of the export at `path` that are not present yet (same API key, base URL
    // and model id), each under a new id. An empty `path` (dialog cancelled) gives all zeros.
    ModelImportResult importModels(const QString& path);

    // Workspace, appearance and the last conversation mode.
    QString workspacePath() const override { return _app.workspacePath; }
    void setWorkspacePath(const QString& path) override;
    ThemeMode themeMode() const { return _app.themeMode; }
    void setThemeMode(ThemeMode mode);
    ConversationMode conversationMode() const override { return _app.conversationMode; }
    void setConversationMode(ConversationMode mode) override; // does not notify
    // The size of the conversation text as a factor (1 = normal); stored only once changed, and
    // taken out of the file again at 1. Does not notify.
    double textScale() const { return _app.textScale.value_or(1.0); }
    void setTextScale(double scale);

    // Quick inputs.
    QList<QuickInput> quickInputs() const { return _quickInputs; }
    void addQuickInput(const QuickInput& input);
    void updateQuickInput(const QString& id, const QuickInput& input);
    void deleteQuickInput(const QString& id);

    // The updater's bookkeeping; none of these notify.
    QString installId() const { return _app.installId; }
    QString firstInstallAt() const { return _app.firstInstallAt; }
    std::optional<QDateTime> lastUpdateCheckAt() const { return _app.lastUpdateCheckAt; }
    void setLastUpdateCheckAt(const QDateTime& time);
    QStringList ignoredVersions() const { return _app.ignoredVersions; }
    void ignoreVersion(const QString& version);

    // The folder that holds the three files.
    QString folder() const { return _folder; }
    // The encryption of this installation's settings (also used for other stored secrets).
    const ConfigCrypto& crypto() const { return _crypto; }

signals:
    void changed();

private:
    enum File { appConfigFile = 1, modelsConfigFile = 2, quickInputsFile = 4 };

    SettingsProvider(const QString& folder, const ConfigCrypto& crypto, QObject* parent);

    void _load();
    void _loadAppConfig();
    void _loadModelsConfig();
    void _loadQuickInputs();
    void _save(); // "app_config.dat", then "models_config.dat"
    void _writeAppConfig();
    void _writeModelsConfig();
    void _writeQuickInputs();
    // Applies `mutate` (false: nothing to change), writes `files` and notifies when asked. When a
    // write fails the store goes back to its state before the change and the error propagates.
    void _change(const std::function<bool()>& mutate, int files, bool notify);
    QString _path(const char* fileName) const;
    static bool _isLocalUrl(const QString& url);
    static bool _isUsable(const std::optional<ModelConfig>& model);

    QString _folder;
    ConfigCrypto _crypto;
    bool _persist = true;
    AppConfig _app;
    ModelsConfig _models;
    QList<QuickInput> _quickInputs;
};

} // namespace quenda
