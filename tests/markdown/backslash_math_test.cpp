// Display math written "\[ ... \]" and inline math written "\( ... \)", as models often write
// them, read as formulas everywhere but in code.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/inline_parser.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;
using quenda::markdown::test::dump;

namespace {

struct Case {
    const char* name;
    const char* text;
    const char* blocks;
};

class BackslashMath : public ::testing::TestWithParam<Case> {};

// Runs the full BlockParser. Display math on its own lines becomes a block (math"..."), while the
// same delimiters inside a line become $$ or $ nodes in a paragraph.
TEST_P(BackslashMath, ReadsFormulas) {
    const Case& c = GetParam();
    EXPECT_EQ(dump(BlockParser().parse(QString::fromUtf8(c.text))).toStdString(), c.blocks) << c.text;
}

// Empty delimiters and an unclosed \( fall back to backslash escapes, leaving the bracket as plain
// text. An unclosed \[ on its own line instead runs to the end of the text. Code spans and fences
// keep the backslashes untouched.
const Case kCases[] = {
    {"inline_paren", R"x(Energy \(E = mc^2\) holds.)x", R"x(p("Energy " $"E = mc^2" " holds."))x"},
    {"display_bracket_in_line", R"x(\[ x^2 + y^2 \])x", R"x(p($$"x^2 + y^2"))x"},
    {"display_bracket_lines", "\\[\n\\int_0^1 x\\,dx\n\\]", R"x(math"\\int_0^1 x\\,dx")x"},
    {"display_lines_end_a_paragraph", "Then:\n\\[\na+b\n\\]\nso.", R"x(p("Then:") math"a+b" p("so."))x"},
    {"indented_closing_line", "\\[\n  a\n  \\]", R"x(math"  a")x"},
    {"unclosed_display_runs_to_end", "\\[\na\nb", R"x(math"a\nb")x"},
    {"display_spanning_lines_in_a_paragraph", "so \\[a\nb\\] ok", R"x(p("so " $$"a\nb" " ok"))x"},
    {"two_inline_formulas", R"x(\(a\) and \(b\))x", R"x(p($"a" " and " $"b"))x"},
    {"empty_is_escaped_text", R"x(\(\) and \[\])x", R"x(p("(" ")" " and " "[" "]"))x"},
    {"unclosed_inline_is_escaped_text", R"x(see \(x + 1)x", R"x(p("see " "(" "x + 1"))x"},
    {"inline_code_wins", "`\\(x\\)` stays code", R"x(p(code"\\(x\\)" " stays code"))x"},
    {"fenced_code_wins", "```\n\\[\nx\n\\]\n```", R"x(pre"\\[\nx\n\\]")x"},
    {"inside_strong", R"x(**mass \(m\)**)x", R"x(p(b("mass " $"m")))x"},
};

INSTANTIATE_TEST_SUITE_P(Delimiters, BackslashMath, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
