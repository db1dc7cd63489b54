#pragma once

// The model export file: {"version": 1, "exported_at": local ISO time, "models": [...]}, written
// by SettingsProvider::exportModels and read back by SettingsProvider::importModels.

#include "models/model_config.h"
#include "utils/json_text.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quenda {

inline constexpr char kExportModelsDialogTitle[] = "导出模型配置";
inline constexpr char kImportModelsDialogTitle[] = "导入模型配置";

struct ModelImportResult {
    int imported = 0;
    int skipped = 0;
    int failed = 0;
    std::optional<QString> error;

    bool operator==(const ModelImportResult&) const = default;
};

// The notice the model screen shows for an import: the error when there is one, otherwise
// "导入完成: " with the non-zero counts, otherwise "已取消".
QString modelImportMessage(const ModelImportResult& result);

// "models_config_<milliseconds since the epoch>.json", proposed by the save dialog.
QString suggestedModelExportFileName(const QDateTime& now);

Json modelExportJson(const QList<ModelConfig>& models, const QDateTime& exportedAt);

// The elements of the export's "models" list. Throws std::runtime_error with a readable reason
// when the document is not an export at all; an empty result means "no models in the file".
Json modelExportEntries(const QByteArray& fileContent);

} // namespace quenda
