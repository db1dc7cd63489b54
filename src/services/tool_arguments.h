#pragma once

// Reading the argument map that a model sent with a tool call. Members of the wrong JSON type
// throw JsonFormatError; absent and null members give nothing.

#include "utils/json_text.h"

#include <QString>

#include <optional>

namespace quenda {

// The first present member of "path", "file_path", "filepath", "file", "filename", trimmed; ""
// when none is present.
QString extractPath(const Json& arguments);

// The map written as {key: value, key: value}, texts without quotes (nested maps and lists the
// same way).
QString renderArgumentMap(const Json& arguments);

std::optional<QString> textArgument(const Json& arguments, const char* key);
// Any JSON number, made whole by dropping its fraction (and held within the int range).
std::optional<int> wholeNumberArgument(const Json& arguments, const char* key);
std::optional<bool> boolArgument(const Json& arguments, const char* key);

// A value as plain text: texts as they are, anything else in its JSON form.
QString plainText(const Json& value);

} // namespace quenda
