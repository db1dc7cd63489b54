#pragma once

#include <QString>

namespace quenda {

// Every character of `name` that is not an ASCII letter, digit, "_" or "-" replaced by "_".
QString cleanMcpName(const QString& name);

// The id under which the tool `tool` of the server `server` is offered to the model:
// "mcp__" + server + "__" + tool, cleaned; an id of 65 characters or more becomes its first 55
// characters, "_" and 8 hexadecimal digits of a hash of the whole id (64 characters in all).
QString mcpToolId(const QString& server, const QString& tool);

} // namespace quenda
