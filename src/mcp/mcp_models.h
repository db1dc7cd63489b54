#pragma once

// The records of the MCP subsystem: a server's tool, the error type of the protocol side, and
// the configuration and state of one configured server.

#include "utils/json_text.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenda {

// One tool of a server, from one element of a "tools/list" answer.
struct McpTool {
    QString name;
    QString description;
    Json inputSchema = Json::object();

    // Throws JsonFormatError when the element is not an object with a text "name".
    static McpTool fromJson(const Json& json);
};

// A failure on the protocol side. Its text form, "McpException(<code or ?>): <message>", is what
// the user and the model see.
class McpException : public std::exception {
public:
    explicit McpException(QString message, std::optional<int> code = std::nullopt);
    const QString& message() const { return _message; }
    std::optional<int> code() const { return _code; }
    QString text() const;
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::optional<int> _code;
    std::string _what;
};

enum class McpTransportType { stdio, streamableHttp };
enum class McpServerStatus { disconnected, connecting, connected, error };

QString mcpTransportTypeName(McpTransportType type);

// Key-value maps keep the order in which their keys first appeared (as the files write them).
using McpStringMap = std::vector<std::pair<QString, QString>>;
void setEntry(McpStringMap& map, const QString& key, const QString& value);

struct McpServerConfig {
    QString name;
    McpTransportType type = McpTransportType::stdio;
    bool enabled = true;
    std::optional<QString> command;
    QStringList args;
    McpStringMap env;
    std::optional<QString> url;
    McpStringMap headers;

    McpServerConfig copyWith(std::optional<bool> enabled) const;

    // One element of "mcp_config.json".
    Json toJson() const;
    // Throws JsonFormatError for an element that cannot be a server.
    static McpServerConfig fromJson(const Json& json);

    // The entry of this server in the shared {"mcpServers": {...}} form.
    Json toImportEntry() const;
    bool operator==(const McpServerConfig&) const = default;
};

// The servers of a pasted {"mcpServers": {...}} document (or of a bare object of servers), in
// document order; a later entry of the same name replaces the earlier one in its place.
QList<McpServerConfig> parseMcpImport(const Json& document);

struct McpServerState {
    McpServerConfig config;
    McpServerStatus status = McpServerStatus::disconnected;
    QList<McpTool> tools;
    std::optional<QString> error;
};

} // namespace quenda
