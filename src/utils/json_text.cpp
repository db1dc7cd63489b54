#include "utils/json_text.h"

#include <QByteArray>

#include <climits>
#include <cmath>

namespace quenda {

namespace {

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        throw JsonFormatError("expected a JSON object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw JsonFormatError(std::string("\"") + key + "\" is not a text");
    return toQ(value->get_ref<const std::string&>());
}

std::optional<int> optionalInt(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        // Read as unsigned: a value beyond the signed range must not wrap round to a negative one.
        const auto n = value->get<unsigned long long>();
        if (n <= static_cast<unsigned long long>(INT_MAX))
            return static_cast<int>(n);
    } else if (value->is_number_integer()) {
        const auto n = value->get<long long>();
        if (n >= INT_MIN && n <= INT_MAX)
            return static_cast<int>(n);
    } else if (value->is_number_float()) {
        // Some writers store whole numbers as 12.0; accept those and nothing fractional. The range
        // is checked before converting: converting a double beyond it is undefined.
        const double d = value->get<double>();
        if (d >= INT_MIN && d <= INT_MAX && d == std::trunc(d))
            return static_cast<int>(d);
    }
    throw JsonFormatError(std::string("\"") + key + "\" is not a whole number");
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw JsonFormatError(std::string("\"") + key + "\" is not true or false");
    return value->get<bool>();
}

Json parseJsonLenient(const QByteArray& bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
}

} // namespace quenda
