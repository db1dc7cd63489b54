#pragma once

// Lenient reading of what a model server sends: a member of an unexpected type reads as absent,
// so one odd field never costs the rest of an event.

#include "utils/json_text.h"

#include <optional>
#include <string>

namespace quenda {

// The member `key` when `object` is an object holding an object there.
inline const Json* objectAt(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The member `key` when `object` is an object holding an array there.
inline const Json* arrayAt(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The text member `key`, none when absent or not text.
inline std::optional<std::string> textAt(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The whole-number member `key` (within int range), none when absent or not a whole number.
inline std::optional<int> intAt(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer()) {
        const long long v = it->get<long long>();
        if (v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int>(v);
    } else if (it->is_number_unsigned()) {
        const unsigned long long v = it->get<unsigned long long>();
        if (v <= INT32_MAX)
            return static_cast<int>(v);
    }
    return std::nullopt;
}

inline bool hasKey(const Json& object, const char* key) {
    return object.is_object() && object.contains(key);
}

} // namespace quenda
