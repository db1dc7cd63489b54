// The single-path file tools on real files in a temporary workspace.

#include "services/file_tools.h"
#include "tool_fixture.h"

#include <QRegularExpression>

#include <sys/stat.h>

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using FileTools = ToolWorkspace;

// The size is in bytes, not characters: "héllo\n" is h, the two bytes of é, l, l, o and the
// newline, so 7.
TEST_F(FileTools, ReadReturnsContentAndByteSize) {
    write("dir/text.md", "héllo\n");
    EXPECT_EQ(call("read_file", {{"path", "dir/text.md"}}),
              Json::parse(R"({"success": true, "path": "dir/text.md", "content": "héllo\n", "size": 7})"));
    // A UTF-8 byte order mark is passed through as part of the content rather than stripped.
    write("bom.txt", "\xEF\xBB\xBFx");
    EXPECT_EQ(call("read_file", {{"path", "bom.txt"}})["content"], "\xEF\xBB\xBFx");

    EXPECT_EQ(error("read_file", {{"path", "nope.txt"}}), "File not found: nope.txt");
    // A folder is refused with the same message as a path that does not exist.
    EXPECT_EQ(error("read_file", {{"path", "dir"}}), "File not found: dir");
    // The explicit length keeps the embedded NUL; 0xFF and 0xFE never occur in valid UTF-8, so
    // decoding fails and the error names the file.
    write("binary.bin", QByteArray("\xff\xfe\x00\x01", 4));
    EXPECT_EQ(error("read_file", {{"path", "binary.bin"}}),
              "Exception: Failed to decode data using encoding 'utf-8': binary.bin");
}

TEST_F(FileTools, ReadOfALargeFileIsCutAndSaysSo) {
    // 10 bytes kept of "ab中cdef..." would end inside the three bytes of 中: the cut falls before it.
    write("big.txt", QByteArray("abcdefgh") + "中" + QByteArray(100, 'z'));
    // readFile is called directly so a small limit can be used; the file is 8 + 3 + 100 = 111
    // bytes, and the cut backs off to 8 bytes so the content stays valid UTF-8, which is the count
    // the message reports.
    const Json result = readFile(WorkspacePaths(workspace), "big.txt", 10);
    EXPECT_EQ(result["content"], "abcdefgh");
    EXPECT_EQ(result["size"], 111);
    EXPECT_EQ(result["truncated"], true);
    EXPECT_EQ(result["message"], "File is larger than 10 bytes; only the first 8 bytes are shown");
    // With the limit equal to the file size nothing is cut, and the truncated key is left out
    // altogether rather than set to false.
    EXPECT_FALSE(readFile(WorkspacePaths(workspace), "big.txt", 111).contains("truncated"));

    // The real limit, through the dispatcher.
    write("huge.txt", QByteArray(kReadFileLimit + 5, 'a'));
    // With only ASCII bytes there is no character to back off from, so the content is exactly
    // kReadFileLimit bytes while size still reports the full length.
    const Json huge = call("read_file", {{"path", "huge.txt"}});
    EXPECT_EQ(huge["content"].get_ref<const std::string&>().size(), static_cast<size_t>(kReadFileLimit));
    EXPECT_EQ(huge["size"], kReadFileLimit + 5);
    EXPECT_EQ(huge["truncated"], true);
}

// Missing parent folders are created; "日本" is two three-byte characters, so size is 6.
TEST_F(FileTools, WriteCreatesFoldersAndReplacesContent) {
    EXPECT_EQ(
        call("write_file", {{"path", "new/deep/f.txt"}, {"content", "日本"}}),
        Json::parse(R"({"success": true, "path": "new/deep/f.txt", "message": "File written successfully",
                              "size": 6})"));
    EXPECT_EQ(read("new/deep/f.txt"), "日本");
    call("write_file", {{"path", "new/deep/f.txt"}});
    EXPECT_EQ(read("new/deep/f.txt"), ""); // absent content writes an empty file
    // "new" is now a folder, so the write fails; only the start of the message is pinned.
    EXPECT_TRUE(
        error("write_file", {{"path", "new"}, {"content", "x"}}).startsWith("Exception: Cannot write new"));
}

// The owner execute bit must survive an edit, so rewriting the file must not leave it with default
// permissions.
TEST_F(FileTools, WritingKeepsPermissionsAndLinks) {
    write("run.sh", "#!/bin/sh\necho old\n");
    QFile::setPermissions(ws("run.sh"), QFile::permissions(ws("run.sh")) | QFileDevice::ExeOwner);
    call("edit_file", {{"path", "run.sh"}, {"old_text", "old"}, {"new_text", "new"}});
    EXPECT_TRUE(QFile::permissions(ws("run.sh")) & QFileDevice::ExeOwner);
    EXPECT_EQ(read("run.sh"), "#!/bin/sh\necho new\n");

    write("target.txt", "before");
    link(ws("target.txt"), "alias.txt");
    // Writing through a link changes the file it points to and leaves the link itself in place
    // instead of replacing it with a regular file.
    call("write_file", {{"path", "alias.txt"}, {"content", "after"}});
    EXPECT_TRUE(QFileInfo(ws("alias.txt")).isSymLink());
    EXPECT_EQ(read("target.txt"), "after");
}

TEST_F(FileTools, EditReplacesTheFirstOccurrenceOnly) {
    // The trailing CRLF checks that an edit leaves line endings as they were.
    write("e.txt", "one two one two\r\n");
    EXPECT_EQ(call("edit_file", {{"path", "e.txt"}, {"old_text", "two"}, {"new_text", "2"}}),
              Json::parse(R"({"success": true, "path": "e.txt", "message": "File edited successfully"})"));
    // Only the first "two" changes; the second stays.
    EXPECT_EQ(read("e.txt"), "one 2 one two\r\n");
    // The empty text occurs at the very start.
    call("edit_file", {{"path", "e.txt"}, {"old_text", ""}, {"new_text", ">> "}});
    EXPECT_EQ(read("e.txt"), ">> one 2 one two\r\n");
    // An unmatched old_text is an error, not a silent no-op.
    EXPECT_EQ(error("edit_file", {{"path", "e.txt"}, {"old_text", "three"}, {"new_text", "3"}}),
              "Old text not found in file");
    // new_text is left out here, and the missing file is what gets reported.
    EXPECT_EQ(error("edit_file", {{"path", "missing.txt"}, {"old_text", "a"}}),
              "File not found: missing.txt");
    // The literal is split because a hex escape runs on over every hex digit that follows, so
    // "\xBFabc" would swallow a, b and c into one escape.
    write("bom.txt", "\xEF\xBB\xBF"
                     "abc");
    call("edit_file", {{"path", "bom.txt"}, {"old_text", "b"}, {"new_text", "B"}});
    // The byte order mark survives the edit in front of the changed text.
    EXPECT_EQ(read("bom.txt"), "\xEF\xBB\xBF"
                               "aBc");
}

TEST_F(FileTools, EditRefusesFilesBeyondTheReadLimit) {
    write("big.txt", "0123456789abcdef");
    const WorkspacePaths paths(workspace);
    // The file is 16 bytes; with a limit of 15 the edit is refused whole, and the failure carries
    // no path key.
    EXPECT_EQ(editFile(paths, "big.txt", "0", "x", 15), Json::parse(R"({"success": false,
                  "error": "File is larger than 15 bytes and cannot be edited: big.txt"})"));
    // A refused edit leaves the file untouched.
    EXPECT_EQ(read("big.txt"), "0123456789abcdef");
    EXPECT_EQ(editFile(paths, "big.txt", "0", "x", 16)["success"], true); // exactly at the limit
    EXPECT_EQ(read("big.txt"), "x123456789abcdef");
}

TEST_F(FileTools, CreateRefusesExistingFiles) {
    // Without content the new file is empty, and the missing folder x is created along the way.
    EXPECT_EQ(
        call("create_file", {{"path", "x/new.txt"}}),
        Json::parse(R"({"success": true, "path": "x/new.txt", "message": "File created successfully"})"));
    EXPECT_TRUE(QFileInfo::exists(ws("x/new.txt")));
    EXPECT_EQ(read("x/new.txt"), "");
    // A second create fails even with new content, and the check that follows shows the first file
    // was not overwritten.
    EXPECT_EQ(error("create_file", {{"path", "x/new.txt"}, {"content", "again"}}),
              "File already exists: x/new.txt");
    // An existing folder counts as existing too.
    EXPECT_EQ(error("create_file", {{"path", "x"}}), "File already exists: x");
    EXPECT_EQ(read("x/new.txt"), "");
}

TEST_F(FileTools, DeleteRemovesFilesAndFoldersWithTheirContent) {
    write("d/sub/f.txt", "x");
    write("g.txt", "x");
    // A folder goes with everything below it, here sub and f.txt.
    EXPECT_EQ(call("delete_file", {{"path", "d"}}),
              Json::parse(R"({"success": true, "path": "d", "message": "Deleted successfully"})"));
    EXPECT_FALSE(QFileInfo::exists(ws("d")));
    call("delete_file", {{"path", "g.txt"}});
    EXPECT_FALSE(QFileInfo::exists(ws("g.txt")));
    // The second delete of d reports Not found rather than success.
    EXPECT_EQ(error("delete_file", {{"path", "d"}}), "Not found: d");
}

TEST_F(FileTools, DeleteNeverTouchesTheWorkspaceRootOrWhatLinksPointTo) {
    write("keep.txt", "x");
    // Each spelling resolves to the workspace itself: sub/.. does so even though sub does not
    // exist, and the last is the absolute workspace path; the streamed path labels which spelling
    // failed.
    for (const std::string& path : std::vector<std::string>{".", "./", "sub/..", workspace.toStdString()})
        EXPECT_EQ(error("delete_file", {{"path", path}}),
                  "Exception: Cannot delete the workspace root folder")
            << path;
    EXPECT_TRUE(QFileInfo::exists(ws("keep.txt")));

    // A link to a folder outside: the link goes, the folder stays.
    write(root.path() + "/outside/precious.txt", "x");
    // out_link points at a folder outside the workspace; deleting it removes the link only.
    link(root.path() + "/outside", "out_link");
    EXPECT_EQ(call("delete_file", {{"path", "out_link"}})["success"], true);
    EXPECT_FALSE(QFileInfo(ws("out_link")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/outside/precious.txt"));

    // A folder holding links: deleted with its links, not with their targets.
    write("inner/data.txt", "x");
    // box will hold one link leading out of the workspace and one staying in, and box_alias points
    // at box itself.
    mkdir("box");
    link(root.path() + "/outside", "box/out");
    link(ws("inner"), "box/in");
    link(ws("box"), "box_alias");
    // Deleting box removes its links as entries and does not descend into the folders they point
    // to, on either side of the workspace boundary.
    EXPECT_EQ(call("delete_file", {{"path", "box"}})["success"], true);
    EXPECT_FALSE(QFileInfo::exists(ws("box")));
    EXPECT_TRUE(QFileInfo::exists(root.path() + "/outside/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(ws("inner/data.txt")));

    // A link whose target is gone is still a link that can be deleted; so is a link to the root.
    EXPECT_EQ(call("delete_file", {{"path", "box_alias"}})["success"], true);
    // box_alias now dangles because box is gone, yet it is still removed as a link.
    EXPECT_FALSE(QFileInfo(ws("box_alias")).isSymLink());
    link(workspace, "root_alias");
    // A link to the workspace root is not the root itself, so it may be deleted; keep.txt shows
    // the root was not emptied.
    EXPECT_EQ(call("delete_file", {{"path", "root_alias"}})["success"], true);
    EXPECT_TRUE(QFileInfo::exists(ws("keep.txt")));
}

TEST_F(FileTools, CreateDirectoryMakesParentsAndAcceptsExistingFolders) {
    const Json expected =
        Json::parse(R"({"success": true, "path": "a/b/c", "message": "Directory created successfully"})");
    // The second call on an existing folder succeeds with the same response, so creation can be
    // repeated.
    EXPECT_EQ(call("create_directory", {{"path", "a/b/c"}}), expected);
    EXPECT_EQ(call("create_directory", {{"path", "a/b/c"}}), expected);
    EXPECT_TRUE(QFileInfo(ws("a/b/c")).isDir());
    write("file", "x");
    // An existing file at the path is not accepted as a folder.
    EXPECT_EQ(error("create_directory", {{"path", "file"}}), "Exception: Cannot create directory file");
}

TEST_F(FileTools, FileInfoDescribesFilesAndFolders) {
    write("doc/report.final.md", "12345");
    const Json file = call("get_file_info", {{"path", "doc/report.final.md"}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : file.items())
        keys.push_back(key);
    // Comparing a vector checks the order of the keys as well, so the fields must appear in
    // exactly this sequence.
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "path", "type", "size", "modified", "accessed",
                                              "extension"}));
    EXPECT_EQ(file["type"], "file");
    EXPECT_EQ(file["size"], 5);
    // The extension is taken from the last dot: report.final.md gives .md.
    EXPECT_EQ(file["extension"], ".md");
    // Stamps are ISO 8601 with three-digit milliseconds and no zone suffix.
    const QRegularExpression stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)");
    EXPECT_TRUE(stamp.match(QString::fromStdString(file["modified"])).hasMatch()) << file["modified"];
    // Only the date is compared, which checks that the stamp parses and agrees with QFileInfo
    // without depending on exact seconds.
    EXPECT_EQ(QDateTime::fromString(QString::fromStdString(file["modified"]), Qt::ISODateWithMs).date(),
              QFileInfo(ws("doc/report.final.md")).lastModified().date());

    const Json folder = call("get_file_info", {{"path", "doc"}});
    EXPECT_EQ(folder["type"], "directory");
    // Folders carry no extension key at all.
    EXPECT_FALSE(folder.contains("extension"));
    write("Makefile", "");
    // A file without a dot gets an empty extension, not a missing key.
    EXPECT_EQ(call("get_file_info", {{"path", "Makefile"}})["extension"], "");
    EXPECT_EQ(error("get_file_info", {{"path", "ghost"}}), "Not found: ghost");
}

TEST_F(FileTools, SpecialFilesNeverBlockATool) {
    // Opening a named pipe for reading would wait for a writer forever.
    ASSERT_EQ(::mkfifo(ws("pipe").toLocal8Bit().constData(), 0600), 0);
    write("text.txt", "word\n");
    // read_file and edit_file report the pipe as not found.
    EXPECT_EQ(error("read_file", {{"path", "pipe"}}), "File not found: pipe");
    EXPECT_EQ(error("edit_file", {{"path", "pipe"}, {"old_text", "a"}}), "File not found: pipe");
    // Only text.txt is counted; the pipe is not among the searched files.
    EXPECT_EQ(call("grep_search", {{"query", "word"}})["files_searched"], 1);
    // The pipe is still described, with type file since it is not a folder.
    EXPECT_EQ(call("get_file_info", {{"path", "pipe"}})["type"], "file");
    // The listing includes the pipe: two entries, pipe and text.txt.
    EXPECT_EQ(call("list_directory", Json::object())["count"], 2);
}

} // namespace
