/*
 * Converts the MCP records to and from JSON in two shapes. The app's own config list is read
 * strictly by fromJson, which throws JsonFormatError on malformed entries. The shared mcpServers
 * import form is read leniently by parseMcpImport, which turns any value into text and skips what
 * it cannot use. Key-value maps are ordered vectors kept free of duplicates by setEntry, so their
 * order follows the source document.
 */
#include "mcp/mcp_models.h"

namespace quenda {

// A missing description stays empty. A missing or non-object inputSchema becomes an empty object
// schema, so every tool has parameters to offer.
McpTool McpTool::fromJson(const Json& json) {
    if (!json.is_object())
        throw JsonFormatError("tool is not an object");
    McpTool tool;
    const std::optional<QString> name = optionalString(json, "name");
    if (!name)
        throw JsonFormatError("tool without a name");
    tool.name = *name;
    auto description = json.find("description");
    if (description != json.end() && description->is_string())
        tool.description = toQ(description->get<std::string>());
    auto schema = json.find("inputSchema");
    if (schema != json.end() && schema->is_object())
        tool.inputSchema = *schema;
    else
        tool.inputSchema = Json{{"type", "object"}, {"properties", Json::object()}};
    return tool;
}

// _what is built from text() here, so _message and _code must already be initialised; their
// declaration order before _what ensures that.
McpException::McpException(QString message, std::optional<int> code)
    : _message(std::move(message)), _code(code), _what(text().toStdString()) {}

// E.g. message "boom" with code -32601 reads "McpException(-32601): boom"; without a code it reads
// "McpException(?): boom".
QString McpException::text() const {
    return QStringLiteral("McpException(") + (_code ? QString::number(*_code) : QStringLiteral("?")) +
           QStringLiteral("): ") + _message;
}

QString mcpTransportTypeName(McpTransportType type) {
    // Any type other than stdio maps to "streamableHttp".
    return type == McpTransportType::stdio ? QStringLiteral("stdio") : QStringLiteral("streamableHttp");
}

// A linear search keeps a key at its first position and overwrites its value, so keys never
// repeat; setting a, then b, then a again leaves the order a, b.
void setEntry(McpStringMap& map, const QString& key, const QString& value) {
    for (auto& entry : map) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    map.emplace_back(key, value);
}

namespace {

Json mapToJson(const McpStringMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map)
        object[toStd(key)] = toStd(value);
    return object;
}

// Any JSON value as text: strings as they are, everything else as its JSON text.
QString asText(const Json& value) {
    // E.g. 8080 becomes "8080", true becomes "true" and null becomes "null".
    if (value.is_string())
        return toQ(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    return toQ(value.dump());
}

// Stored maps must hold text values.
McpStringMap storedMap(const Json& json, const char* key) {
    // A missing or null map is empty. Anything else must be an object of strings, or the whole
    // server entry is rejected.
    McpStringMap map;
    auto found = json.find(key);
    if (found == json.end() || found->is_null())
        return map;
    if (!found->is_object())
        throw JsonFormatError(std::string(key) + " is not an object");
    for (auto it = found->begin(); it != found->end(); ++it) {
        if (!it.value().is_string())
            throw JsonFormatError(std::string(key) + " holds a value that is not text");
        setEntry(map, toQ(it.key()), toQ(it.value().get<std::string>()));
    }
    return map;
}

// Imported maps take whatever a document holds, turned into text.
McpStringMap importedMap(const Json& json, const char* key) {
    McpStringMap map;
    auto found = json.find(key);
    // A missing or non-object value is quietly treated as an empty map.
    if (found == json.end() || !found->is_object())
        return map;
    for (auto it = found->begin(); it != found->end(); ++it)
        setEntry(map, toQ(it.key()), asText(it.value()));
    return map;
}

} // namespace

// An empty optional keeps the current enabled flag; every other field is copied unchanged.
McpServerConfig McpServerConfig::copyWith(std::optional<bool> enabledFlag) const {
    McpServerConfig copy = *this;
    if (enabledFlag)
        copy.enabled = *enabledFlag;
    return copy;
}

// args, env and headers are always written, even when empty, while command and url appear only
// when set; fromJson reads this shape back.
Json McpServerConfig::toJson() const {
    Json json = Json::object();
    json["name"] = toStd(name);
    json["type"] = toStd(mcpTransportTypeName(type));
    json["enabled"] = enabled;
    if (command)
        json["command"] = toStd(*command);
    Json argList = Json::array();
    for (const QString& arg : args)
        argList.push_back(toStd(arg));
    json["args"] = argList;
    json["env"] = mapToJson(env);
    if (url)
        json["url"] = toStd(*url);
    json["headers"] = mapToJson(headers);
    return json;
}

McpServerConfig McpServerConfig::fromJson(const Json& json) {
    if (!json.is_object())
        throw JsonFormatError("server is not an object");
    McpServerConfig config;
    const std::optional<QString> name = optionalString(json, "name");
    if (!name)
        throw JsonFormatError("server without a name");
    config.name = *name;
    // A missing type means stdio. "sse" is also accepted as streamableHttp, so such an entry is
    // written back as "streamableHttp".
    const QString type = optionalString(json, "type").value_or(QStringLiteral("stdio"));
    if (type == QLatin1String("stdio"))
        config.type = McpTransportType::stdio;
    else if (type == QLatin1String("streamableHttp") || type == QLatin1String("sse"))
        config.type = McpTransportType::streamableHttp;
    else
        throw JsonFormatError("unknown transport type");
    // A missing enabled flag means the server is enabled.
    config.enabled = optionalBool(json, "enabled").value_or(true);
    config.command = optionalString(json, "command");
    auto args = json.find("args");
    // Null args counts as absent; each element must be a string.
    if (args != json.end() && !args->is_null()) {
        if (!args->is_array())
            throw JsonFormatError("args is not a list");
        for (const Json& arg : *args) {
            if (!arg.is_string())
                throw JsonFormatError("args holds a value that is not text");
            config.args << toQ(arg.get<std::string>());
        }
    }
    config.env = storedMap(json, "env");
    config.url = optionalString(json, "url");
    config.headers = storedMap(json, "headers");
    return config;
}

Json McpServerConfig::toImportEntry() const {
    Json entry = Json::object();
    // Stdio entries always get a command, empty if unset, and leave out empty args and env. Others
    // are written with type "streamable-http" and a url, empty if unset.
    if (type == McpTransportType::stdio) {
        entry["command"] = toStd(command.value_or(QString()));
        if (!args.isEmpty()) {
            Json argList = Json::array();
            for (const QString& arg : args)
                argList.push_back(toStd(arg));
            entry["args"] = argList;
        }
        if (!env.empty())
            entry["env"] = mapToJson(env);
    } else {
        entry["type"] = "streamable-http";
        entry["url"] = toStd(url.value_or(QString()));
        if (!headers.empty())
            entry["headers"] = mapToJson(headers);
    }
    return entry;
}

QList<McpServerConfig> parseMcpImport(const Json& document) {
    QList<McpServerConfig> servers;
    if (!document.is_object())
        return servers;
    auto nested = document.find("mcpServers");
    // Uses the mcpServers object when there is one, and otherwise treats the whole document as the
    // server map; non-object entries are skipped.
    const Json& holder = (nested != document.end() && nested->is_object()) ? *nested : document;
    for (auto it = holder.begin(); it != holder.end(); ++it) {
        const Json& entry = it.value();
        if (!entry.is_object())
            continue;
        McpServerConfig config;
        config.name = toQ(it.key());
        config.enabled = true;
        QString type;
        auto typeValue = entry.find("type");
        if (typeValue != entry.end() && typeValue->is_string())
            type = toQ(typeValue->get<std::string>()).toLower();
        // Any url member makes the entry an HTTP server whatever its type; without one, a type of
        // sse, streamable-http or streamablehttp does. Everything else is stdio.
        const bool http = entry.contains("url") || type == QLatin1String("sse") ||
                          type == QLatin1String("streamable-http") || type == QLatin1String("streamablehttp");
        if (http) {
            config.type = McpTransportType::streamableHttp;
            auto url = entry.find("url");
            // A url that is not a string is turned into text, so null becomes "null".
            config.url = url == entry.end() ? QString() : asText(*url);
            config.headers = importedMap(entry, "headers");
        } else {
            config.type = McpTransportType::stdio;
            auto command = entry.find("command");
            config.command = command == entry.end() ? QString() : asText(*command);
            auto args = entry.find("args");
            if (args != entry.end() && args->is_array())
                for (const Json& arg : *args)
                    config.args << asText(arg);
            config.env = importedMap(entry, "env");
        }
        // A later entry of the same name overwrites the earlier one in place: names a, b, a yield
        // [second a, b].
        bool replaced = false;
        for (McpServerConfig& existing : servers) {
            if (existing.name == config.name) {
                existing = config;
                replaced = true;
            }
        }
        if (!replaced)
            servers.append(config);
    }
    return servers;
}

} // namespace quenda
