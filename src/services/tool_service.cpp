/*
 * Dispatches one tool call by name and returns the result JSON as text. executeTool copies the
 * service's workspace path and search function before its first suspension, turns a null argument
 * value into an empty object, and turns a recorded parse error into a failure without running any
 * tool. "web_search" and "run_command" are awaited directly as coroutines. Every other name goes
 * through fileWork, which reads its arguments on the calling thread and returns a closure that
 * runInBackground runs off the event loop, together with resultText.
 */
#include "services/tool_service.h"

#include "services/background_work.h"
#include "services/command_runner.h"
#include "services/directory_tools.h"
#include "services/file_tools.h"
#include "services/grep_search.h"
#include "services/tool_arguments.h"
#include "services/tool_result.h"
#include "services/workspace_paths.h"

#include <QDebug>

#include <utility>

namespace quenda {

namespace {

// What the debug log keeps of one call's arguments (file contents can be long).
constexpr qsizetype kLoggedArguments = 2000;

// Builds a failure that names the parameter and echoes what was received under "received_args".
// Callers pass either the arguments object itself ("web_search") or its rendered text as a JSON
// string (the others).
Json missingParameter(const char* name, Json receivedArgs) {
    Json result = toolFailure(QStringLiteral("Missing required parameter: ") + QLatin1String(name));
    result["received_args"] = std::move(receivedArgs);
    return result;
}

// The only tools that accept an empty path. list_directory then lists "." (see fileWork), and the
// two searches never use the path at all; they read their own "directory" argument.
bool pathIsOptional(const QString& name) {
    return name == QLatin1String("list_directory") || name == QLatin1String("search_files") ||
           name == QLatin1String("grep_search");
}

// The work of one file tool, with its arguments already read; runs off the event loop.
using FileWork = std::function<Json()>;

// Reads the arguments of a file tool now (a wrong type throws here) and returns the work, or
// nothing for a name that is not a file tool.
std::optional<FileWork> fileWork(const QString& name, const Json& arguments, const WorkspacePaths& paths,
                                 const QString& path, const ToolCancellationPtr& cancel) {
    // Each closure captures its inputs by value, so it holds no reference into the arguments or
    // the service when it runs on another thread.
    if (name == QLatin1String("read_file"))
        return [paths, path] { return readFile(paths, path); };
    if (name == QLatin1String("write_file")) {
        // A missing "content" reaches writeFile as an empty string instead of failing here;
        // create_file and edit_file treat their text arguments the same way.
        const QString content = textArgument(arguments, "content").value_or(QString());
        return [paths, path, content] { return writeFile(paths, path, content); };
    }
    if (name == QLatin1String("create_file")) {
        const QString content = textArgument(arguments, "content").value_or(QString());
        return [paths, path, content] { return createFile(paths, path, content); };
    }
    if (name == QLatin1String("delete_file"))
        return [paths, path] { return deleteFile(paths, path); };
    if (name == QLatin1String("list_directory")) {
        // An empty path means the workspace root, since relative paths are taken from the
        // workspace.
        const QString folder = path.isEmpty() ? QStringLiteral(".") : path;
        return [paths, folder] { return listDirectory(paths, folder); };
    }
    if (name == QLatin1String("search_files")) {
        const QString pattern = textArgument(arguments, "pattern").value_or(QString());
        const std::optional<QString> directory = textArgument(arguments, "directory");
        return [paths, pattern, directory, cancel] {
            // The cancellation object is captured and its flag is read only when the work runs.
            // Without a cancel object the search gets a null flag.
            return searchFiles(paths, pattern, directory, cancel ? cancel->flag() : nullptr);
        };
    }
    if (name == QLatin1String("grep_search")) {
        GrepRequest request;
        request.query = textArgument(arguments, "query").value_or(QString());
        request.directory = textArgument(arguments, "directory");
        request.includePattern = textArgument(arguments, "include_pattern");
        request.caseSensitive = boolArgument(arguments, "case_sensitive").value_or(false);
        // Defaults apply when an argument is absent: 30 results and 2 context lines.
        request.maxResults = wholeNumberArgument(arguments, "max_results").value_or(30);
        request.contextLines = wholeNumberArgument(arguments, "context_lines").value_or(2);
        return [paths, request, cancel] {
            return grepSearch(paths, request, cancel ? cancel->flag() : nullptr);
        };
    }
    if (name == QLatin1String("edit_file")) {
        const QString oldText = textArgument(arguments, "old_text").value_or(QString());
        const QString newText = textArgument(arguments, "new_text").value_or(QString());
        return [paths, path, oldText, newText] { return editFile(paths, path, oldText, newText); };
    }
    if (name == QLatin1String("create_directory"))
        return [paths, path] { return createDirectory(paths, path); };
    if (name == QLatin1String("get_file_info"))
        return [paths, path] { return getFileInfo(paths, path); };
    // Names that are not file tools end here, and executeTool answers "Unknown tool" for them.
    return std::nullopt;
}

// Shapes the hits into {success, query, results, count}. A missing search function fails without
// suspending. Any std::exception the search throws, including one raised across the co_await,
// becomes a failure result instead of propagating.
QCoro::Task<Json> searchTheWeb(WebSearchFunction search, QString query) {
    if (!search)
        co_return toolFailure(QStringLiteral("Exception: Web search is not configured"));
    try {
        const QList<WebSearchHit> hits = co_await search(query);
        Json results = Json::array();
        for (const WebSearchHit& hit : hits) {
            Json item = Json::object();
            item["title"] = toStd(hit.title);
            item["url"] = toStd(hit.url);
            item["snippet"] = toStd(hit.snippet);
            results.push_back(std::move(item));
        }
        Json result = toolSuccess();
        result["query"] = toStd(query);
        result["results"] = std::move(results);
        result["count"] = hits.size();
        co_return result;
    } catch (const std::exception& error) {
        co_return toolFailure(exceptionText(error));
    }
}

} // namespace

ToolService::ToolService(QString workspacePath) : _workspacePath(std::move(workspacePath)) {}

QString ToolService::workspacePath() const {
    return _workspacePath;
}

void ToolService::setWebSearch(WebSearchFunction search) {
    _webSearch = std::move(search);
}

// Reuses searchTheWeb, so this gives the same text as the "web_search" branch of executeTool.
QCoro::Task<QString> ToolService::webSearch(QString query) {
    const WebSearchFunction search = _webSearch; // the search may outlive this service
    const Json result = co_await searchTheWeb(search, query);
    co_return resultText(result);
}

QCoro::Task<QString> ToolService::executeTool(QString name, Json arguments, ToolCancellationPtr cancel) {
    // Everything this service holds is copied before the first suspension: a call may outlive
    // the service that started it.
    const QString workspace = _workspacePath;
    const WebSearchFunction search = _webSearch;
    // A call sent with no arguments arrives as null and is treated as {}. Any other value that is
    // not an object throws out of executeTool instead of producing a result.
    if (arguments.is_null())
        arguments = Json::object();
    if (!arguments.is_object())
        throw JsonFormatError("tool arguments are not a JSON object");

    // The rendered arguments are cut to kLoggedArguments characters before logging.
    qDebug().noquote() << "[Tool] " + name +
                              " called with args: " + renderArgumentMap(arguments).left(kLoggedArguments);

    // The "_parse_error" key marks arguments that could not be parsed. The failure echoes the raw
    // text, which is empty when "_raw_arguments" is absent or null, and adds a retry hint.
    if (arguments.contains("_parse_error")) {
        const auto raw = arguments.find("_raw_arguments");
        Json result = toolFailure(QStringLiteral("Failed to parse tool arguments: ") +
                                  plainText(arguments["_parse_error"]));
        result["raw_arguments"] =
            toStd(raw == arguments.end() || raw->is_null() ? QString() : plainText(*raw));
        result["hint"] = "The arguments JSON was malformed. Please retry.";
        co_return resultText(result);
    }

    // Handled before the workspace paths are built, because a web search needs no workspace.
    if (name == QLatin1String("web_search")) {
        const QString query = textArgument(arguments, "query").value_or(QString());
        // An empty query is reported the same way as a missing one.
        if (query.isEmpty())
            co_return resultText(missingParameter("query", arguments));
        const Json result = co_await searchTheWeb(search, query);
        co_return resultText(result);
    }

    const WorkspacePaths paths(workspace);

    if (name == QLatin1String("run_command")) {
        CommandRequest request;
        request.command = textArgument(arguments, "command").value_or(QString());
        request.workingDirectory = textArgument(arguments, "working_directory");
        // Without a "timeout" argument the command gets 60 seconds.
        request.timeoutSeconds = wholeNumberArgument(arguments, "timeout").value_or(60);
        if (request.command.isEmpty())
            co_return resultText(missingParameter("command", toStd(renderArgumentMap(arguments))));
        const Json result = co_await runCommand(paths, request, std::chrono::seconds(2), cancel);
        co_return resultText(result);
    }

    // Every remaining name, except the three in pathIsOptional, needs a non-empty path. The check
    // runs before the name is matched, so an unknown tool called without a path reports the
    // missing path rather than "Unknown tool".
    const QString path = extractPath(arguments);
    if (path.isEmpty() && !pathIsOptional(name))
        co_return resultText(missingParameter("path", toStd(renderArgumentMap(arguments))));

    // Arguments are read here on the caller's side, so an argument of the wrong type throws out of
    // executeTool instead of failing inside the background work.
    std::optional<FileWork> work = fileWork(name, arguments, paths, path, cancel);
    if (!work)
        co_return resultText(toolFailure(QStringLiteral("Unknown tool: ") + name));
    // The result's text is written off the event loop too: a listing can make a megabyte of it.
    auto running = runInBackground([work = std::move(*work)] { return resultText(work()); });
    const QString text = co_await running;
    co_return text;
}

} // namespace quenda
