/*
 * Converts a quick input to and from a three-member JSON object. Any missing or non-text member
 * reads as "", and only a non-object map throws.
 */
#include "models/quick_input.h"

namespace quenda {

Json QuickInput::toJson() const {
    Json j = Json::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    j["content"] = toStd(content);
    return j;
}

QuickInput QuickInput::fromJson(const Json& map) {
    if (!map.is_object()) throw JsonFormatError("a quick input is not an object");
    auto text = [&](const char* key) {
        auto it = map.find(key);
        return it != map.end() && it->is_string() ? toQ(it->get<std::string>()) : QString();
    };
    return {text("id"), text("name"), text("content")};
}

} // namespace quenda
