// Listing a folder and finding files by name.

#include "services/directory_tools.h"
#include "tool_fixture.h"

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using DirectoryTools = ToolWorkspace;

// Collects one string field from every entry in list order, so tests can compare orderings
// directly.
std::vector<std::string> field(const Json& list, const char* key) {
    std::vector<std::string> values;
    for (const Json& item : list)
        values.push_back(item[key]);
    return values;
}

TEST_F(DirectoryTools, ListShowsFoldersFirstAndLeavesOutHiddenFoldersAndJunk) {
    write(".env", "A=1");
    write("b.txt", "xy");
    write("B.txt", "x");
    write("a.md", "");
    write(".github/workflows/ci.yml", "");
    write("node_modules/x/index.js", "");
    write(".DS_Store", "");
    write("Thumbs.db", "");
    mkdir("src");
    mkdir("Docs");
    mkdir("build");
    const Json result = call("list_directory", {{"path", "."}});
    EXPECT_EQ(result["path"], ".");
    EXPECT_EQ(field(result["entries"], "name"),
              (std::vector<std::string>{"Docs", "src", ".env", "B.txt", "a.md", "b.txt"}));
    EXPECT_EQ(field(result["entries"], "type"),
              (std::vector<std::string>{"directory", "directory", "file", "file", "file", "file"}));
    EXPECT_EQ(result["count"], 6);
    // Index 5 is the last entry, b.txt, two bytes long; file entries carry exactly these keys in
    // this order.
    const Json& bTxt = result["entries"][5];
    EXPECT_EQ(bTxt["path"], "b.txt");
    EXPECT_EQ(bTxt["size"], 2);
    std::vector<std::string> keys;
    for (const auto& [key, value] : bTxt.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "type", "size", "modified"}));
}

// The requested path is echoed as given, trailing slash included, while entry paths are joined
// without a doubled slash; a file named as the folder reads as not found.
TEST_F(DirectoryTools, ListOfASubfolderGivesWorkspaceRelativePaths) {
    write("src/app/main.cpp", "");
    const Json result = call("list_directory", {{"path", "src/app/"}});
    EXPECT_EQ(result["path"], "src/app/");
    EXPECT_EQ(result["entries"][0]["path"], "src/app/main.cpp");
    EXPECT_EQ(error("list_directory", {{"path", "nowhere"}}), "Directory not found: nowhere");
    EXPECT_EQ(error("list_directory", {{"path", "src/app/main.cpp"}}),
              "Directory not found: src/app/main.cpp");
}

// Left out: everything under node_modules, .git, dist and any hidden folder, and also the hidden
// file .readme; the two matches come back in this order.
TEST_F(DirectoryTools, SearchFindsNamesCaseInsensitivelyOutsideSkippedFolders) {
    write("README.md", "");
    write("docs/readme.txt", "");
    write("docs/guide.md", "");
    write("node_modules/pkg/README.md", "");
    write(".git/README", "");
    write("dist/readme.js", "");
    write(".readme", "");
    write("a/.hidden/readme", "");
    const Json result = call("search_files", {{"pattern", "readme"}});
    EXPECT_EQ(result["pattern"], "readme");
    EXPECT_EQ(field(result["matches"], "path"), (std::vector<std::string>{"README.md", "docs/readme.txt"}));
    EXPECT_EQ(field(result["matches"], "name"), (std::vector<std::string>{"README.md", "readme.txt"}));
    EXPECT_EQ(result["count"], 2);

    // The pattern is a regular expression matched against names, and directory limits the walk;
    // rooting it in a skipped folder still yields nothing.
    EXPECT_EQ(call("search_files", {{"pattern", "\\.md$"}, {"directory", "docs"}})["matches"],
              Json::parse(R"([{"path": "docs/guide.md", "name": "guide.md"}])"));
    EXPECT_EQ(call("search_files", {{"pattern", "x"}, {"directory", "node_modules"}})["count"], 0);
    EXPECT_EQ(error("search_files", {{"pattern", "x"}, {"directory", "none"}}), "Directory not found");
    EXPECT_TRUE(error("search_files", {{"pattern", "(unclosed"}})
                    .startsWith("Exception: Invalid regular expression"));
}

// Links leading out of the workspace, to a sibling folder and back to the root are all ignored, so
// there are no duplicates and no endless loop.
TEST_F(DirectoryTools, SearchDoesNotFollowLinkedFolders) {
    write("real/target.txt", "");
    write(root.path() + "/outside/target.txt", "");
    link(root.path() + "/outside", "out");
    link(ws("real"), "again");
    link(ws("."), "real/loop");
    const Json result = call("search_files", {{"pattern", "target"}});
    EXPECT_EQ(field(result["matches"], "path"), (std::vector<std::string>{"real/target.txt"}));
}

// Named explicitly as the root, the personal skills folder still gives no matches, and the call
// still succeeds.
TEST_F(DirectoryTools, SearchRootedInThePersonalSkillsFolderFindsNothing) {
    write(skills() + "/demo/SKILL.md", "");
    const Json result = call("search_files", {{"pattern", "SKILL"}, {"directory", skills().toStdString()}});
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["count"], 0);
}

} // namespace
