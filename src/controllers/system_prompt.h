#pragma once

// The fixed texts the chat controller gives the model: the system prompts of both modes and the
// definition of the web-search tool.

#include "utils/json_text.h"

#include <QDate>
#include <QString>

namespace quenda {

// Today's local date as YYYY-MM-DD.
QString todayString(const QDate& today = QDate::currentDate());

// "You are a helpful assistant. ..." and the date line.
QString askSystemPrompt(const QDate& today = QDate::currentDate());

// The agent prompt, the skill catalogue when there is one, and the date line.
QString agentSystemPrompt(const QString& skillCatalog, const QDate& today = QDate::currentDate());

// The function definition map of "web_search".
Json webSearchToolDefinition();

} // namespace quenda
