/*
 * Names skill levels and recognises tool calls that touch skill files. It searches their text
 * arguments for the skills-folder marker after turning every backslash into a slash, so Windows
 * paths match too.
 */
#include "models/skill.h"

namespace quenda {

namespace {

// The argument as text with every backslash read as a slash; "" when absent or not text.
QString argumentText(const ToolCall& call, const char* key) {
    if (!call.arguments.is_object())
        return {};
    auto it = call.arguments.find(key);
    if (it == call.arguments.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QString skillLevelName(SkillLevel level) {
    return level == SkillLevel::project ? QStringLiteral("project") : QStringLiteral("personal");
}

QString SkillMeta::toString() const {
    return QStringLiteral("SkillMeta(") + name + QStringLiteral(", ") + skillLevelName(level) +
           QLatin1Char(')');
}

bool SkillCallDetector::isSkillCall(const ToolCall& call) {
    const QLatin1String mark(marker);
    // A "path" argument counts for any tool, while "command" is checked only for run_command. For
    // example, the path C:\w\.quenda\skills\x\run.py becomes C:/w/.quenda/skills/x/run.py and
    // matches.
    if (argumentText(call, "path").contains(mark))
        return true;
    return call.name == QLatin1String("run_command") && argumentText(call, "command").contains(mark);
}

bool SkillCallDetector::isSkillMdLoad(const ToolCall& call) {
    const QString path = argumentText(call, "path");
    // The comparison is case-sensitive, so a path ending in "skill.md" does not count.
    return path.endsWith(QLatin1String("SKILL.md")) && path.contains(QLatin1String(marker));
}

} // namespace quenda
