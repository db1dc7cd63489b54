#pragma once

// What the MCP screen and its dialogs show for a server, as plain functions of the records.

#include "mcp/mcp_models.h"

#include <QColor>
#include <QString>

#include <optional>

namespace quenda {

// The avatar colour: the sum of the name's UTF-16 code units modulo 6 picks one of six.
QColor mcpAvatarColor(const QString& name);
// The name's first character in upper case, "?" for an empty name.
QString mcpAvatarLetter(const QString& name);
// The line under the name: the last part of a stdio command, or an HTTP server's URL.
QString mcpServerSubtitle(const McpServerConfig& config);

enum class McpStatusTone { outline, orange, green, error };
struct McpStatusLine {
    QString text;
    McpStatusTone tone;
    int maxLines;
};
McpStatusLine mcpStatusLine(const McpServerState& state);

// "KEY=VALUE" lines: a line whose first "=" stands after at least one character; a later key
// replaces an earlier one.
McpStringMap parseKeyValueLines(const QString& text);
QString keyValueLines(const McpStringMap& map);

// The text of "复制为 JSON": {"mcpServers": {<name>: <entry>}} with two-space indentation.
QString mcpCopyAsJson(const McpServerConfig& config);

// The import dialog's reading of the pasted text.
struct McpImportParse {
    QList<McpServerConfig> servers;
    std::optional<QString> error;
};
McpImportParse parseImportText(const QString& text);

// The snack bar after an import.
QString mcpImportSummary(int imported, int skipped);

} // namespace quenda
