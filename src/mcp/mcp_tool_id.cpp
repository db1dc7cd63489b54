/*
 * Turns MCP server and tool names into the tool ids the model sees. cleanMcpName replaces every
 * character outside ASCII letters, digits, "_" and "-", and mcpToolId joins the cleaned names,
 * shortening long results with a hash that is the same in every run.
 */
#include "mcp/mcp_tool_id.h"

namespace quenda {

QString cleanMcpName(const QString& name) {
    QString clean = name;
    for (QChar& c : clean) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return clean;
}

namespace {

// FNV-1a over the UTF-16 code units: the same text gives the same value in every run.
quint32 stableHash(const QString& text) {
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

QString mcpToolId(const QString& server, const QString& tool) {
    const QString id =
        QStringLiteral("mcp__") + cleanMcpName(server) + QStringLiteral("__") + cleanMcpName(tool);
    if (id.size() < 65)
        return id;
    // A 70-character id keeps its first 55 characters, then "_" and 8 hex digits of the hash of
    // all 70, giving 64 characters; a 64-character id is returned unchanged.
    return id.left(55) + QLatin1Char('_') + QStringLiteral("%1").arg(stableHash(id), 8, 16, QLatin1Char('0'));
}

} // namespace quenda
