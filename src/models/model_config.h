#pragma once

#include "utils/json_text.h"

#include <QString>

#include <optional>

namespace quenda {

// Which wire protocol a model speaks.
enum class ApiProvider { proxy, openai, anthropic, gemini };

QString apiProviderName(ApiProvider provider);
std::optional<ApiProvider> apiProviderFromName(const QString& name);

struct ModelConfig {
    QString id;
    QString name;
    QString baseUrl;
    QString apiKey;
    QString model;
    bool enabled = true;
    ApiProvider provider = ApiProvider::proxy;
    std::optional<int> maxContextTokens;
    // Tokens the model may think with (Anthropic, Gemini ask for thinking only when set).
    std::optional<int> thinkingBudget;

    // The user's context size, else the one inferred from the model id.
    int effectiveMaxContextTokens() const;

    Json toJson() const;
    // Lenient: missing text members are "", a missing "enabled" is true and an unknown
    // "provider" reads as proxy. Throws JsonFormatError only for a non-object.
    static ModelConfig fromJson(const Json& map);

    bool operator==(const ModelConfig&) const = default;
};

} // namespace quenda
