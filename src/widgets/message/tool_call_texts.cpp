/*
 * Turns lists of calls into the strings and flags the cards draw: whether a call is done or can be
 * opened, the header counts and total time, a per-call label and a summary read from the JSON
 * arguments, and the result text. The card a call belongs to comes from a classifier function kept
 * in one static slot, set by setToolCallKindClassifier and read on each toolCallKind call; with
 * none set, every call is a tool.
 */
#include "widgets/message/tool_call_texts.h"

#include "utils/json_text.h"

#include <QHash>

namespace quenda {

namespace {
ToolCallKindClassifier& classifierSlot() {
    // A function-local static, null until set, so the slot exists before any caller uses it.
    static ToolCallKindClassifier classifier = nullptr;
    return classifier;
}

// Reads a key of the arguments object as text: a string as its content, any other value as its
// JSON text. Non-object arguments, an absent key and null all give an empty string.
QString argument(const ToolCall& call, const char* key) {
    if (!call.arguments.is_object())
        return {};
    auto found = call.arguments.find(key);
    if (found == call.arguments.end() || found->is_null())
        return {};
    return found->is_string() ? toQ(found->get<std::string>()) : toQ(found->dump());
}

int doneCount(const QList<ToolCall>& calls) {
    int done = 0;
    for (const ToolCall& call : calls)
        done += isCallDone(call) ? 1 : 0;
    return done;
}

// The suffix exists only when a total is known, e.g. " · 1.2s"; the card header splits at that " ·
// ".
QString timeSuffix(const QList<ToolCall>& calls) {
    const std::optional<qint64> total = totalCallMilliseconds(calls);
    return total ? QStringLiteral(" · ") + formatCallDuration(*total) : QString();
}
} // namespace

void setToolCallKindClassifier(ToolCallKindClassifier classifier) {
    classifierSlot() = classifier;
}

ToolCallKind toolCallKind(const ToolCall& call) {
    return classifierSlot() ? classifierSlot()(call) : ToolCallKind::tool;
}

bool isCallDone(const ToolCall& call) {
    // Done needs a result and no running flag; a call that has a result but is still executing is
    // not done.
    return call.result.has_value() && !call.isExecuting;
}

bool allCallsDone(const QList<ToolCall>& calls) {
    // An empty list never counts as all done, so it gets no finished header and no total time.
    if (calls.isEmpty())
        return false;
    for (const ToolCall& call : calls)
        if (!isCallDone(call))
            return false;
    return true;
}

bool isRowExpandable(const ToolCall& call) {
    return call.result.has_value() && !call.isSuccess;
}

// The span runs from the earliest start to the latest finish, not a sum, so overlapping calls
// count once: calls at 0–2 s and 1–3 s give 3000. A call missing either time gives no total.
std::optional<qint64> totalCallMilliseconds(const QList<ToolCall>& calls) {
    if (!allCallsDone(calls))
        return std::nullopt;
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    for (const ToolCall& call : calls) {
        if (!call.startedAt || !call.finishedAt)
            return std::nullopt;
        if (!first || *call.startedAt < *first)
            first = call.startedAt;
        if (!last || *call.finishedAt > *last)
            last = call.finishedAt;
    }
    return first->msecsTo(*last);
}

QString formatCallDuration(qint64 milliseconds) {
    // Whole milliseconds below a second, else seconds with one decimal: 850 gives "850ms", 12345
    // gives "12.3s".
    if (milliseconds < 1000)
        return QString::number(milliseconds) + QStringLiteral("ms");
    return QString::number(milliseconds / 1000.0, 'f', 1) + QStringLiteral("s");
}

QString callResultText(const QString& result) {
    // Text that does not parse is returned unchanged; parsed JSON is dumped with two-space
    // indents, and bad UTF-8 is replaced instead of throwing.
    const Json parsed = parseJsonLenient(result.toUtf8());
    if (parsed.is_discarded())
        return result;
    return toQ(parsed.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString toolCallLabel(const QString& name) {
    static const QHash<QString, QString> labels = {
        {"read_file", "读取文件"},    {"write_file", "写入文件"},       {"edit_file", "编辑文件"},
        {"create_file", "创建文件"},  {"delete_file", "删除文件"},      {"list_directory", "列出目录"},
        {"search_files", "搜索文件"}, {"create_directory", "创建目录"}, {"get_file_info", "文件信息"},
        {"run_command", "执行命令"},  {"web_search", "网络搜索"},       {"grep_search", "内容搜索"},
    };
    if (auto it = labels.find(name); it != labels.end())
        return it.value();
    // An unknown name has its underscores turned into spaces and each word capitalised:
    // "fetch_url" becomes "Fetch Url".
    QStringList words = QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString toolCallSummary(const ToolCall& call) {
    // Tools whose summary is their path argument.
    static const QStringList pathTools = {"read_file",   "delete_file", "get_file_info",  "write_file",
                                          "create_file", "edit_file",   "list_directory", "create_directory"};
    if (pathTools.contains(call.name))
        return argument(call, "path");
    if (call.name == QLatin1String("search_files"))
        return argument(call, "pattern");
    if (call.name == QLatin1String("web_search") || call.name == QLatin1String("grep_search"))
        return argument(call, "query");
    if (call.name == QLatin1String("run_command")) {
        const QString folder = argument(call, "working_directory");
        const QString command = argument(call, "command");
        // A working folder is put in brackets before the command: "[src] make".
        return folder.isEmpty() ? command : QStringLiteral("[") + folder + QStringLiteral("] ") + command;
    }
    return {};
}

QString toolCardHeader(const QList<ToolCall>& calls) {
    if (allCallsDone(calls))
        return QStringLiteral("已执行 %1 步操作").arg(calls.size()) + timeSuffix(calls);
    return QStringLiteral("正在执行… (%1/%2)").arg(doneCount(calls)).arg(calls.size());
}

QString skillCallLabel(const QString& name) {
    if (name == QLatin1String("read_file"))
        return QStringLiteral("读取技能资源");
    if (name == QLatin1String("run_command"))
        return QStringLiteral("执行技能脚本");
    if (name == QLatin1String("write_file") || name == QLatin1String("create_file"))
        return QStringLiteral("写入技能文件");
    if (name == QLatin1String("edit_file"))
        return QStringLiteral("编辑技能文件");
    return QStringLiteral("技能操作");
}

QString skillCallSubtitle(const ToolCall& call) {
    if (call.name == QLatin1String("run_command"))
        return argument(call, "command");
    const QString path = argument(call, "path");
    // The path is shown relative to the skills folder: the text after the marker and one following
    // separator. The marker is searched in a copy with backslashes turned forward; that keeps the
    // length, so the index also fits the original path. E.g. "C:\x\.quenda\skills\a\b.py" gives
    // "a\b.py"; a path without the marker is shown whole.
    const QString marker = QStringLiteral(".quenda/skills");
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype at = normalized.indexOf(marker);
    if (at < 0)
        return path;
    qsizetype start = at + marker.size();
    if (start < path.size() && (path[start] == QLatin1Char('/') || path[start] == QLatin1Char('\\')))
        ++start;
    return path.mid(start);
}

// Same shape as the tool header: a done/total count while running, then the count plus the time.
QString skillCardHeader(const QList<ToolCall>& calls) {
    if (allCallsDone(calls))
        return QStringLiteral("已执行 %1 项技能操作").arg(calls.size()) + timeSuffix(calls);
    return QStringLiteral("正在执行技能… (%1/%2)").arg(doneCount(calls)).arg(calls.size());
}

} // namespace quenda
