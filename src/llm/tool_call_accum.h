#pragma once

#include "utils/json_text.h"

#include <QString>

#include <optional>
#include <string>

namespace quenda {

// One tool call being streamed in fragments.
struct ToolCallAccum {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::string arguments;
};

// The finished argument text as a map: {} for "", {"_raw": text} for anything that is not a JSON
// object, otherwise the object.
Json parseToolArguments(const std::string& text);

} // namespace quenda
