/*
 * Converts the settings records to JSON and back, without touching any file. Each ...ToJson
 * function writes the members under snake_case keys. Each read... function fills an existing
 * record in place and throws JsonFormatError at a wrongly typed member, leaving the members
 * already assigned; the caller decides what to do with that partial record. The optional values
 * (last update check, text scale) are written only when set and are read leniently, so a bad value
 * there falls back to unset instead of failing.
 */
#include "controllers/settings_files.h"

#include "utils/date_time.h"

#include <cmath>

namespace quenda {

namespace {

// An absent value from optionalString becomes an empty QString, so the readers below assign plain
// strings and never see an empty optional.
QString stringMember(const Json& object, const char* key) {
    return optionalString(object, key).value_or(QString());
}

} // namespace

Json appConfigToJson(const AppConfig& config) {
    Json j = Json::object();
    j["workspace_path"] = toStd(config.workspacePath);
    j["theme_mode"] = toStd(themeModeName(config.themeMode));
    j["install_id"] = toStd(config.installId);
    j["first_install_at"] = toStd(config.firstInstallAt);
    // The key is left out when there was no check. readAppConfig resets the field when the key is
    // missing, so absence round-trips as "never checked".
    if (config.lastUpdateCheckAt)
        j["last_update_check_at"] = toStd(formatUtcIso(*config.lastUpdateCheckAt));
    Json ignored = Json::array();
    for (const QString& version : config.ignoredVersions)
        ignored.push_back(toStd(version));
    j["ignored_versions"] = std::move(ignored);
    j["conversation_mode"] = toStd(conversationModeName(config.conversationMode));
    // Written only when set; a scale of 1 is never stored (see setTextScale), so the file holds
    // only a changed size.
    if (config.textScale)
        j["text_scale"] = *config.textScale;
    return j;
}

void readAppConfig(const Json& object, AppConfig& config) {
    if (!object.is_object())
        throw JsonFormatError("the app configuration is not an object");
    // The assignments run in file order, so when a later member throws, the members before it
    // already hold the new values.
    config.workspacePath = stringMember(object, "workspace_path");
    config.themeMode = themeModeFromName(stringMember(object, "theme_mode"));
    config.installId = stringMember(object, "install_id");
    config.firstInstallAt = stringMember(object, "first_install_at");
    // Any text other than exactly "agent", including a missing or empty one, selects ask mode.
    config.conversationMode = stringMember(object, "conversation_mode") == QLatin1String("agent")
                                  ? ConversationMode::agent
                                  : ConversationMode::ask;
    // Read leniently: a time that is missing or cannot be read means "never checked".
    config.lastUpdateCheckAt.reset();
    auto checked = object.find("last_update_check_at");
    if (checked != object.end() && checked->is_string())
        config.lastUpdateCheckAt = parseIsoDateTime(toQ(checked->get<std::string>()));
    // The entries are collected into a local list and assigned only after all of them pass. A bad
    // entry therefore throws before ignoredVersions is replaced, and the previous list stays.
    QStringList ignored;
    auto versions = object.find("ignored_versions");
    if (versions != object.end() && !versions->is_null()) {
        if (!versions->is_array())
            throw JsonFormatError("\"ignored_versions\" is not a list");
        for (const Json& version : *versions) {
            if (!version.is_string())
                throw JsonFormatError("an ignored version is not a text");
            ignored.append(toQ(version.get<std::string>()));
        }
    }
    config.ignoredVersions = ignored;
    // A size that is not a sensible number is left out (normal text), never a reason to fail.
    config.textScale.reset();
    auto scale = object.find("text_scale");
    if (scale != object.end() && scale->is_number()) {
        const double value = scale->get<double>();
        // For example 2.0 is kept, while 1.0 (the default), 0.4, 3.5 and NaN leave textScale
        // unset.
        if (std::isfinite(value) && value >= kMinTextScale && value <= kMaxTextScale && value != 1.0)
            config.textScale = value;
    }
}

Json modelsConfigToJson(const ModelsConfig& config) {
    Json models = Json::array();
    for (const ModelConfig& model : config.models)
        models.push_back(model.toJson());
    Json j = Json::object();
    j["models"] = std::move(models);
    j["active_ask_model"] = toStd(config.activeAskModel);
    j["active_agent_model"] = toStd(config.activeAgentModel);
    return j;
}

void readModelsConfig(const Json& object, ModelsConfig& config) {
    if (!object.is_object())
        throw JsonFormatError("the model configuration is not an object");
    auto models = object.find("models");
    // Models are appended to the list, not replacing it, so the caller must clear the list first.
    // If ModelConfig::fromJson throws, the loop stops with the earlier models already appended.
    if (models != object.end() && !models->is_null()) {
        if (!models->is_array())
            throw JsonFormatError("\"models\" is not a list");
        for (const Json& model : *models)
            config.models.append(ModelConfig::fromJson(model));
    }
    // These are read only after all models passed. When the models throw, both active ids keep
    // their previous values.
    config.activeAskModel = stringMember(object, "active_ask_model");
    config.activeAgentModel = stringMember(object, "active_agent_model");
}

Json quickInputsToJson(const QList<QuickInput>& inputs) {
    Json list = Json::array();
    for (const QuickInput& input : inputs)
        list.push_back(input.toJson());
    return list;
}

void readQuickInputs(const Json& list, QList<QuickInput>& inputs) {
    if (!list.is_array())
        throw JsonFormatError("the quick inputs are not a list");
    // Appends to `inputs` without clearing it. If QuickInput::fromJson throws, the entries read
    // before it stay.
    for (const Json& input : list)
        inputs.append(QuickInput::fromJson(input));
}

QList<QuickInput> defaultQuickInputs() {
    // The ids are fixed texts, so the defaults can be updated or deleted by id like any user
    // entry. Each prompt ends with a blank line before the user's text.
    return {
        {QStringLiteral("default_translate"), QStringLiteral("翻译"),
         QStringLiteral("请将以下内容翻译为英文：\n\n")},
        {QStringLiteral("default_summarize"), QStringLiteral("总结"),
         QStringLiteral("请总结以下内容的要点：\n\n")},
        {QStringLiteral("default_rewrite"), QStringLiteral("改写"),
         QStringLiteral("请改写以下内容，使其更加简洁清晰：\n\n")},
        {QStringLiteral("default_explain_code"), QStringLiteral("解释代码"),
         QStringLiteral("请解释以下代码的功能和逻辑：\n\n")},
        {QStringLiteral("default_continue"), QStringLiteral("续写"),
         QStringLiteral("请根据以下内容继续续写：\n\n")},
    };
}

QByteArray settingsJsonText(const Json& value) {
    // Indents by two spaces and keeps non-ASCII characters as UTF-8 instead of escaping them.
    // Invalid UTF-8 inside a string is replaced rather than making the dump throw.
    return QByteArray::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

} // namespace quenda
