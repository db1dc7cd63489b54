#include "services/tool_result.h"

#include "utils/date_time.h"

namespace quenda {

ToolError::ToolError(const QString& message)
    : std::runtime_error(toStd(QStringLiteral("Exception: ") + message)) {}

Json toolFailure(const QString& error) {
    Json result = Json::object();
    result["success"] = false;
    result["error"] = toStd(error);
    return result;
}

Json toolSuccess() {
    Json result = Json::object();
    result["success"] = true;
    return result;
}

QString resultText(const Json& result) {
    return toQ(result.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString exceptionText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString toolTimestamp(const QDateTime& time) {
    // A time the file system could not tell (a broken link) shows as the start of the epoch.
    return formatLocalIso(time.isValid() ? time : QDateTime::fromMSecsSinceEpoch(0));
}

} // namespace quenda
