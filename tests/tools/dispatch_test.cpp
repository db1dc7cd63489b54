// The catalogue offered to the model and the dispatcher: argument handling before any tool runs.

#include "services/tool_arguments.h"
#include "tool_fixture.h"

#include <QList>

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using Dispatch = ToolWorkspace;

// Checks the shape of every definition, then pins exact texts and property order for a few; the
// indices used below follow the name list.
TEST(ToolCatalogue, ElevenDefinitionsInOrderWithTheirSchemas) {
    const Json tools = ToolService::toolDefinitions();
    std::vector<std::string> names;
    for (const Json& tool : tools) {
        EXPECT_EQ(tool["type"], "function");
        const Json& function = tool["function"];
        names.push_back(function["name"]);
        EXPECT_EQ(function["parameters"]["type"], "object");
        // Every required member is a listed property; every property has a type and a description.
        for (const Json& required : function["parameters"]["required"])
            EXPECT_TRUE(function["parameters"]["properties"].contains(required)) << function["name"];
        for (const auto& [key, property] : function["parameters"]["properties"].items()) {
            EXPECT_TRUE(property.contains("type")) << key;
            EXPECT_TRUE(property.contains("description")) << key;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"read_file", "write_file", "edit_file", "create_file",
                                               "delete_file", "list_directory", "search_files", "grep_search",
                                               "create_directory", "get_file_info", "run_command"}));

    // Index 7 is grep_search, 5 is list_directory, 10 is run_command and 1 is write_file.
    const Json& grep = tools[7]["function"];
    EXPECT_EQ(
        grep["description"],
        "Search for text or regex pattern in file contents. Returns matching file paths, line numbers, "
        "matched lines, and surrounding context. Automatically skips .git, node_modules, build directories "
        "and binary files.");
    // The properties are compared in order, so their declared order matters to this check.
    std::vector<std::string> grepProperties;
    for (const auto& [key, property] : grep["parameters"]["properties"].items())
        grepProperties.push_back(key);
    EXPECT_EQ(grepProperties, (std::vector<std::string>{"query", "directory", "include_pattern",
                                                        "case_sensitive", "max_results", "context_lines"}));
    EXPECT_EQ(grep["parameters"]["properties"]["case_sensitive"]["type"], "boolean");
    EXPECT_EQ(grep["parameters"]["properties"]["include_pattern"]["description"],
              "File glob filter, e.g. \"*.dart\" (optional)");

    const Json& list = tools[5]["function"];
    EXPECT_EQ(list["parameters"]["properties"]["path"]["description"],
              "Relative path (\".\" for workspace root)");
    const Json& run = tools[10]["function"];
    EXPECT_EQ(run["parameters"]["required"], Json::array({"command"}));
    EXPECT_EQ(run["parameters"]["properties"]["timeout"]["type"], "integer");
    EXPECT_EQ(run["parameters"]["properties"]["command"]["description"],
              "The shell command to execute (e.g. \"ls -la\", \"git status\", \"npm install\")");
    EXPECT_EQ(tools[1]["function"]["parameters"]["required"], Json::array({"path", "content"}));
}

// Rendered like a map: keys bare in insertion order, strings unquoted, an empty string as nothing
// after the colon, and a whole-valued float keeps its ".0".
TEST(ToolArguments, MapRenderedAsText) {
    struct Case {
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {R"({})", "{}"},
        {R"({"path": "", "foo": 1})", "{path: , foo: 1}"},
        {R"({"a": "x y", "b": true, "c": null, "d": 1.5, "e": 2.0})",
         "{a: x y, b: true, c: null, d: 1.5, e: 2.0}"},
        {R"({"n": {"k": "v"}, "l": [1, "two"]})", "{n: {k: v}, l: [1, two]}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderArgumentMap(Json::parse(c.json)).toStdString(), c.text) << c.json;
}

// Aliases are tried in a fixed order where file_path outranks filename, null counts as absent, and
// white space around the value, ideographic space included, is trimmed; with no alias the result
// is empty.
TEST(ToolArguments, PathTakenFromTheFirstPresentAlias) {
    EXPECT_EQ(extractPath(Json{{"filename", "b"}, {"file_path", " a "}}), "a");
    EXPECT_EQ(extractPath(Json{{"path", nullptr}, {"file", "c"}}), "c");
    EXPECT_EQ(extractPath(Json{{"filepath", "\u3000d\t"}}), "d");
    EXPECT_EQ(extractPath(Json{{"other", "x"}}), "");
}

// The _parse_error marker stops dispatch before the tool runs: the raw text is echoed, or empty
// when it is absent, together with a retry hint.
TEST_F(Dispatch, MalformedArgumentsAreReportedBeforeAnything) {
    const Json result = call("read_file", {{"_parse_error", "Unexpected end"}, {"_raw_arguments", "{\"pa"}});
    EXPECT_EQ(result,
              Json::parse(R"({"success": false, "error": "Failed to parse tool arguments: Unexpected end",
                                     "raw_arguments": "{\"pa", "hint": "The arguments JSON was malformed. Please retry."})"));
    EXPECT_EQ(call("run_command", {{"_parse_error", "x"}})["raw_arguments"], "");
}

// received_args takes two forms: the object itself for web_search, and the rendered text for
// run_command and the path tools.
TEST_F(Dispatch, MissingParametersEchoTheArguments) {
    Json result = call("web_search", {{"q", "cats"}});
    EXPECT_EQ(result["error"], "Missing required parameter: query");
    EXPECT_EQ(result["received_args"], Json({{"q", "cats"}})); // as a JSON object

    result = call("run_command", {{"cmd", "ls"}, {"timeout", 5}});
    EXPECT_EQ(result["error"], "Missing required parameter: command");
    EXPECT_EQ(result["received_args"], "{cmd: ls, timeout: 5}"); // as text

    // A path of blanks is no path; a name outside the catalogue asks for its path first.
    for (const char* name : {"read_file", "write_file", "delete_file", "get_file_info", "no_such_tool"}) {
        result = call(name, {{"path", "  "}});
        EXPECT_EQ(result["error"], "Missing required parameter: path") << name;
        EXPECT_EQ(result["received_args"], "{path:   }") << name;
    }
    // Only with a non-blank path does an unknown name reach the unknown-tool error.
    EXPECT_EQ(error("no_such_tool", {{"path", "a"}}), "Unknown tool: no_such_tool");
}

// Every alias yields the same content and reports the path under the key "path".
TEST_F(Dispatch, PathAliasesBehaveLikePath) {
    write("notes/a.txt", "hello");
    for (const char* key : {"path", "file_path", "filepath", "file", "filename"}) {
        const Json result = call("read_file", {{key, "notes/a.txt"}});
        EXPECT_EQ(result["content"], "hello") << key;
        EXPECT_EQ(result["path"], "notes/a.txt") << key;
    }
}

// An empty object and null arguments both fall back to ".", and the count covers the single file.
TEST_F(Dispatch, ListDirectoryWithoutPathListsTheRoot) {
    write("a.txt", "x");
    const Json result = call("list_directory", Json::object());
    EXPECT_EQ(result["path"], ".");
    EXPECT_EQ(result["count"], 1);
    EXPECT_EQ(call("list_directory", Json())["path"], "."); // null arguments count as none
}

// A string where a number or boolean belongs, an array where a string or object belongs: each
// raises JsonFormatError instead of being converted.
TEST_F(Dispatch, ArgumentsOfTheWrongTypeThrow) {
    const std::pair<const char*, Json> cases[] = {
        {"read_file", {{"path", 5}}},
        {"write_file", {{"path", "a"}, {"content", Json::array()}}},
        {"grep_search", {{"query", "x"}, {"max_results", "10"}}},
        {"grep_search", {{"query", "x"}, {"case_sensitive", "yes"}}},
        {"run_command", {{"command", "true"}, {"timeout", "5"}}},
        {"web_search", {{"query", 1}}},
        {"read_file", Json::array({"a"})},
    };
    // The error reaches the awaiting coroutine (QCoro::waitFor itself would never return).
    const auto thrown = [](ToolService& tools, QString name, Json arguments) -> QCoro::Task<std::string> {
        try {
            co_await tools.executeTool(name, arguments);
        } catch (const JsonFormatError& error) {
            co_return error.what();
        }
        co_return "";
    };
    // A non-empty message shows the error was thrown and caught.
    for (const auto& [name, arguments] : cases)
        EXPECT_NE(QCoro::waitFor(thrown(*service, name, arguments)), "") << arguments.dump();
    // Fractional numbers are made whole.
    write("a.txt", "1\n2\n3\n");
    // max_results 1.9 becomes 1, as the single match among three digit lines shows, and
    // context_lines 0.5 is accepted as well.
    EXPECT_EQ(
        call("grep_search", {{"query", "\\d"}, {"max_results", 1.9}, {"context_lines", 0.5}})["match_count"],
        1);
}

// With no search function set, the call fails with this exception message.
TEST_F(Dispatch, WebSearchWithoutAConfigurationFailsClearly) {
    EXPECT_EQ(error("web_search", {{"query", "cats"}}), "Exception: Web search is not configured");
}

TEST_F(Dispatch, WebSearchReportsHitsOrTheFailure) {
    QStringList asked;
    // The stub records each query; for "fail" it throws inside the coroutine, and the message must
    // come through unchanged as the error.
    service->setWebSearch([&asked](QString query) -> QCoro::Task<QList<WebSearchHit>> {
        asked.append(query);
        if (query == QLatin1String("fail"))
            throw std::runtime_error("Exception: HTTP 401: Unauthorized");
        co_return QList<WebSearchHit>{{"T1", "https://a", "s1"}, {"T2", "https://b", ""}};
    });
    EXPECT_EQ(call("web_search", {{"query", "cats"}}),
              Json::parse(R"({"success": true, "query": "cats", "results": [
        {"title": "T1", "url": "https://a", "snippet": "s1"}, {"title": "T2", "url": "https://b", "snippet": ""}],
        "count": 2})"));
    EXPECT_EQ(error("web_search", {{"query", "fail"}}), "Exception: HTTP 401: Unauthorized");
    // An empty query never reaches the stub, as the recorded list shows.
    call("web_search", {{"query", ""}});
    EXPECT_EQ(asked, (QStringList{"cats", "fail"})); // an empty query does not search
}

TEST_F(Dispatch, ACallOutlivesItsService) {
    // The chat controller may rebuild its services while a command runs.
    QCoro::Task<QString> running = service->executeTool("run_command", {{"command", "sleep 0.3; echo done"}});
    // Dropping the service while the command sleeps leaves the pending task intact, and it still
    // yields the output.
    service.reset();
    const Json result = Json::parse(QCoro::waitFor(running).toStdString());
    EXPECT_EQ(result["stdout"], "done\n");
}

} // namespace
