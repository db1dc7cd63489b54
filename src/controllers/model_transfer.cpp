/*
 * Builds the model export document, reads it back, and turns the counts of an import into the
 * notice text. modelExportJson serializes each ModelConfig through its own toJson, under a version
 * number and the local export time. modelExportEntries is the reading side: it parses leniently
 * and hands back only the "models" array, and the caller converts that array entry by entry.
 */
#include "controllers/model_transfer.h"

#include "utils/date_time.h"

#include <QStringList>

#include <stdexcept>

namespace quenda {

QString modelImportMessage(const ModelImportResult& result) {
    if (result.error)
        return *result.error;
    QStringList parts;
    // Zero counts are left out of the notice. For example {imported 2, skipped 0, failed 1} gives
    // "导入完成: 2 个成功, 1 个失败", and all zeros with no error gives "已取消".
    if (result.imported)
        parts << QString::number(result.imported) + QStringLiteral(" 个成功");
    if (result.skipped)
        parts << QString::number(result.skipped) + QStringLiteral(" 个跳过");
    if (result.failed)
        parts << QString::number(result.failed) + QStringLiteral(" 个失败");
    if (parts.isEmpty())
        return QStringLiteral("已取消");
    return QStringLiteral("导入完成: ") + parts.join(QStringLiteral(", "));
}

QString suggestedModelExportFileName(const QDateTime& now) {
    return QStringLiteral("models_config_") + QString::number(now.toMSecsSinceEpoch()) +
           QStringLiteral(".json");
}

Json modelExportJson(const QList<ModelConfig>& models, const QDateTime& exportedAt) {
    Json list = Json::array();
    for (const ModelConfig& model : models)
        list.push_back(model.toJson());
    Json j = Json::object();
    j["version"] = 1;
    j["exported_at"] = toStd(formatLocalIso(exportedAt));
    j["models"] = std::move(list);
    return j;
}

Json modelExportEntries(const QByteArray& fileContent) {
    // A document that does not parse comes back as a discarded value rather than a thrown
    // exception, which is why it is tested here.
    const Json document = parseJsonLenient(fileContent);
    if (document.is_discarded())
        throw std::runtime_error("the file is not valid JSON");
    if (!document.is_object())
        throw std::runtime_error("the file does not hold a model export");
    auto models = document.find("models");
    // A missing or null "models" member is not an error. It reads as an empty list, which
    // importModels reports as a file without models.
    if (models == document.end() || models->is_null())
        return Json::array();
    if (!models->is_array())
        throw std::runtime_error("\"models\" is not a list");
    return *models;
}

} // namespace quenda
