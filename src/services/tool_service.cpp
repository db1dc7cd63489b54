#include "services/tool_service.h"

#include <utility>

namespace quenda {

ToolService::ToolService(QString workspacePath) : _workspacePath(std::move(workspacePath)) {}

Json ToolService::toolDefinitions() {
    return Json::array();
}

QCoro::Task<QString> ToolService::executeTool(QString name, Json arguments) {
    (void)arguments;
    Json result = Json::object();
    result["success"] = false;
    result["error"] = toStd(QStringLiteral("Unknown tool: ") + name);
    co_return toQ(result.dump());
}

QString ToolService::workspacePath() const {
    return _workspacePath;
}

void ToolService::setWebSearch(WebSearchFunction search) {
    _webSearch = std::move(search);
}

} // namespace quenda
