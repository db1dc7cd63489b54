#pragma once

// The model editor: adds a model or changes one. On windows at least 600 wide it is a modal
// dialog (corners of radius 20, at most 760 x 860), otherwise a modal bottom sheet. Fields: the
// display name, the model id, the API kind, the base URL, the API key, the optional thinking budget
// and the context size; new models may start from a preset.

#include "models/model_config.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace quenda {

class AppButton;
class EditorField;
class IconButton;
class ProviderOption;
class SettingsProvider;

class ModelEditorSheet : public QWidget {
    Q_OBJECT
public:
    struct Preset {
        QString name;
        QString baseUrl;
        QString model;
        ApiProvider provider;
    };
    static const QList<Preset>& presets();
    // The public API base URL of a kind (the hint of the base-URL field).
    static QString defaultBaseUrl(ApiProvider provider);
    // "128k Tokens", "1.5M Tokens", "512 Tokens"; "" for a text that is no number above 0.
    static QString _formatTokens(const QString& text);

    // `config` none: a new model. `dialog`: the dialog form (else the bottom sheet); `windowWidth`
    // picks the one- or two-column layout.
    ModelEditorSheet(SettingsProvider& settings, std::optional<ModelConfig> config, bool dialog,
                     int windowWidth, QWidget* parent = nullptr);

    bool isNew() const { return !_config.has_value(); }
    bool isTwoColumn() const { return _twoColumn; }
    ApiProvider provider() const { return _provider; }
    void setProvider(ApiProvider provider);
    void applyPreset(const Preset& preset);
    // Validates, stores and closes; shows the validation notice and stays when a required field
    // is empty. True when the model was stored.
    bool _save();

    QLineEdit* nameEdit() const;
    QLineEdit* modelIdEdit() const;
    QLineEdit* baseUrlEdit() const;
    QLineEdit* apiKeyEdit() const;
    QLineEdit* thinkingEdit() const;
    QLineEdit* contextEdit() const;
    QString formattedSize() const;
    QList<ProviderOption*> providerOptions() const { return _options; }
    AppButton* saveButton() const { return _saveButton; }
    AppButton* presetButton() const { return _presetButton; }
    IconButton* closeButton() const { return _closeButton; }
    IconButton* revealButton() const { return _revealButton; }
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QWidget* buildHeader();
    QWidget* buildForm();
    void showPresetMenu();
    void onModelIdChanged(const QString& text);
    void setContextText(const QString& text); // a change that is not the user's
    void refreshSize();

    SettingsProvider& _settings;
    std::optional<ModelConfig> _config;
    bool _dialog;
    bool _twoColumn;
    ApiProvider _provider = ApiProvider::proxy;
    bool _contextEditedByUser = false;
    bool _settingContext = false;

    QWidget* _header = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _form = nullptr;
    EditorField* _name = nullptr;
    EditorField* _modelId = nullptr;
    EditorField* _baseUrl = nullptr;
    EditorField* _apiKey = nullptr;
    EditorField* _thinking = nullptr;
    EditorField* _context = nullptr;
    QLabel* _size = nullptr;
    QList<ProviderOption*> _options;
    AppButton* _saveButton = nullptr;
    AppButton* _presetButton = nullptr;
    IconButton* _closeButton = nullptr;
    IconButton* _revealButton = nullptr;
};

// Opens the editor over the page of `context`: a dialog when the window is at least 600 wide,
// else a bottom sheet. `config` none adds a model. Returns the editor.
ModelEditorSheet* showModelEditor(QWidget* context, SettingsProvider& settings,
                                  std::optional<ModelConfig> config);

} // namespace quenda
