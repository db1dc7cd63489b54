// The block grammar: each construct, the boundaries between constructs, and the line-ending and
// fence mends.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;
using quenda::markdown::test::dump;

namespace {

// tree is the compact dump of the block list: p(...) for paragraphs, hN(...) for headings,
// pre<lang>"..." for code, table[alignments]{...} for tables, and so on.
struct Case {
    const char* name;
    const char* markdown;
    const char* tree;
};

// A fresh BlockParser per call, so no state carries over between cases.
QString parseDump(const QString& markdown) {
    return dump(BlockParser().parse(markdown));
}

class BlockGrammar : public ::testing::TestWithParam<Case> {};

TEST_P(BlockGrammar, BuildsTheTree) {
    const Case& c = GetParam();
    EXPECT_EQ(parseDump(QString::fromUtf8(c.markdown)).toStdString(), c.tree) << c.markdown;
}

// A heading needs one to six '#' and then a space or tab, with no indentation. A trailing run of
// '#' is dropped. A heading is always one line and can interrupt a paragraph.
const Case kHeadings[] = {
    {"levels", "# One\n###### Six", R"(h1("One") h6("Six"))"},
    {"no_space_is_paragraph", "#Title", R"(p("#Title"))"},
    {"seven_hashes_is_paragraph", "####### x", R"(p("####### x"))"},
    {"closing_hashes_are_dropped", "## Title ##", R"(h2("Title"))"},
    {"indented_is_paragraph", " # Title", R"(p(" # Title"))"},
    {"inline_content", "## a **b**", R"(h2("a " b("b")))"},
    {"one_line_only", "# a\nb", R"(h1("a") p("b"))"},
    {"spaces_only_is_empty_heading", "#  ", R"(h1())"},
    {"tab_separator", "#\tx", R"(h1("x"))"},
    {"interrupts_paragraph", "a\n# b", R"(p("a") h1("b"))"},
};
INSTANTIATE_TEST_SUITE_P(Headings, BlockGrammar, ::testing::ValuesIn(kHeadings),
                         [](const auto& info) { return std::string(info.param.name); });

// A fence opens with three or more backticks or tildes, indented at most three spaces. The
// language is the info string's first word and keeps characters such as +, #, - and '.'. An
// unclosed fence runs to the end of the text. $$ alone on a line opens a math block, but "$$ "
// with a trailing space is paragraph text, and the soft break becomes a space.
const Case kCode[] = {
    {"fence_with_language", "```js\nlet a;\n\n  b\n```\nafter", R"(pre<js>"let a;\n\n  b" p("after"))"},
    {"fence_without_language", "```\nx\n```", R"(pre"x")"},
    {"empty_fence", "```\n```", R"(pre"")"},
    {"unclosed_runs_to_end", "```py\na\n\n# b", R"(pre<py>"a\n\n# b")"},
    {"fence_indented_up_to_three_spaces", " ```\nx", R"(pre"x")"},
    {"fence_followed_by_space", "``` \nx", R"(pre"x")"},
    {"four_backticks", "````\nx", R"(pre"x")"},
    {"tilde_fence", "~~~\nx\n~~~", R"(pre"x")"},
    {"closing_fence_may_end_in_spaces", "```\na\n``` \n```", R"(pre"a" pre"")"},
    {"fence_interrupts_paragraph", "a\n```\nb\n```", R"(p("a") pre"b")"},
    {"language_with_plus", "```c++\nint a;\n```\nafter", R"(pre<c++>"int a;" p("after"))"},
    {"language_with_hash", "```c#\nvar a;\n```", R"(pre<c#>"var a;")"},
    {"language_with_hyphen", "```objective-c\nx\n```", R"(pre<objective-c>"x")"},
    {"language_with_dot", "```f#\nx\n```\n```vue.js\ny\n```", R"(pre<f#>"x" pre<vue.js>"y")"},
    {"info_string_first_word_is_language", "```c/c x=1\nx\n```", R"(pre<c/c>"x")"},
    {"latex_block", "$$\n\\int_0^1 x\\,dx\n= 1/2\n$$\nafter", R"(math"\\int_0^1 x\\,dx\n= 1/2" p("after"))"},
    {"latex_unclosed", "$$\na\nb", R"(math"a\nb")"},
    {"latex_one_line_is_inline", "$$x^2$$", R"(p($$"x^2"))"},
    {"latex_delimiter_with_space_is_text", "$$ \nx", R"(p("$$  x"))"},
};
INSTANTIATE_TEST_SUITE_P(Code, BlockGrammar, ::testing::ValuesIn(kCode),
                         [](const auto& info) { return std::string(info.param.name); });

// Three or more of -, * or _ in any mix form a divider, with spaces allowed around and between
// them; two characters stay text. A --- line under text makes an h2 instead of a divider.
const Case kDividers[] = {
    {"three_kinds", "***\n---\n___", "hr hr hr"},
    {"mixed_characters", "-*_", "hr"},
    {"surrounding_spaces", "  ---  ", "hr"},
    {"spaced_stars_is_divider", "* * *", R"(hr)"},
    {"setext_heading", "Title\n---", R"(h2("Title"))"},
    {"two_characters_is_text", "--", R"(p("--"))"},
};
INSTANTIATE_TEST_SUITE_P(Dividers, BlockGrammar, ::testing::ValuesIn(kDividers),
                         [](const auto& info) { return std::string(info.param.name); });

// The header line needs a bar. The next line counts as a separator only if it holds a dash or
// colon and does not start with "||". The header sets the column count: alignments are padded with
// l or cut (a|b|c over one ":-:" gives cll), and body rows are padded with empty cells or cut. A
// line without a bar ends the table. Bars inside code spans or escaped with a backslash stay in
// the cell.
const Case kTables[] = {
    {"loose_separator", "a | b\n---", R"(table[ll]{hdr("a"|"b")})"},
    {"header_and_body", "a | b\n|---|---|\nc | d\n\nafter",
     R"(table[ll]{hdr("a"|"b") row("c"|"d")} p("after"))"},
    {"alignments", "|a|b|c|d|\n|:-|:-:|-:|--|\n", R"(table[lcrl]{hdr("a"|"b"|"c"|"d")})"},
    {"alignments_padded_and_cut", "a|b|c\n|:-:|\nx\n", R"(table[cll]{hdr("a"|"b"|"c")} p("x"))"},
    {"too_many_alignments_cut", "a|b\n-:|:-:|:-\n", R"(table[rc]{hdr("a"|"b")})"},
    {"short_row_padded", "a|b\n-|-\n|x|", R"(table[ll]{hdr("a"|"b") row("x"|)})"},
    {"long_row_cut", "a|b\n-|-\nx|y|z", R"(table[ll]{hdr("a"|"b") row("x"|"y")})"},
    {"line_without_bar_ends_table", "a|b\n-|-\nx|y\nz", R"(table[ll]{hdr("a"|"b") row("x"|"y")} p("z"))"},
    {"cells_are_inline_parsed", "**a**|`b`\n-|-", R"(table[ll]{hdr(b("a")|code"b")})"},
    {"bar_in_code_stays", "`a|b`|c\n-|-", R"(table[ll]{hdr(code"a|b"|"c")})"},
    {"escaped_bar_stays", "a\\|b\n-|-", R"(table[l]{hdr("a|b")})"},
    {"table_interrupts_paragraph", "text\na|b\n-|-", R"(p("text") table[ll]{hdr("a"|"b")})"},
    {"separator_needs_dash_or_colon", "a|b\n| |", R"(p("a|b | |"))"},
    {"separator_must_not_start_with_double_bar", "a|b\n||-", R"(p("a|b ||-"))"},
    {"no_bar_no_table", "a\n---", R"(h2("a"))"},
    {"empty_header_cells", "||\n|-|", R"(table[l]{hdr()})"},
};
INSTANTIATE_TEST_SUITE_P(Tables, BlockGrammar, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// Every quoted line needs its own '>', since there is no lazy continuation. At most one space
// after the marker is removed. The quoted lines are parsed again as blocks, and a blank line ends
// the quote.
const Case kQuotes[] = {
    {"simple", "> a\n> b", R"(quote{p("a b")})"},
    {"no_lazy_continuation", "> a\nb", R"(quote{p("a")} p("b"))"},
    {"blank_line_ends", "> a\n\n> b", R"(quote{p("a")} quote{p("b")})"},
    {"nested", "> > a\n> b", R"(quote{quote{p("a")} p("b")})"},
    {"blocks_inside", "> # h\n> - x\n> ```\n> code\n> ```", R"(quote{h1("h") ul{li{p("x")}} pre"code"})"},
    {"one_space_removed", ">  a", R"(quote{p(" a")})"},
    {"no_space_needed", ">a", R"(quote{p("a")})"},
    {"interrupts_paragraph", "a\n> b", R"(p("a") quote{p("b")})"},
    {"empty_quote", ">", "quote{}"},
};
INSTANTIATE_TEST_SUITE_P(Quotes, BlockGrammar, ::testing::ValuesIn(kQuotes),
                         [](const auto& info) { return std::string(info.param.name); });

// Markers are -, *, + or digits with a dot, followed by white space and indented at most three
// spaces. An ordered list starts at its first number, falling back to 1 when that number is too
// large. The marker line is its own paragraph, and indented lines after it form further
// paragraphs. In a task list a plain item starts a new list, while in a plain list a checkbox
// stays text. Any deeper indentation, tabs included, nests.
const Case kLists[] = {
    {"plain", "- a\n* b\n+ c", R"(ul{li{p("a")} li{p("b")} li{p("c")}})"},
    {"ordered_numbers_ignored", "1. one\n1. two\n1. three",
     R"(ol1{li{p("one")} li{p("two")} li{p("three")}})"},
    {"ordered_start", "3. a\n7. b", R"(ol3{li{p("a")} li{p("b")}})"},
    {"ordered_start_zero", "0. a", R"(ol0{li{p("a")}})"},
    {"ordered_start_too_large", "99999999999999999999. a", R"(ol1{li{p("a")}})"},
    {"task_list", "- [x] done\n- [ ] open\n- [X] Done",
     R"(ul{li[x]{p("done")} li[ ]{p("open")} li[x]{p("Done")}})"},
    {"plain_item_ends_task_list", "- [x] done\n- plain", R"(ul{li[x]{p("done")}} ul{li{p("plain")}})"},
    {"task_line_in_plain_list", "- plain\n- [ ] box", R"(ul{li{p("plain")} li{p("[ ] box")}})"},
    {"blank_lines_do_not_end", "- a\n\n- b", R"(ul{li{p("a")} li{p("b")}})"},
    {"nested_list", "- a\n  - b\n    1. c\n- d",
     R"(ul{li{p("a") ul{li{p("b") ol1{li{p("c")}}}}} li{p("d")}})"},
    {"continuation_paragraph", "- a\n  continued", R"(ul{li{p("a") p("continued")}})"},
    {"continuation_lines_joined", "- a\n  b\n   c\n\n  d", R"(ul{li{p("a") p("b c") p("d")}})"},
    {"no_lazy_continuation", "- a\ncontinued", R"(ul{li{p("a")}} p("continued"))"},
    {"four_spaces_is_paragraph", "    - x", R"(p("    - x"))"},
    {"indented_up_to_three", "   - x", R"(ul{li{p("x")}})"},
    {"different_indent_ends_list", "- a\n - b", R"(ul{li{p("a") ul{li{p("b")}}}})"},
    {"ordered_then_plain", "1. a\n- b", R"(ol1{li{p("a")}} ul{li{p("b")}})"},
    {"nested_code", "- a\n  ```js\n  let x;\n    y\n  ```\n- b",
     R"(ul{li{p("a") pre<js>"let x;\n  y"} li{p("b")}})"},
    {"nested_heading_is_text", "- a\n  # b", R"(ul{li{p("a") p("# b")}})"},
    {"nested_quote", "- a\n  > b", R"(ul{li{p("a") quote{p("b")}}})"},
    {"item_text_inline_parsed", "- **a** b", R"(ul{li{p(b("a") " b")}})"},
    {"marker_needs_space", "-a", R"(p("-a"))"},
    {"list_interrupts_paragraph", "a\n- b", R"(p("a") ul{li{p("b")}})"},
    {"tab_indented_nested", "- a\n\t- b", R"(ul{li{p("a") ul{li{p("b")}}}})"},
};
INSTANTIATE_TEST_SUITE_P(Lists, BlockGrammar, ::testing::ValuesIn(kLists),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a list item the fence's own indentation sets how much is stripped. A less-indented line
// loses only what it has. An unclosed fence takes in even an unindented line.
const Case kNestedFences[] = {
    // Code lines lose the indentation they have, up to the fence's.
    {"less_indented_line_keeps_its_text", "- a\n  ```\nabc\n x\n  ```", R"(ul{li{p("a") pre"abc\nx"}})"},
    {"short_lines", "- a\n    ```\n  \n    x\n      y\n    ```", R"(ul{li{p("a") pre"\nx\n  y"}})"},
    {"unclosed_runs_to_end", "- a\n  ```\n  b\nc", R"(ul{li{p("a") pre"b\nc"}})"},
    {"closing_fence_may_be_indented", "- a\n  ```\n  b\n      ```\n- c",
     R"(ul{li{p("a") pre"b"} li{p("c")}})"},
    {"fence_with_language_plus", "- a\n  ```c++\n  x\n  ```", R"(ul{li{p("a") pre<c++>"x"}})"},
};
INSTANTIATE_TEST_SUITE_P(NestedFences, BlockGrammar, ::testing::ValuesIn(kNestedFences),
                         [](const auto& info) { return std::string(info.param.name); });

// "[^label]:" starts a footnote definition only when something follows the colon, and one space is
// enough and kept. A bare "[^1]:" is a paragraph holding a reference. Two trailing spaces make a
// hard break, and lines of white space only, U+3000 included, count as blank.
const Case kFootnotesAndParagraphs[] = {
    {"footnote_definition", "[^1]: note *text*", R"(fndef<1>("note " i("text")))"},
    {"footnote_without_text_is_paragraph", "[^1]:", R"(p(fn<1> ":"))"},
    {"footnote_one_space_kept", "[^a]: ", R"(fndef<a>(" "))"},
    {"footnote_interrupts_paragraph", "a\n[^1]: b", R"(p("a") fndef<1>("b"))"},
    {"paragraph_keeps_line_text", "a  \n  b", R"(p("a" br "  b"))"},
    {"blank_line_separates", "a\n\n\nb", R"(p("a") p("b"))"},
    {"whitespace_only_lines_are_blank", "a\n \t\u3000\nb", R"(p("a") p("b"))"},
    {"empty_text", "", ""},
};
INSTANTIATE_TEST_SUITE_P(FootnotesAndParagraphs, BlockGrammar, ::testing::ValuesIn(kFootnotesAndParagraphs),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers every construct in one document, parsed once with \n and once with \r\n line ends. Equal
// dumps show that \r\n is folded before any rule sees it. The fixed expectation catches both
// parses going wrong in the same way.
TEST(BlockParser, CarriageReturnLineFeedReadsAsLineFeed) {
    const QString lf = QStringLiteral(
        "# Title\n\n```cpp\nint a;\n```\n\n$$\nx\n$$\n\n> q\n\n- a\n  - b\n\n1. c\n\n- [x] t\n\n"
        "a | b\n|---|---|\nc | d\n\n[^1]: note\n\npara  \nnext\n\n---\n");
    QString crlf = lf;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    const QString expected = parseDump(lf);
    EXPECT_EQ(parseDump(crlf), expected);
    EXPECT_EQ(
        expected.toStdString(),
        R"(h1("Title") pre<cpp>"int a;" math"x" quote{p("q")} ul{li{p("a") ul{li{p("b")}}}} ol1{li{p("c")}} )"
        R"(ul{li[x]{p("t")}} table[ll]{hdr("a"|"b") row("c"|"d")} fndef<1>("note") p("para" br "next") hr)");
}

TEST(BlockParser, LoneCarriageReturnIsKept) {
    // Only "\r\n" is a line end; a lone "\r" stays in the text and "." does not match it.
    EXPECT_EQ(parseDump(QStringLiteral("# a\rb")).toStdString(), "p(\"# a\rb\")");
}

// Every divider is the shared MdDivider::instance() object rather than a new node, and comparing
// raw pointers checks this.
TEST(BlockParser, SharedDividerInstance) {
    const MdBlockList blocks = BlockParser().parse(QStringLiteral("---\n***"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].get(), blocks[1].get());
    EXPECT_EQ(blocks[0].get(), MdDivider::instance().get());
}

// Checks fields the dump does not show. start comes from the first number, 12, not 1. A non-task
// item's checked is empty. The marker line's text is a single paragraph child.
TEST(BlockParser, ListItemFieldsAndStart) {
    const MdBlockList blocks = BlockParser().parse(QStringLiteral("12. a\n13. b"));
    ASSERT_EQ(blocks.size(), 1u);
    const MdList* list = blocks[0]->as<MdList>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->ordered);
    EXPECT_EQ(list->start, 12);
    ASSERT_EQ(list->items.size(), 2u);
    EXPECT_FALSE(list->items[0]->checked.has_value());
    ASSERT_EQ(list->items[0]->children.size(), 1u);
    EXPECT_NE(list->items[0]->children[0]->as<MdParagraph>(), nullptr);
}

// A fence the text has not closed yet (a reply still streaming) says so, at the top level and in
// a list item; the closing fence may be the text's last line.
TEST(BlockParser, CodeBlockKnowsWhetherItsFenceClosed) {
    struct {
        const char* markdown;
        bool closed;
    } const cases[] = {
        {"```mermaid\ngraph TD\n  A --> B", false},
        {"```mermaid\ngraph TD\n  A --> B\n``", false},
        {"```mermaid\ngraph TD\n  A --> B\n```", true},
        {"```py\nx = 1\n```\n\nafter", true},
        {"```", false},
        {"- item\n  ```js\n  let a", false},
        {"- item\n  ```js\n  let a\n  ```", true},
    };
    for (const auto& c : cases) {
        const MdBlockList blocks = BlockParser().parse(QString::fromUtf8(c.markdown));
        ASSERT_FALSE(blocks.empty()) << c.markdown;
        const MdBlock* block = blocks[0].get();
        // In the list cases the code block is the item's last child, after the paragraph made from
        // the marker line.
        if (const MdList* list = block->as<MdList>())
            block = list->items[0]->children.back().get();
        const MdCodeBlock* code = block->as<MdCodeBlock>();
        ASSERT_NE(code, nullptr) << c.markdown;
        EXPECT_EQ(code->closed, c.closed) << c.markdown;
    }
}

} // namespace
