#pragma once

// Small helpers for reading and writing the stored JSON forms. Files and requests use
// nlohmann::ordered_json so that keys keep the order in which they are written.

#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace quenda {

using Json = nlohmann::ordered_json;

// A stored document does not have the shape a reader needs; the reader gives up on it.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string toStd(const QString& text) {
    return text.toStdString();
}
inline QString toQ(const std::string& text) {
    return QString::fromStdString(text);
}

inline Json toJson(const QString& text) {
    return Json(text.toStdString());
}
inline Json toJson(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json();
}
inline Json toJson(const std::optional<int>& value) {
    return value ? Json(*value) : Json();
}

// The member `key` of an object when present and not null; throws JsonFormatError when it has
// another type than text.
std::optional<QString> optionalString(const Json& object, const char* key);
// Same for whole numbers.
std::optional<int> optionalInt(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);

inline QString stringOr(const Json& object, const char* key, const QString& fallback) {
    return optionalString(object, key).value_or(fallback);
}

// Parses text as JSON; returns a discarded value (is_discarded()) instead of throwing.
Json parseJsonLenient(const QByteArray& bytes);

} // namespace quenda
