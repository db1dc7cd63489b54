/*
 * Turns a tool call's accumulated argument text into a JSON object, without throwing on bad input.
 */
#include "llm/tool_call_accum.h"

namespace quenda {

Json parseToolArguments(const std::string& text) {
    if (text.empty())
        return Json::object();
    // With exceptions off, malformed text yields a discarded value.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Valid JSON that is not an object, such as an array or number, is also wrapped.
    if (parsed.is_discarded() || !parsed.is_object()) {
        Json raw = Json::object();
        raw["_raw"] = text;
        return raw;
    }
    return parsed;
}

} // namespace quenda
