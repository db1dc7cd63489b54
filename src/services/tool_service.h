#pragma once

// The agent's built-in tools: the catalogue offered to the model and the dispatcher that runs one
// call. Every tool answers with the text of a JSON object whose first member is "success";
// failures carry "error". File tools are confined to the workspace folder (and the personal
// skills folder); "run_command" runs inside the workspace with a time limit.

#include "services/tool_cancellation.h"
#include "utils/json_text.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quenda {

// One hit of a web search, as the "web_search" tool reports it.
struct WebSearchHit {
    QString title;
    QString url;
    QString snippet;
};

// Performs one web search; throws std::exception with the reason when the search fails.
using WebSearchFunction = std::function<QCoro::Task<QList<WebSearchHit>>(QString query)>;

class ToolService {
public:
    explicit ToolService(QString workspacePath);

    // The eleven function definition maps ({"type": "function", "function": {"name",
    // "description", "parameters"}}), in catalogue order.
    static Json toolDefinitions();

    // Runs the named tool and returns its result JSON text; throws std::exception (e.g.
    // JsonFormatError) only for arguments of the wrong JSON type. `cancel` (the turn's) stops
    // searches and walks and ends a running command.
    QCoro::Task<QString> executeTool(QString name, Json arguments, ToolCancellationPtr cancel = nullptr);

    QString workspacePath() const;

    // Where "web_search" sends its queries. Without one, the tool answers that web search is not
    // configured.
    void setWebSearch(WebSearchFunction search);

    // The "web_search" tool: {"success": true, "query", "results": [{"title", "url", "snippet"}],
    // "count"}, or {"success": false, "error"} when the search fails.
    QCoro::Task<QString> webSearch(QString query);

private:
    QString _workspacePath;
    WebSearchFunction _webSearch;
};

} // namespace quenda
