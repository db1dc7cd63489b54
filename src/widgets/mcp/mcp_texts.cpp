/*
 * Stateless helpers that turn MCP server data into the page's texts and colours: avatar colour and
 * letter, subtitle, status line, key=value text for environment and headers, copying a server as
 * JSON, parsing pasted import JSON and the import summary. The screen and dialogs call them while
 * building widgets.
 */
#include "widgets/mcp/mcp_texts.h"

namespace quenda {

// The colour is chosen by the sum of the UTF-16 code units modulo 6. The same name always gets the
// same colour, and names with the same letters in another order share one. For example, "a" (97)
// gives 97 % 6 = 1, the second colour.
QColor mcpAvatarColor(const QString& name) {
    static const QColor colors[] = {QColor(0x6A, 0xAA, 0xF0), QColor(0x7B, 0xC8, 0x7E),
                                    QColor(0xFF, 0x8A, 0x65), QColor(0xBA, 0x68, 0xC8),
                                    QColor(0x4D, 0xB6, 0xAC), QColor(0xFF, 0xB7, 0x4D)};
    quint64 sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    return colors[sum % 6];
}

QString mcpAvatarLetter(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A name that starts with a surrogate pair keeps both code units, so the first character is
    // not split in half.
    const qsizetype length = (name.size() > 1 && name[0].isHighSurrogate()) ? 2 : 1;
    return name.left(length).toUpper();
}

QString mcpServerSubtitle(const McpServerConfig& config) {
    if (config.type == McpTransportType::stdio) {
        if (!config.command || config.command->isEmpty())
            return QStringLiteral("Stdio");
        // The subtitle is the last path segment of the command, for example "/usr/bin/node"
        // becomes "node".
        return config.command->split(QLatin1Char('/')).last();
    }
    if (!config.url || config.url->isEmpty())
        return QStringLiteral("Streamable HTTP");
    return *config.url;
}

McpStatusLine mcpStatusLine(const McpServerState& state) {
    switch (state.status) {
    case McpServerStatus::disconnected:
        return {state.config.enabled ? QStringLiteral("未连接") : QStringLiteral("已禁用"),
                McpStatusTone::outline, 2};
    case McpServerStatus::connecting:
        return {QStringLiteral("连接中..."), McpStatusTone::orange, 2};
    case McpServerStatus::connected:
        return {QStringLiteral("已连接"), McpStatusTone::green, 2};
    case McpServerStatus::error:
        break;
    }
    QString text = state.error.value_or(QString());
    if (text.isEmpty())
        text = QStringLiteral("连接失败");
    const qsizetype socket = text.indexOf(QLatin1String("SocketException:"));
    // Only the first occurrence is replaced. The 16 is the length of "SocketException:".
    if (socket >= 0)
        text.replace(socket, 16, QStringLiteral("连接失败:"));
    return {text, McpStatusTone::error, 4};
}

McpStringMap parseKeyValueLines(const QString& text) {
    McpStringMap map;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // equals < 1 skips lines with no '=' (index -1) and lines that start with '=', which have
        // no key. Only the first '=' splits the line, so "A=b=c" gives key A and value "b=c".
        if (equals < 1)
            continue;
        setEntry(map, line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return map;
}

QString keyValueLines(const McpStringMap& map) {
    QStringList lines;
    // The reverse of parseKeyValueLines: one key=value line per entry, in the map's iteration
    // order.
    for (const auto& [key, value] : map)
        lines << key + QLatin1Char('=') + value;
    return lines.join(QLatin1Char('\n'));
}

QString mcpCopyAsJson(const McpServerConfig& config) {
    Json servers = Json::object();
    // The server is wrapped in the same {"mcpServers": {name: entry}} shape that import reads, and
    // dumped with 2-space indentation.
    servers[toStd(config.name)] = config.toImportEntry();
    const Json document = {{"mcpServers", servers}};
    return toQ(document.dump(2));
}

McpImportParse parseImportText(const QString& text) {
    McpImportParse parse;
    // Blank text yields neither servers nor an error.
    if (text.trimmed().isEmpty())
        return parse;
    Json document;
    try {
        document = Json::parse(text.toStdString());
    } catch (const Json::parse_error& error) {
        parse.error = QStringLiteral("JSON 解析失败：") + QString::fromUtf8(error.what());
        return parse;
    }
    if (!document.is_object()) {
        parse.error = QStringLiteral("顶层必须是 JSON 对象");
        return parse;
    }
    // A valid object from which no server can be taken is also reported as an error.
    parse.servers = parseMcpImport(document);
    if (parse.servers.isEmpty())
        parse.error = QStringLiteral("未找到可导入的服务器配置");
    return parse;
}

QString mcpImportSummary(int imported, int skipped) {
    // The skipped count is mentioned only when it is nonzero.
    if (skipped == 0)
        return QStringLiteral("已导入 %1 个服务器").arg(imported);
    return QStringLiteral("已导入 %1 个，跳过 %2 个（名称重复）").arg(imported).arg(skipped);
}

} // namespace quenda
