#pragma once

// Enumerations are stored by their value names; these helpers map both ways.

#include "utils/json_text.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace quenda {

template <typename E, size_t N> using EnumNames = std::array<std::pair<E, const char*>, N>;

template <typename E, size_t N> QString enumName(const EnumNames<E, N>& names, E value) {
    for (const auto& [v, name] : names)
        if (v == value) return QString::fromLatin1(name);
    return {};
}

template <typename E, size_t N>
std::optional<E> enumFromName(const EnumNames<E, N>& names, const QString& text) {
    for (const auto& [v, name] : names)
        if (text == QLatin1String(name)) return v;
    return std::nullopt;
}

// Reads an enumeration by exact name; throws JsonFormatError for a name that is not a value.
template <typename E, size_t N>
E enumFromNameStrict(const EnumNames<E, N>& names, const QString& text, const char* what) {
    if (auto v = enumFromName(names, text)) return *v;
    throw JsonFormatError(std::string("unknown ") + what + " \"" + text.toStdString() + "\"");
}

} // namespace quenda
