// Content search over real files: results, context, limits, filters and the files left out.

#include "services/grep_search.h"
#include "tool_fixture.h"
#include "utils/ecma_regex.h"

#include <QRegularExpression>

using namespace quenda;
using quenda::test::ToolWorkspace;

namespace {

using GrepSearch = ToolWorkspace;

// Flattens results to file:line strings in the order returned, so comparisons check ordering as
// well as membership.
std::vector<std::string> hits(const Json& result) {
    std::vector<std::string> found;
    for (const Json& r : result["results"])
        found.push_back(r["file"].get<std::string>() + ":" + std::to_string(r["line"].get<int>()));
    return found;
}

TEST_F(GrepSearch, ResultsCarryTheLineAndItsContext) {
    write("src/a.txt", "one\ntwo\nthree TODO\nfour\nfive\nsix\n");
    const Json result = call("grep_search", {{"query", "todo"}});
    // total_matches is a plain number when the search was not cut short.
    EXPECT_EQ(result, Json::parse(R"({"success": true, "query": "todo", "results": [
        {"file": "src/a.txt", "line": 3, "match": "three TODO", "context": [
            {"line": 1, "text": "one", "is_match": false},
            {"line": 2, "text": "two", "is_match": false},
            {"line": 3, "text": "three TODO", "is_match": true},
            {"line": 4, "text": "four", "is_match": false},
            {"line": 5, "text": "five", "is_match": false}]}],
        "match_count": 1, "total_matches": 1, "files_searched": 1, "truncated": false})"));

    // A window at the start of a file begins at line 1; at the end it stops at the last line.
    write("src/b.txt", "match\nx\nmatch");
    const Json edges = call("grep_search", {{"query", "match"}, {"directory", "src"}, {"context_lines", 5}});
    ASSERT_EQ(edges["results"].size(), 2u);
    EXPECT_EQ(edges["results"][0]["context"].size(), 3u);
    EXPECT_EQ(edges["results"][0]["context"][0]["line"], 1);
    EXPECT_EQ(edges["results"][1]["context"][2],
              Json::parse(R"({"line": 3, "text": "match", "is_match": true})"));
    // Zero context keeps just the matching line; a negative count gives an empty context.
    EXPECT_EQ(call("grep_search", {{"query", "four"}, {"context_lines", 0}})["results"][0]["context"].size(),
              1u);
    EXPECT_TRUE(
        call("grep_search", {{"query", "four"}, {"context_lines", -1}})["results"][0]["context"].empty());
}

TEST_F(GrepSearch, LineEndingsOfEveryKindCountAsLines) {
    write("crlf.txt", "a\r\nb hit\r\nc\r\n");
    write("cr.txt", "a\rb\rc hit\r");
    write("mixed.txt", "hit\n\r\n\rx\r\nhit");
    const Json result = call("grep_search", {{"query", "hit$"}});
    // Results come sorted by file path: cr.txt, then crlf.txt, then mixed.txt.
    EXPECT_EQ(hits(result),
              (std::vector<std::string>{"cr.txt:3", "crlf.txt:2", "mixed.txt:1", "mixed.txt:5"}));
    EXPECT_EQ(result["results"][1]["match"], "b hit");
    EXPECT_EQ(result["results"][1]["context"][0]["text"], "a");
    EXPECT_EQ(result["results"][3]["context"][0],
              Json::parse(R"({"line": 3, "text": "", "is_match": false})"));
}

TEST_F(GrepSearch, CaseSensitivityAndIncludeFilter) {
    write("a.md", "Alpha\n");
    write("b.MD", "alpha\n");
    write("c.txt", "ALPHA\n");
    write("doc.md.bak", "alpha\n");
    // Ignoring case, all four files match.
    EXPECT_EQ(call("grep_search", {{"query", "alpha"}})["match_count"], 4);
    // Case-sensitively only the all-lowercase lines match; the case of the file names plays no
    // part in the query.
    EXPECT_EQ(hits(call("grep_search", {{"query", "alpha"}, {"case_sensitive", true}})),
              (std::vector<std::string>{"b.MD:1", "doc.md.bak:1"}));
    // The glob ignores case, taking b.MD, but must match the whole name, so doc.md.bak is left
    // out; files_searched counts only files that passed the filter.
    const Json md = call("grep_search", {{"query", "alpha"}, {"include_pattern", "*.md"}});
    EXPECT_EQ(hits(md), (std::vector<std::string>{"a.md:1", "b.MD:1"}));
    EXPECT_EQ(md["files_searched"], 2);
    EXPECT_EQ(hits(call("grep_search", {{"query", "alpha"}, {"include_pattern", "?.txt"}})),
              (std::vector<std::string>{"c.txt:1"}));
    // Parentheses are literal in the glob, so no file matches, and an empty pattern means no
    // filter.
    EXPECT_EQ(call("grep_search", {{"query", "alpha"}, {"include_pattern", "(a).md"}})["match_count"], 0);
    EXPECT_EQ(call("grep_search", {{"query", "alpha"}, {"include_pattern", ""}})["match_count"], 4);
}

TEST_F(GrepSearch, TheLimitStopsTheSearchAndCountsTheOverflow) {
    QByteArray many;
    // a.txt gets 40 matching lines and b.txt one more, 41 in all.
    for (int i = 0; i < 40; ++i)
        many += "needle " + QByteArray::number(i) + "\n";
    write("a.txt", many);
    write("b.txt", "needle\n");
    Json result = call("grep_search", {{"query", "needle"}});
    // With the default limit of 30 the search stops at the first match past it, so the total reads
    // as limit + 1 with a plus, and b.txt is never reached.
    EXPECT_EQ(result["match_count"], 30);
    EXPECT_EQ(result["total_matches"], "31+");
    EXPECT_EQ(result["truncated"], true);
    EXPECT_EQ(result["files_searched"], 1); // the walk stopped

    // A limit of zero still stops on the first match, giving "1+".
    result = call("grep_search", {{"query", "needle"}, {"max_results", 0}});
    EXPECT_EQ(result["match_count"], 0);
    EXPECT_EQ(result["total_matches"], "1+");
    EXPECT_EQ(result["truncated"], true);

    result = call("grep_search", {{"query", "needle"}, {"max_results", 100}});
    // With room for all of them, total_matches is a number again: 40 + 1 = 41.
    EXPECT_EQ(result["total_matches"], 41);
    EXPECT_EQ(result["truncated"], false);
}

TEST_F(GrepSearch, SkippedFoldersBinaryAndUndecodableFiles) {
    write("keep.txt", "secret\n");
    write("node_modules/m.js", "secret\n");
    write(".git/config", "secret\n");
    write("build/out.txt", "secret\n");
    write(".hidden.txt", "secret\n");
    write("image.PNG", "secret\n");                 // skipped by extension, not counted
    write("data.bin", QByteArray("secret\0\n", 8)); // a NUL: binary, counted, not searched
    write("latin1.txt", "secret \xE9t\xE9\n");      // not UTF-8: counted, passed over
    const Json result = call("grep_search", {{"query", "secret"}});
    EXPECT_EQ(hits(result), (std::vector<std::string>{"keep.txt:1"}));
    // Three files count: keep.txt, data.bin and latin1.txt; the skipped folders, the dot file and
    // the image do not.
    EXPECT_EQ(result["files_searched"], 3);
    // Naming a skipped folder as the directory still searches nothing inside it.
    EXPECT_EQ(call("grep_search", {{"query", "secret"}, {"directory", "node_modules"}})["files_searched"], 0);
}

TEST_F(GrepSearch, LinkedFilesAreSearchedOnlyWhenTheyStayInside) {
    write("real.txt", "word\n");
    write(root.path() + "/outside.txt", "word\n");
    link(ws("real.txt"), "alias.txt");
    // escape.txt points outside the workspace and is left out silently, with no error; alias.txt
    // stays inside and is searched under its own name.
    link(root.path() + "/outside.txt", "escape.txt");
    EXPECT_EQ(hits(call("grep_search", {{"query", "word"}})),
              (std::vector<std::string>{"alias.txt:1", "real.txt:1"}));
}

TEST_F(GrepSearch, Errors) {
    // An absent query counts as empty.
    EXPECT_EQ(error("grep_search", Json::object()), "Query cannot be empty");
    EXPECT_EQ(error("grep_search", {{"query", "x"}, {"directory", "gone"}}), "Directory not found");
    // An unbalanced group is reported as an invalid expression.
    EXPECT_TRUE(error("grep_search", {{"query", "a("}}).startsWith("Exception: Invalid regular expression"));
    // What PCRE2 alone accepts is refused as ECMAScript refuses it.
    write("pcre.txt", "key  = 1\n");
    // Under PCRE2 the possessive \s++ would match the line in pcre.txt, so the error shows the
    // pattern is refused rather than run.
    EXPECT_EQ(error("grep_search", {{"query", "(?>key)"}}),
              "Exception: Invalid regular expression: Invalid group");
    EXPECT_EQ(error("grep_search", {{"query", "key\\s++="}}),
              "Exception: Invalid regular expression: Nothing to repeat");
    // search_files takes its expression as pattern and follows the same rules; an inline flag
    // after the start is refused.
    EXPECT_EQ(error("search_files", {{"pattern", "pcre(?i)"}}),
              "Exception: Invalid regular expression: Invalid group");
    // The directory argument goes through the same workspace rules as file paths.
    EXPECT_EQ(error("grep_search", {{"query", "x"}, {"directory", "../"}}),
              "Exception: Access denied: path traversal detected");
}

TEST_F(GrepSearch, LargeFilesAreSearchedInTheirFirstPartAndNamed) {
    write("big.log", "hit 1\nhit 2\nhit 3\nhit 4\n");
    write("small.log", "hit\n");
    // grepSearch is called directly so fileLimit can be set far below the real limit.
    GrepRequest request;
    request.query = "hit";
    request.fileLimit = 14; // "hit 1\nhit 2\nhi": whole lines only
    const Json result = grepSearch(WorkspacePaths(workspace), request);
    // hit 3 and hit 4 lie beyond the cut, so big.log yields two hits, while small.log, 4 bytes, is
    // searched whole.
    EXPECT_EQ(hits(result), (std::vector<std::string>{"big.log:1", "big.log:2", "small.log:1"}));
    // Only big.log, 24 bytes, exceeds 14 and is named; with the real limit nothing is cut and the
    // key is absent.
    EXPECT_EQ(result["partially_searched"], Json::array({"big.log"}));
    EXPECT_FALSE(call("grep_search", {{"query", "hit"}}).contains("partially_searched"));
}

// The search runs a whole file through the expression to find candidate lines; whatever the
// expression, the lines found must be exactly those a line-by-line match finds.
TEST_F(GrepSearch, WholeFileScanAgreesWithLineByLineMatching) {
    // The text mixes CRLF, a lone CR, tabs and trailing spaces, an ideographic space between x and
    // y, and a last line with no break, where a whole-file scan could disagree with per-line
    // matching.
    const QByteArray text = "alpha beta\r\n"
                            "\n"
                            "  gamma\tdelta  \r"
                            "foo\n"
                            "foobar\n"
                            "bar foo\r\n"
                            "x\u3000y\n"
                            "end";
    write("t.txt", text);
    // The queries probe anchors, lookarounds, word boundaries, \s and classes that could reach
    // across a line break, and patterns that match the empty string.
    const char* queries[] = {"foo",    "^foo$", "foo$",       "^$",          "\\s+$",     "^\\s",
                             "a\\s*$", "o\\sb", "foo(?!\\s)", "(?<!\\S)bar", "\\bfoo\\b", "x\\sy",
                             "[^a-z]", "\\n",   "a\\nb",      "$",           "^",         "(?=foo)",
                             "r$|^x",  "\\Bar", "\\Z",        ".*",          "e\\r?$",    "[\\s\\S]+d"};
    QStringList lines;
    {
        QString all = QString::fromUtf8(text);
        // CRLF is replaced before the lone CR; the other order would turn each CRLF into two
        // breaks and add empty lines.
        all.replace("\r\n", "\n").replace('\r', '\n');
        // The unterminated "end" still becomes the last line.
        lines = all.split('\n');
    }
    for (const char* query : queries) {
        // The oracle ignores case to agree with grep_search's default.
        const QRegularExpression oracle = ecmaRegex(QString::fromUtf8(query), /*caseInsensitive=*/true);
        ASSERT_TRUE(oracle.isValid()) << query;
        std::vector<std::string> expected;
        for (int i = 0; i < lines.size(); ++i) {
            if (oracle.match(lines[i]).hasMatch())
                expected.push_back("t.txt:" + std::to_string(i + 1));
        }
        // max_results 100 keeps the default limit of 30 out of the comparison; hits arrive in line
        // order, the order expected is built in.
        EXPECT_EQ(hits(call("grep_search", {{"query", query}, {"max_results", 100}})), expected) << query;
    }
}

} // namespace
