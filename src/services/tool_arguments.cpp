/*
 * Reads single members of a model's tool-call argument map and writes maps and values as text.
 * Every reader goes through member(), which treats a non-object map, a missing key and a JSON null
 * alike as absent. The callers therefore get nullopt or an empty path there. Only a member that is
 * present but of the wrong JSON type throws JsonFormatError. renderValue and renderArgumentMap
 * call each other to write nested maps and lists.
 */
#include "services/tool_arguments.h"

#include "utils/text_util.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenda {

namespace {

// Returns a pointer into `arguments` itself, valid only while that Json lives unchanged; null for
// a non-object, a missing key or a null value.
const Json* member(const Json& arguments, const char* key) {
    if (!arguments.is_object())
        return nullptr;
    const auto it = arguments.find(key);
    if (it == arguments.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Strings go out without quotes, and maps and lists are rebuilt recursively; numbers and booleans
// fall back to the compact JSON dump, so 3.5 gives "3.5" and true gives "true".
QString renderValue(const Json& value) {
    if (value.is_string())
        return toQ(value.get_ref<const std::string&>());
    if (value.is_object())
        return renderArgumentMap(value);
    if (value.is_array()) {
        QStringList items;
        for (const Json& item : value)
            items.append(renderValue(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return toQ(value.dump());
}

} // namespace

QString extractPath(const Json& arguments) {
    // The keys are tried in this order and the first present one decides: with {"path": 5, "file":
    // "a"} the loop stops at "path" and throws, never reaching "file".
    for (const char* key : {"path", "file_path", "filepath", "file", "filename"}) {
        if (const Json* value = member(arguments, key)) {
            if (!value->is_string())
                throw JsonFormatError(std::string("\"") + key + "\" is not a text");
            return trimUnicode(toQ(value->get_ref<const std::string&>()));
        }
    }
    return {};
}

QString renderArgumentMap(const Json& arguments) {
    QStringList entries;
    // A non-object argument gives "{}" rather than an error.
    if (arguments.is_object()) {
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            entries.append(toQ(it.key()) + QStringLiteral(": ") + renderValue(it.value()));
    }
    return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

std::optional<QString> textArgument(const Json& arguments, const char* key) {
    const Json* value = member(arguments, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw JsonFormatError(std::string("\"") + key + "\" is not a text");
    return toQ(value->get_ref<const std::string&>());
}

std::optional<int> wholeNumberArgument(const Json& arguments, const char* key) {
    const Json* value = member(arguments, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        // Unsigned values above INT_MAX become INT_MAX; signed ones are clamped both ways, so
        // -5000000000 gives INT_MIN.
        if (value->is_number_unsigned()) {
            const auto n = value->get<unsigned long long>();
            return n > static_cast<unsigned long long>(std::numeric_limits<int>::max())
                       ? std::numeric_limits<int>::max()
                       : static_cast<int>(n);
        }
        const auto n = value->get<long long>();
        return static_cast<int>(
            std::clamp<long long>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (value->is_number_float()) {
        // The fraction is cut toward zero before clamping: 2.9 gives 2 and -2.9 gives -2. NaN is
        // caught here because it cannot be clamped or cast; infinities end at the int limits.
        const double d = std::trunc(value->get<double>());
        if (std::isnan(d))
            return 0;
        return static_cast<int>(
            std::clamp<double>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    throw JsonFormatError(std::string("\"") + key + "\" is not a number");
}

std::optional<bool> boolArgument(const Json& arguments, const char* key) {
    const Json* value = member(arguments, key);
    if (!value)
        return std::nullopt;
    // Only a JSON boolean passes; 1 or "true" throw rather than convert.
    if (!value->is_boolean())
        throw JsonFormatError(std::string("\"") + key + "\" is not true or false");
    return value->get<bool>();
}

QString plainText(const Json& value) {
    return renderValue(value);
}

} // namespace quenda
