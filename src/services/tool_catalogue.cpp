// The definitions of the eleven built-in tools, in the order they are offered to the model.

#include "services/tool_service.h"

#include <initializer_list>
#include <utility>

namespace quenda {

namespace {

// One parameter of a tool: its JSON Schema type name and the description the model reads to fill
// it in.
struct Property {
    const char* name;
    const char* type;
    const char* description;
};

// Builds one entry in the function-calling form {"type": "function", "function": {"name",
// "description", "parameters"}}, where parameters is an object schema. Each property gets only a
// type and a description. The required names are emitted as given and are not checked against the
// properties.
Json definition(const char* name, const char* description, std::initializer_list<Property> properties,
                std::initializer_list<const char*> required) {
    Json props = Json::object();
    // Properties are keyed by name, so a repeated name would replace the earlier entry.
    for (const Property& p : properties)
        props[p.name] = Json{{"type", p.type}, {"description", p.description}};
    // Made an explicit array so that an empty required list is still sent as [].
    Json requiredList = Json::array();
    for (const char* r : required)
        requiredList.push_back(r);
    Json parameters = Json::object();
    parameters["type"] = "object";
    parameters["properties"] = std::move(props);
    parameters["required"] = std::move(requiredList);
    Json function = Json::object();
    function["name"] = name;
    function["description"] = description;
    function["parameters"] = std::move(parameters);
    Json tool = Json::object();
    tool["type"] = "function";
    tool["function"] = std::move(function);
    return tool;
}

// The defaults named in the descriptions (30 results, 2 context lines, a 60-second timeout, the
// workspace root) are text for the model only; nothing in this file applies them.
Json buildDefinitions() {
    Json tools = Json::array();
    tools.push_back(definition("read_file", "Read the contents of a file in the workspace",
                               {{"path", "string", "Relative path to the file from workspace root"}},
                               {"path"}));
    tools.push_back(definition(
        "write_file", "Write content to a file (creates or overwrites)",
        {{"path", "string", "Relative path to the file"}, {"content", "string", "Content to write"}},
        {"path", "content"}));
    tools.push_back(definition("edit_file", "Edit a file by replacing a specific text segment with new text",
                               {{"path", "string", "Relative path to the file"},
                                {"old_text", "string", "The exact text to find and replace"},
                                {"new_text", "string", "The new text to replace with"}},
                               {"path", "old_text", "new_text"}));
    // content is offered but not required, so create_file may be called with a path alone.
    tools.push_back(definition("create_file", "Create a new file (fails if already exists)",
                               {{"path", "string", "Relative path for the new file"},
                                {"content", "string", "Initial content (optional)"}},
                               {"path"}));
    tools.push_back(definition("delete_file", "Delete a file or directory",
                               {{"path", "string", "Relative path to delete"}}, {"path"}));
    tools.push_back(definition("list_directory", "List all files and directories in a directory",
                               {{"path", "string", "Relative path (\".\" for workspace root)"}}, {"path"}));
    tools.push_back(definition("search_files", "Search for files matching a regex pattern by filename",
                               {{"pattern", "string", "Regex pattern to match filenames"},
                                {"directory", "string", "Directory to search in (default: workspace root)"}},
                               {"pattern"}));
    // Six parameters of three JSON types, of which only query is required; the rest are left to
    // the model to include or omit.
    tools.push_back(definition(
        "grep_search",
        "Search for text or regex pattern in file contents. Returns matching file paths, line numbers, "
        "matched lines, and surrounding context. Automatically skips .git, node_modules, build directories "
        "and binary files.",
        {{"query", "string", "Text or regex pattern to search for"},
         {"directory", "string", "Directory to search in (default: workspace root)"},
         {"include_pattern", "string", "File glob filter, e.g. \"*.dart\" (optional)"},
         {"case_sensitive", "boolean", "Whether the search is case sensitive (default: false)"},
         {"max_results", "integer", "Maximum number of matches to return (default: 30)"},
         {"context_lines", "integer", "Number of context lines before and after each match (default: 2)"}},
        {"query"}));
    tools.push_back(definition("create_directory", "Create a new directory",
                               {{"path", "string", "Relative path for the new directory"}}, {"path"}));
    tools.push_back(definition("get_file_info", "Get metadata about a file or directory",
                               {{"path", "string", "Relative path"}}, {"path"}));
    // The timeout is described in seconds; the command and working directory are the only text
    // parameters.
    tools.push_back(definition(
        "run_command",
        "Execute a shell command in the workspace. Runs via the user's login shell on macOS/Linux, cmd /c on "
        "Windows. Use for: running scripts, git operations, package managers (npm/pip/pub), compiling code, "
        "running tests, grep/find, curl, and any CLI tool. The command runs in the workspace directory by "
        "default. Dangerous commands (rm -rf /, format, shutdown, etc.) are blocked.",
        {{"command", "string",
          "The shell command to execute (e.g. \"ls -la\", \"git status\", \"npm install\")"},
         {"working_directory", "string",
          "Relative path for the working directory (default: workspace root). Must be within the workspace."},
         {"timeout", "integer", "Timeout in seconds (default: 60, max recommended: 300)"}},
        {"command"}));
    return tools;
}

} // namespace

// The function-local static is built on the first call, with initialization the language makes
// thread-safe. Each later call returns a copy of the same array, so a caller may change its result
// without affecting the next caller.
Json ToolService::toolDefinitions() {
    static const Json definitions = buildDefinitions();
    return definitions;
}

} // namespace quenda
