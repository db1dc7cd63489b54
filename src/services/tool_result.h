#pragma once

// Building the result objects of the agent's tools: the text of one JSON object whose first member
// is "success"; failures carry "error".

#include "utils/json_text.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <stdexcept>
#include <string>

namespace quenda {

// A failure of a tool whose text the model reads: "Exception: " followed by the message.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const QString& message);
};

// {"success": false, "error": error}
Json toolFailure(const QString& error);
// {"success": true}, to be followed by the tool's own members.
Json toolSuccess();

// The JSON text of a result (compact, UTF-8; text that is not valid UTF-8 is replaced, never
// thrown on).
QString resultText(const Json& result);

// The most of one tool result that goes to the model and into the conversation, in characters.
inline constexpr qsizetype kToolResultLimit = 1024 * 1024;

// Whether a result text reports success, read from its leading member ({"success": true, ...})
// without parsing the rest: every tool puts "success" first.
bool leadingSuccess(QStringView result);

// A result text cut to `limit` characters: {"success": <as the result said>, "truncated": true,
// "message": ..., "content": <the first characters of the result text>}; texts within the limit
// come back unchanged.
QString capToolResult(const QString& result, qsizetype limit = kToolResultLimit);

// The text an exception shows to the model.
QString exceptionText(const std::exception& error);

// Local date and time as 2024-05-01T09:30:00.123, the form of every time stamp in tool results.
QString toolTimestamp(const QDateTime& time);

// The same for many time stamps at once (a listing): the system time zone is looked up once, and
// each time stamp is converted without asking the system again.
class TimestampFormatter {
public:
    TimestampFormatter();
    std::string format(qint64 msecsSinceEpoch) const;

private:
    QTimeZone _zone;
};

} // namespace quenda
