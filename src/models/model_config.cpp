/*
 * Converts model settings to and from stored JSON and names the API providers. Reading is lenient
 * throughout: text members fall back to "", an unknown provider falls back to proxy, and the two
 * token limits are taken only when they are positive integers that fit an int. Of the optional
 * members, only the thinking budget is left out of the output when unset.
 */
#include "models/model_config.h"

#include "constants/model_context_limits.h"
#include "models/enum_names.h"

namespace quenda {

namespace {

constexpr EnumNames<ApiProvider, 4> kProviders{{{ApiProvider::proxy, "proxy"},
                                                {ApiProvider::openai, "openai"},
                                                {ApiProvider::anthropic, "anthropic"},
                                                {ApiProvider::gemini, "gemini"}}};

// Any missing or non-string value gives "" and never throws.
QString textOr(const Json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? toQ(it->get<std::string>()) : QString();
}

} // namespace

QString apiProviderName(ApiProvider provider) {
    return enumName(kProviders, provider);
}
std::optional<ApiProvider> apiProviderFromName(const QString& name) {
    return enumFromName(kProviders, name);
}

// A set maxContextTokens replaces the inference from the model id entirely.
int ModelConfig::effectiveMaxContextTokens() const {
    return maxContextTokens ? *maxContextTokens : inferMaxContextTokens(model);
}

Json ModelConfig::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    j["base_url"] = toStd(baseUrl);
    j["api_key"] = toStd(apiKey);
    j["model"] = toStd(model);
    j["enabled"] = enabled;
    j["provider"] = toStd(apiProviderName(provider));
    j["max_context_tokens"] = quenda::toJson(maxContextTokens);
    // Only when set, so that models without one are stored as they always were.
    if (thinkingBudget)
        j["thinking_budget"] = *thinkingBudget;
    return j;
}

ModelConfig ModelConfig::fromJson(const Json& map) {
    if (!map.is_object()) throw JsonFormatError("a model is not an object");
    ModelConfig m;
    m.id = textOr(map, "id");
    m.name = textOr(map, "name");
    m.baseUrl = textOr(map, "base_url");
    m.apiKey = textOr(map, "api_key");
    m.model = textOr(map, "model");
    auto enabled = map.find("enabled");
    // Only an explicit false disables the model; a missing or non-boolean value reads as enabled.
    m.enabled = enabled == map.end() || !enabled->is_boolean() || enabled->get<bool>();
    m.provider = apiProviderFromName(textOr(map, "provider")).value_or(ApiProvider::proxy);
    // The range check keeps the cast exact. A value of 0, -1, 5000000000 or 1.5 leaves the limit
    // unset, so effectiveMaxContextTokens falls back to inference.
    auto limit = map.find("max_context_tokens");
    if (limit != map.end() && limit->is_number_integer() && limit->get<long long>() > 0 &&
        limit->get<long long>() <= INT_MAX)
        m.maxContextTokens = static_cast<int>(limit->get<long long>());
    auto budget = map.find("thinking_budget");
    // The same rule as the context limit applies; an unaccepted value leaves the budget unset.
    if (budget != map.end() && budget->is_number_integer() && budget->get<long long>() > 0 &&
        budget->get<long long>() <= INT_MAX)
        m.thinkingBudget = static_cast<int>(budget->get<long long>());
    return m;
}

} // namespace quenda
