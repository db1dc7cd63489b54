// The workspace rules of the file tools, on real folders and symbolic links.

#include "services/workspace_paths.h"
#include "tool_fixture.h"

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using PathRules = ToolWorkspace;

// Absolute paths outside the workspace give kOutside; relative paths that climb out, and links
// that lead out, give kTraversal.
const char* kOutside = "Exception: Access denied: path outside workspace";
const char* kTraversal = "Exception: Access denied: path traversal detected";

TEST_F(PathRules, RelativeAndAbsolutePathsAreConfinedToTheWorkspace) {
    write("a/b.txt", "inside");
    write(root.path() + "/secret.txt", "outside");
    write(root.path() + "/ws-evil/x.txt", "sibling");
    write(skills() + "/tool/SKILL.md", "manual");
    // Each case pairs a path with the error expected for it, and get_file_info serves as the
    // probe.
    struct Case {
        QString path;
        const char* error; // nullptr: allowed
    };
    // ./a//b.txt and a/../a/b.txt normalize back inside; ws-evil shares the workspace's name as a
    // prefix yet is a sibling, and leaving the skills folder through .. is outside even though the
    // skills folder is allowed.
    const Case cases[] = {
        {"a/b.txt", nullptr},
        {"./a//b.txt", nullptr},
        {"a/../a/b.txt", nullptr},
        {ws("a/b.txt"), nullptr},
        {"../secret.txt", kTraversal},
        {"a/../../secret.txt", kTraversal},
        {"../ws-evil/x.txt", kTraversal},
        {root.path() + "/secret.txt", kOutside},
        {root.path() + "/ws-evil/x.txt", kOutside}, // begins with the workspace's name, is not in it
        {"/etc/hostname", kOutside},
        {skills() + "/tool/SKILL.md", nullptr}, // the personal skills folder is allowed
        {skills() + "/../other", kOutside},
    };
    for (const Case& c : cases) {
        const Json result = call("get_file_info", {{"path", c.path.toStdString()}});
        if (c.error)
            EXPECT_EQ(result["error"], c.error) << c.path.toStdString();
        else
            EXPECT_EQ(result["success"], true) << c.path.toStdString() << result.dump();
    }
    // The skills folder can be read, not just described.
    EXPECT_EQ(call("read_file", {{"path", skills().toStdString() + "/tool/SKILL.md"}})["content"], "manual");
}

// dangling_out points at a file that does not exist yet, and loop_a and loop_b point at each
// other.
TEST_F(PathRules, LinksCannotLeadOutOfTheWorkspace) {
    write(root.path() + "/outside/secret.txt", "secret");
    mkdir("inside");
    write("inside/real.txt", "real");
    link(root.path() + "/outside", "to_outside");
    link(root.path() + "/outside/secret.txt", "secret_link");
    link(root.path() + "/outside/not_yet.txt", "dangling_out");
    link(ws("inside"), "to_inside");
    link(ws("loop_b"), "loop_a");
    link(ws("loop_a"), "loop_b");

    // Reading, writing and creating through a link that leaves the workspace are refused.
    EXPECT_EQ(error("read_file", {{"path", "secret_link"}}), kTraversal);
    EXPECT_EQ(error("read_file", {{"path", "to_outside/secret.txt"}}), kTraversal);
    EXPECT_EQ(error("write_file", {{"path", "to_outside/new.txt"}, {"content", "x"}}), kTraversal);
    // Writing through dangling_out would create its missing target outside, so it is refused; the
    // checks below confirm nothing appeared there.
    EXPECT_EQ(error("write_file", {{"path", "dangling_out"}, {"content", "x"}}), kTraversal);
    EXPECT_EQ(error("create_file", {{"path", "to_outside/deep/new.txt"}}), kTraversal);
    EXPECT_EQ(error("list_directory", {{"path", "to_outside"}}), kTraversal);
    // run_command's working directory obeys the same rules.
    EXPECT_EQ(error("run_command", {{"command", "pwd"}, {"working_directory", "to_outside"}}), kTraversal);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/outside/new.txt"));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/outside/not_yet.txt"));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/outside/deep"));

    // Links that stay inside work; a loop of links is simply not there.
    EXPECT_EQ(call("read_file", {{"path", "to_inside/real.txt"}})["content"], "real");
    // A link loop resolves to nothing and reads as a missing file.
    EXPECT_EQ(error("read_file", {{"path", "loop_a"}}), "File not found: loop_a");
}

TEST_F(PathRules, AWorkspaceReachedThroughALinkStillWorks) {
    const QString real = root.path() + "/real_ws";
    write(real + "/f.txt", "content");
    ASSERT_TRUE(QFile::link(real, root.path() + "/linked_ws"));
    // The service is given the link, not the real folder.
    ToolService linked(root.path() + "/linked_ws");
    const Json result =
        Json::parse(QCoro::waitFor(linked.executeTool("read_file", {{"path", "f.txt"}})).toStdString());
    EXPECT_EQ(result["content"], "content");

    // Absolute paths name the workspace either way: through the link, or in the real form that
    // `pwd` prints inside it.
    for (const QString& path : {root.path() + "/linked_ws/f.txt", real + "/f.txt"}) {
        // Each absolute spelling must resolve into the workspace.
        const Json read = Json::parse(
            QCoro::waitFor(linked.executeTool("read_file", {{"path", path.toStdString()}})).toStdString());
        EXPECT_EQ(read["content"], "content") << path.toStdString() << read.dump();
    }
    const Json listed = Json::parse(
        QCoro::waitFor(linked.executeTool("list_directory", {{"path", real.toStdString()}})).toStdString());
    ASSERT_EQ(listed["success"], true) << listed.dump();
    // Entries are listed relative to the workspace even when the folder was named by its real
    // path.
    EXPECT_EQ(listed["entries"][0]["path"], "f.txt");
    const Json sibling = Json::parse(
        QCoro::waitFor(linked.executeTool("read_file", {{"path", (real + "-x/f.txt").toStdString()}}))
            .toStdString());
    // real_ws-x only shares the real path as a prefix, so it is outside.
    EXPECT_EQ(sibling["error"], kOutside);
    const Json root = Json::parse(
        QCoro::waitFor(linked.executeTool("delete_file", {{"path", real.toStdString()}})).toStdString());
    // The real path of a linked workspace is still the root and cannot be deleted.
    EXPECT_EQ(root["error"], "Exception: Cannot delete the workspace root folder");
}

TEST_F(PathRules, NoWorkspaceAllowsNothingRelative) {
    // An empty workspace path leaves no base for relative paths.
    ToolService none("");
    const Json result =
        Json::parse(QCoro::waitFor(none.executeTool("read_file", {{"path", "a.txt"}})).toStdString());
    EXPECT_EQ(result["error"], "Exception: No workspace folder is set");
    const Json absolute =
        Json::parse(QCoro::waitFor(none.executeTool("read_file", {{"path", "/etc/hostname"}})).toStdString());
    // Absolute paths are still checked and refused as outside, not as a missing workspace.
    EXPECT_EQ(absolute["error"], kOutside);
    const Json command =
        Json::parse(QCoro::waitFor(none.executeTool("run_command", {{"command", "pwd"}})).toStdString());
    EXPECT_EQ(command["error"], "Exception: No workspace folder is set");
}

TEST(WorkspacePathRules, PersonalSkillsFolderFromTheEnvironment) {
    {
        // The trailing slash on HOME does not double up in the result.
        test::ScopedEnv home("HOME", "/home/someone/");
        EXPECT_EQ(WorkspacePaths::personalSkillsFolder(), "/home/someone/.quenda/skills");
    }
    {
        // With HOME given no value the folder comes from USERPROFILE.
        test::ScopedEnv home("HOME", QByteArray());
        test::ScopedEnv profile("USERPROFILE", "/users/me");
        EXPECT_EQ(WorkspacePaths::personalSkillsFolder(), "/users/me/.quenda/skills");
    }
    {
        test::ScopedEnv home("HOME", QByteArray());
        test::ScopedEnv profile("USERPROFILE", QByteArray());
        // With neither variable set there is no skills folder, and the empty folder must not make
        // these paths count as allowed.
        EXPECT_EQ(WorkspacePaths::personalSkillsFolder(), "");
        const WorkspacePaths paths("/tmp/ws");
        EXPECT_FALSE(paths.isAllowedPath(".quenda/skills/x"));
        EXPECT_FALSE(paths.isAllowedPath("/.quenda/skills/x"));
    }
}

TEST(WorkspacePathRules, RealPathOfPathsThatDoNotExistYet) {
    QTemporaryDir dir;
    // The base is resolved first because realPath follows every link, including any in the
    // temporary folder's own path, and the expected strings must match that.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(base + "/real/sub");
    ASSERT_TRUE(QFile::link(base + "/real", base + "/alias"));
    ASSERT_TRUE(QFile::link(base + "/real/missing", base + "/dangling"));
    // Links are followed even where the rest of the path does not exist; the missing tail is
    // appended unchanged.
    EXPECT_EQ(WorkspacePaths::realPath(base + "/alias/sub/new/file.txt"), base + "/real/sub/new/file.txt");
    // A dangling link resolves to its target, and x is appended.
    EXPECT_EQ(WorkspacePaths::realPath(base + "/dangling/x"), base + "/real/missing/x");
    // LastLink::keep leaves a link in the final position unresolved, while alias in the middle of
    // alias/sub is still followed.
    EXPECT_EQ(WorkspacePaths::realPath(base + "/alias", WorkspacePaths::LastLink::keep), base + "/alias");
    EXPECT_EQ(WorkspacePaths::realPath(base + "/alias/sub", WorkspacePaths::LastLink::keep),
              base + "/real/sub");
}

} // namespace
