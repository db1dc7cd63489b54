// Markdown as chat models and READMEs really write it: each case is a short reply and the tree the
// view is built from (HTML read first, as the view does).
#include "md_dump.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/html_entities.h"
#include "markdown/parser/html_lite.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;
using quenda::markdown::test::dump;

namespace {

// One reply per row: name becomes the suffix of the generated test name, so it holds only letters,
// digits and underscores and is unique within its table; markdown is the UTF-8 source; tree is the
// expected dump, compared character for character.
struct Case {
    const char* name;
    const char* markdown;
    const char* tree;
};

// Decodes the bytes as UTF-8, so the non-ASCII expectations (the © of the entities case, the ² of
// the superscripts case) compare as the same characters. simplifyHtml runs before BlockParser, as
// the view does, so the Html cases expect trees in which tags have already become what they mean.
QString read(const char* markdown) {
    return dump(BlockParser().parse(simplifyHtml(QString::fromUtf8(markdown))));
}

// Value-parameterised fixture; each INSTANTIATE_TEST_SUITE_P below feeds it one table of cases
// under its own prefix.
class RealReply : public ::testing::TestWithParam<Case> {};

// Both sides are std::string so a failing comparison prints the two dumps in full, with the source
// Markdown streamed after them.
TEST_P(RealReply, ReadsAsMeant) {
    const Case& c = GetParam();
    EXPECT_EQ(read(c.markdown).toStdString(), c.tree) << c.markdown;
}

// Name generator for every instantiation: the case's own name replaces gtest's default numeric
// index, so a failure names the reply.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// Emphasis over the line feeds of a hand-wrapped paragraph, and delimiters that are not emphasis.
const Case kEmphasis[] = {
    {"bold_over_a_soft_break", "This is **bold text that\nspans two lines** here.",
     R"(p("This is " b("bold text that spans two lines") " here."))"},
    {"italic_strike_and_underscore_over_breaks", "*italic\nacross* ~~struck\nacross~~ __strong\nacross__",
     R"(p(i("italic across") " " s("struck across") " " b("strong across")))"},
    {"bold_italic", "Use ***bold italic*** text.", R"(p("Use " b(i("bold italic")) " text."))"},
    {"arithmetic_stars_stay", "2 * 3 * 4 = 24", R"(p("2 * 3 * 4 = 24"))"},
    {"dunder_name_is_strong_as_in_commonmark", "__init__ and snake_case_name",
     R"(p(b("init") " and snake_case_name"))"},
    {"a_paragraph_gap_ends_emphasis", "**not\n\nbold**", R"(p("**not") p("bold**"))"},
};
// In these cases a soft line feed inside b(..), i(..) or s(..) is dumped as a space, while a blank
// line splits the paragraph and leaves the stars as literal text in each half.
INSTANTIATE_TEST_SUITE_P(Emphasis, RealReply, ::testing::ValuesIn(kEmphasis), caseName);

// Money next to formulas.
const Case kDollars[] = {
    {"two_prices", "The basic plan costs $5 and the premium plan costs $10 per month.",
     R"(p("The basic plan costs $5 and the premium plan costs $10 per month."))"},
    {"prices_with_cents", "3 items at $4.99 each, you pay $14.97 total.",
     R"(p("3 items at $4.99 each, you pay $14.97 total."))"},
    {"price_list", "Prices: $20, $30, and $40.", R"(p("Prices: $20, $30, and $40."))"},
    {"formula_next_to_a_price", "It costs $5 and $E = mc^2$ holds.",
     R"(p("It costs $5 and " $"E = mc^2" " holds."))"},
    {"escaped_dollar", "\\$5 or $x$", R"(p("$" "5 or " $"x"))"},
    {"paren_and_bracket_math", "Let \\(a^2\\) be\n\\[\nb\n\\]", R"(p("Let " $"a^2" " be") math"b")"},
};
// "$5" and "$10" stay text because a "$" before a digit or after a space does not close a formula.
// An escaped "\$" becomes its own text node "$", followed by "5 or ", before $"x".
INSTANTIATE_TEST_SUITE_P(Dollars, RealReply, ::testing::ValuesIn(kDollars), caseName);

// Backslash escapes, hard breaks and character references.
const Case kEscapes[] = {
    {"escaped_markup", "\\*not italic\\* and \\_not\\_ and \\# x",
     R"(p("*" "not italic" "*" " and " "_" "not" "_" " and " "#" " x"))"},
    {"escaped_bullet_is_text", "\\* not a bullet", R"(p("*" " not a bullet"))"},
    {"backslash_before_a_letter_stays", "C:\\Users\\me", R"(p("C:\\Users\\me"))"},
    {"backslash_hard_break", "Violets are blue,\\\nsugar is sweet",
     R"(p("Violets are blue," br "sugar is sweet"))"},
    {"entities", "&copy; 2024&nbsp;Corp. It&#x27;s &lt;b&gt; &amp; &#8212; &euro;5 &bogus; &#0;",
     "p(\"\u00a9 2024\u00a0Corp. It's <b> & \u2014 \u20ac5 &bogus; &#0;\")"},
    {"entities_stay_in_code", "`&amp;` &amp;", R"(p(code"&amp;" " &"))"},
};
// Each backslash-escaped punctuation character becomes a separate text node, and a backslash
// before a letter is kept. Only references the parser knows are replaced: "&bogus;" and "&#0;"
// come through unchanged, and nothing inside a code span is decoded.
INSTANTIATE_TEST_SUITE_P(Escapes, RealReply, ::testing::ValuesIn(kEscapes), caseName);

// Blocks: headings, fences, dividers, lists, quotes and tables as models write them.
const Case kBlocks[] = {
    {"closing_hashes", "# Title ##\n\n## C# ##", R"(h1("Title") h2("C#"))"},
    {"setext_headings", "Introduction\n============\nText\n\nPart\n---",
     R"(h1("Introduction") p("Text") h2("Part"))"},
    {"paragraph_before_a_rule_stays", "one\ntwo\n---", R"(p("one two") hr)"},
    {"spaced_rules", "- - -\n\n_ _ _", R"(hr hr)"},
    {"tilde_fence", "~~~python\nprint(1)\n~~~", R"~(pre<python>"print(1)")~"},
    {"four_backticks_around_three", "````markdown\n```js\nx\n```\n````", R"(pre<markdown>"```js\nx\n```")"},
    {"info_string", "```python title=\"a.py\"\nx = 1\n```", R"(pre<python>"x = 1")"},
    {"paren_list_with_fences", "1) Install:\n   ```\n   npm i x\n   ```\n2) Use it.",
     R"(ol1{li{p("Install:") pre"npm i x"} li{p("Use it.")}})"},
    {"list_starting_at_three", "3. a\n4. b", R"(ol3{li{p("a")} li{p("b")}})"},
    {"alert", "> [!NOTE]\n> Useful information.", R"(quote{p(b("Note")) p("Useful information.")})"},
    {"alert_warning_same_line", "> [!WARNING] Careful.", R"(quote{p(b("Warning")) p("Careful.")})"},
    {"table_with_code_and_escaped_pipes",
     "| Cmd | Example |\n|---|---|\n| `git log` | `git log \\| head` |\n| or | `a|b` and x \\| y |",
     R"(table[ll]{hdr("Cmd"|"Example") row(code"git log"|code"git log | head") row("or"|code"a|b" " and x | y")})"},
};
// Closing hash runs are dropped while "C#" keeps its hash. "---" under a one-line paragraph makes
// an h2, but under two lines it is a rule after the paragraph. An alert marker becomes a bold
// title paragraph inside the quote, and "\|" gives a literal pipe in a cell, inside code too.
INSTANTIATE_TEST_SUITE_P(Blocks, RealReply, ::testing::ValuesIn(kBlocks), caseName);

// Addresses in running text.
const Case kLinks[] = {
    {"bare_urls_and_email", "See https://example.com/path. Mail help@example.com.",
     R"(p("See " link<https://example.com/path>("https://example.com/path") ". Mail " link<mailto:help@example.com>("help@example.com") "."))"},
    {"url_in_parentheses", "(see https://en.wikipedia.org/wiki/Markdown)",
     R"~(p("(see " link<https://en.wikipedia.org/wiki/Markdown>("https://en.wikipedia.org/wiki/Markdown") ")"))~"},
    {"at_sign_without_a_host_stays", "@user and a@b and npm i @scope/pkg@1.2",
     R"(p("@user and a@b and npm i @scope/pkg@1.2"))"},
};
// Bare URLs and e-mail addresses become links, with the trailing "." and the enclosing ")" left
// outside them; the at-sign forms of the third case stay plain text.
INSTANTIATE_TEST_SUITE_P(Links, RealReply, ::testing::ValuesIn(kLinks), caseName);

// Blocks inside list items.
const Case kInsideItems[] = {
    {"table_in_an_item", "1. Compare:\n\n   | A | B |\n   |---|---|\n   | 1 | 2 |\n\n2. Pick one.",
     R"(ol1{li{p("Compare:") table[ll]{hdr("A"|"B") row("1"|"2")}} li{p("Pick one.")}})"},
    {"quote_in_an_item", "- Note:\n  > quoted **text**\n  > more\n- next",
     R"(ul{li{p("Note:") quote{p("quoted " b("text") " more")}} li{p("next")}})"},
    {"display_math_in_an_item", "1. Compute:\n   $$\n   x = 1\n   $$\n2. Done.",
     R"(ol1{li{p("Compute:") p($$"x = 1")} li{p("Done.")}})"},
    {"footnote_over_indented_lines", "[^1]: A note that\n    goes on.\n\nText[^1]",
     R"(fndef<1>("A note that goes on.") p("Text" fn<1>))"},
    {"wikipedia_link", "See [Rust](https://en.wikipedia.org/wiki/Rust_(programming_language)).",
     R"~(p("See " link<https://en.wikipedia.org/wiki/Rust_(programming_language)>("Rust") "."))~"},
};
// Content indented to an item's text column belongs to that item. A $$ fence inside an item is
// expected as p($$"x = 1") rather than as a math block. Lines indented by four spaces continue a
// footnote definition, and a URL with parentheses of its own ends at the ")" that balances them.
INSTANTIATE_TEST_SUITE_P(InsideItems, RealReply, ::testing::ValuesIn(kInsideItems), caseName);

// Inline HTML: what it means, never its tags.
const Case kHtml[] = {
    {"ordinal_superscripts", "The 1<sup>st</sup> and x<sup>2</sup>", R"(p("The 1" sup("st") " and x²"))"},
    {"subscripts", "H<sub>2</sub>O and x<sub>max</sub>", R"(p("H₂O and x" sub("max")))"},
    {"kbd_keys", "Press <kbd>Ctrl</kbd>+<kbd>C</kbd>", R"(p("Press " code"Ctrl" "+" code"C"))"},
    {"breaks", "one<br>two<br/>three", R"(p("one" br "two" br "three"))"},
    {"formatting_tags", "<b>b</b> <i>i</i> <u>u</u> <s>s</s> <del>d</del> <mark>m</mark> <code>c</code>",
     R"(p(b("b") " " i("i") " " u("u") " " s("s") " " s("d") " " mark("m") " " code"c"))"},
    {"link_tag", "Visit <a href=\"https://e.com\">our site</a>.",
     R"(p("Visit " link<https://e.com>("our site") "."))"},
    {"comment_vanishes", "a <!-- hidden --> b\n\n<!--\nx\n-->\nc", R"(p("a  b") p("c"))"},
    {"unknown_inline_tags_leave_their_text",
     "An <abbr title=\"HyperText\">HTML</abbr> <span style=\"x\">page</span>", R"(p("An HTML page"))"},
    {"details_open_with_bold_summary", "<details>\n<summary>More</summary>\n\nHidden **text**.\n</details>",
     R"(p(b("More")) p("Hidden " b("text") "."))"},
    {"centred_picture", "<p align=\"center\">\n  <img src=\"logo.png\" alt=\"Logo\" width=\"120\">\n</p>",
     R"(p(img<logo.png>"Logo"))"},
    {"tags_in_code_stay", "`<b>x</b>` <b>y</b>", R"(p(code"<b>x</b>" " " b("y")))"},
};
// Known tags become nodes (kbd as code, del as s). A digit in sup or sub becomes the Unicode
// superscript or subscript character, while longer text keeps a sup(..) or sub(..) node. Comments
// vanish but leave the spaces around them, unknown tags leave only their text, and tags inside
// code spans stay literal.
INSTANTIATE_TEST_SUITE_P(Html, RealReply, ::testing::ValuesIn(kHtml), caseName);

} // namespace
