/*
 * Turns a conversation into Markdown or indented JSON text, each paired with a file name made from
 * its title. The Markdown form has a title heading, the local creation and update times and a
 * rule. Then, for each message, it has a role heading, a note of the image count when there are
 * images, and the content.
 */
#include "services/conversation_export.h"

#include <QRegularExpression>

namespace quenda {

namespace {

// Heading label for a message's role; a value outside the four listed roles gives an empty label.
QString roleLabel(MessageRole role) {
    switch (role) {
    case MessageRole::user:
        return QStringLiteral("用户");
    case MessageRole::assistant:
        return QStringLiteral("助手");
    case MessageRole::system:
        return QStringLiteral("系统");
    case MessageRole::tool:
        return QStringLiteral("工具");
    }
    return {};
}

} // namespace

QString formatExportDateTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString sanitizeFileName(const QString& title) {
    static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*])"));
    static const QRegularExpression spaces(QStringLiteral(R"([\s\x{FEFF}]+)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString name = title;
    // Forbidden characters are replaced first, then runs of white space, so "a / b" becomes "a _
    // b" and then "a___b". An empty title leaves only the extension as the file name.
    name.replace(forbidden, QStringLiteral("_"));
    name.replace(spaces, QStringLiteral("_"));
    // Never cut a character of two UTF-16 units in half.
    const qsizetype keep = name.size() > 50 && name[49].isHighSurrogate() ? 49 : 50;
    return name.left(keep);
}

ConversationExport exportAsMarkdown(const Conversation& conversation) {
    QStringList lines;
    lines << QStringLiteral("# ") + conversation.title << QString();
    lines << QStringLiteral("> 创建时间: ") + formatExportDateTime(conversation.createdAt)
          << QStringLiteral("> 更新时间: ") + formatExportDateTime(conversation.updatedAt) << QString();
    lines << QStringLiteral("---") << QString();
    for (const ChatMessagePtr& message : conversation.messages) {
        lines << QStringLiteral("### ") + roleLabel(message->role) << QString();
        if (!message->images.isEmpty())
            lines << QStringLiteral("*[包含 %1 张图片]*").arg(message->images.size()) << QString();
        lines << message->content << QString();
    }
    // Every block is followed by an empty string, so the join leaves one blank line between
    // blocks, and the added newline ends the text.
    return {lines.join(QLatin1Char('\n')) + QLatin1Char('\n'),
            sanitizeFileName(conversation.title) + QStringLiteral(".md")};
}

ConversationExport exportAsJson(const Conversation& conversation) {
    return {QString::fromStdString(conversation.toJson().dump(2)),
            sanitizeFileName(conversation.title) + QStringLiteral(".json")};
}

} // namespace quenda
