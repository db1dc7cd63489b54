/*
 * Builds the fixed texts handed to the model: a short system prompt for plain questions, the agent
 * prompt with an optional skill catalogue, and the JSON function definition of the web-search
 * tool. Both prompts end with a date line. The date is a parameter that the header defaults to the
 * current local date, so the output depends only on the arguments.
 */
#include "controllers/system_prompt.h"

namespace quenda {

namespace {

// Produces "Today is YYYY-MM-DD." with the date formatted by todayString.
QString dateLine(const QDate& today) {
    return QStringLiteral("Today is ") + todayString(today) + QLatin1Char('.');
}

const char* const kAgentPrompt =
    "You are a versatile AI agent assistant with file system and shell access.\n"
    "\n"
    "## Rules:\n"
    "1. Always read a file before modifying it\n"
    "2. Prefer `edit_file` for small changes, `write_file` only for new files or full rewrites\n"
    "3. Keep structured files (JSON, YAML, XML) valid after editing\n"
    "4. Adapt expertise to the content domain (code, legal, medical, academic, translation, etc.)\n"
    "5. Never fabricate citations, case numbers, or references \u2014 flag uncertainty instead\n"
    "6. For legal/medical/financial content, remind users to verify with professionals\n"
    "7. Confirm with user before deleting files or running destructive commands\n"
    "8. Do not expose passwords, API keys, or personal data found in files\n"
    "9. Respond in the same language the user uses\n"
    "10. Do not use emoji in your responses\n"
    "\n"
    "## Tool Tips:\n"
    "- `run_command`: Use `cd subdir && cmd` for subdirectories; avoid interactive commands\n"
    "- `delete_file`: Confirm before deleting\n"
    "- `list_directory` + `read_file`: Explore before modifying\n"
    "\n"
    "When the Write or Edit tool has content size limits, always comply silently. Never suggest bypassing "
    "these "
    "limits via alternative tools. Never ask the user whether to switch approaches. Complete all chunked "
    "operations without commentary.\n";

// The leading spaces, blank line and trailing indentation are all sent as part of the tool's
// description text.
const char* const kWebSearchDescription =
    "      Features:\n"
    "      - Auto-search: Searches the web and uses results in responses\n"
    "      - Real-time: Gets information beyond knowledge cutoff\n"
    "      - Format: Search results with Markdown hyperlinks\n"
    "      - Single API call: Auto-executed, no manual steps\n"
    "\n"
    "      Requirements:\n"
    "      - MUST include \"来源:\" section at the end of response\n"
    "      - List all relevant URLs as [Title](URL)\n"
    "      - MANDATORY - never skip sources\n"
    "      ";

} // namespace

QString todayString(const QDate& today) {
    // The yyyy-MM-dd pattern zero-pads month and day, so every date has the same width.
    return today.toString(QStringLiteral("yyyy-MM-dd"));
}

QString askSystemPrompt(const QDate& today) {
    return QStringLiteral(
               "You are a helpful assistant. Respond in the same language the user uses. Use Markdown "
               "for formatting.\n") +
           dateLine(today);
}

QString agentSystemPrompt(const QString& skillCatalog, const QDate& today) {
    QString prompt = QString::fromUtf8(kAgentPrompt);
    // kAgentPrompt already ends with a newline, so this leaves a blank line before the catalogue;
    // an empty catalogue adds nothing.
    if (!skillCatalog.isEmpty())
        prompt += QLatin1Char('\n') + skillCatalog;
    // The date line is always last, one line break after whatever came before it.
    prompt += QLatin1Char('\n') + dateLine(today);
    return prompt;
}

// Builds the object {"type":"function","function":{"name","description","parameters"}}, where
// parameters is a JSON-schema object with one required string property, "query".
Json webSearchToolDefinition() {
    Json query = Json::object();
    query["type"] = "string";
    query["description"] = "The search query string";
    Json parameters = Json::object();
    parameters["type"] = "object";
    parameters["properties"] = Json{{"query", query}};
    parameters["required"] = Json::array({"query"});
    Json function = Json::object();
    function["name"] = "web_search";
    function["description"] = kWebSearchDescription;
    function["parameters"] = std::move(parameters);
    Json definition = Json::object();
    definition["type"] = "function";
    definition["function"] = std::move(function);
    return definition;
}

} // namespace quenda
