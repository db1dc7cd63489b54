#pragma once

// The stored forms of the settings store's three files, without any I/O:
//   "app_config.dat"    (encrypted) AppConfig
//   "models_config.dat" (encrypted) ModelsConfig
//   "quick_inputs.json" (plain)     the list of quick inputs

#include "models/message.h"
#include "models/model_config.h"
#include "models/quick_input.h"
#include "models/theme_mode.h"
#include "utils/json_text.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

namespace quenda {

inline constexpr char kAppConfigFileName[] = "app_config.dat";
inline constexpr char kModelsConfigFileName[] = "models_config.dat";
inline constexpr char kQuickInputsFileName[] = "quick_inputs.json";

struct AppConfig {
    QString workspacePath;
    ThemeMode themeMode = ThemeMode::light;
    QString installId;
    QString firstInstallAt; // ISO-8601, UTC
    std::optional<QDateTime> lastUpdateCheckAt;
    QStringList ignoredVersions;
    ConversationMode conversationMode = ConversationMode::ask;
    std::optional<double> textScale; // "text_scale", written only when set
};

// The range a stored text size is kept in.
inline constexpr double kMinTextScale = 0.5;
inline constexpr double kMaxTextScale = 3.0;

struct ModelsConfig {
    QList<ModelConfig> models;
    QString activeAskModel;
    QString activeAgentModel;
};

Json appConfigToJson(const AppConfig& config);
// Reads the members into `config` one by one, in file order. Throws JsonFormatError at the first
// member that has the wrong type; the members read before it stay in `config`.
void readAppConfig(const Json& object, AppConfig& config);

Json modelsConfigToJson(const ModelsConfig& config);
// Same contract: the models read before a failure stay in `config`.
void readModelsConfig(const Json& object, ModelsConfig& config);

Json quickInputsToJson(const QList<QuickInput>& inputs);
// Appends the entries to `inputs`; throws JsonFormatError at the first one that is not an object.
void readQuickInputs(const Json& list, QList<QuickInput>& inputs);

// The five quick inputs of a new installation.
QList<QuickInput> defaultQuickInputs();

// Two-space indented UTF-8 text, the form of every settings file.
QByteArray settingsJsonText(const Json& value);

} // namespace quenda
