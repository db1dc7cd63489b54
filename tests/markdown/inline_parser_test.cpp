// The inline grammar: each pattern, the leftmost-match tie-breaks, and a differential check of the
// scanner against the literal regular-expression algorithm.
#include "md_dump.h"
#include "regex_oracle.h"

#include "markdown/parser/inline_parser.h"

#include <gtest/gtest.h>

#include <random>

using namespace quenda::markdown;
using quenda::markdown::test::dump;

namespace {

// One table row: `name` becomes the generated test's name, `text` is the input, and `nodes` is the
// expected output in `dump`'s notation.
struct Case {
    const char* name;
    const char* text;
    const char* nodes;
};

// Parses with a fresh parser and renders the result through `dump`, so tests compare strings
// instead of node trees.
QString parseDump(const QString& text) {
    return dump(InlineParser().parse(text));
}

std::string show(const QString& s) {
    QString out;
    for (QChar c : s)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'))
                   : QString(c);
    return out.toStdString();
}

class InlineGrammar : public ::testing::TestWithParam<Case> {};

// Each case is checked against both the scanner and the regular-expression oracle, so one table
// entry fixes both readings.
TEST_P(InlineGrammar, BuildsTheNodes) {
    const Case& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(parseDump(text).toStdString(), c.nodes) << c.text;
    // The literal regular-expression reading agrees.
    EXPECT_EQ(dump(quenda::markdown::test::oracle::parseInline(text)).toStdString(), c.nodes) << c.text;
}

// Expected strings show soft breaks inside emphasis read as spaces ("a b"), and spaced delimiter
// runs staying plain text.
const Case kEmphasis[] = {
    {"strong", "a **b** c", R"("a " b("b") " c")"},
    {"shortest_closing_wins", "**bold *and italic***", R"(b("bold *and italic") "*")"},
    {"emphasis_inside_strong", "**bold _and italic_**", R"(b("bold " i("and italic")))"},
    {"rejected_first_emphasis_match", "a ** b *c*", R"("a ** b *c*")"},
    {"snake_case_stays_plain", "snake_case_name", R"("snake_case_name")"},
    {"underscore_emphasis", "_x_", R"(i("x"))"},
    {"underscore_strong", "__x__", R"(b("x"))"},
    {"underscore_needs_non_word_before", "x_a_", R"("x_a_")"},
    {"underscore_needs_non_word_after", "_a_b", R"("_a_b")"},
    {"underscore_may_span_lines", "_a\nb_", R"(i("a b"))"},
    {"asterisk_emphasis", "*a* b", R"(i("a") " b")"},
    {"triple_asterisks", "***a***", R"(b(i("a")))"},
    {"strong_spans_a_soft_break", "**a\nb**", R"(b("a b"))"},
    {"spaced_asterisks_are_text", "2 * 3 * 4 and a ** b **", R"("2 * 3 * 4 and a ** b **")"},
    {"spaced_equals_are_text", "a == b == c", R"("a == b == c")"},
    {"strikethrough_and_highlight", "~~s~~ ==h==", R"(s("s") " " mark("h"))"},
};
// The `name` field becomes the test-name suffix, so names must be unique within a table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Emphasis, InlineGrammar, ::testing::ValuesIn(kEmphasis),
                         [](const auto& info) { return std::string(info.param.name); });

// Raw strings switch to the `~` delimiter where the expected dump itself contains `)"`, which
// would otherwise end the literal early.
const Case kLinksAndImages[] = {
    {"link", "see [docs](a/b.md) now", R"("see " link<a/b.md>("docs") " now")"},
    {"image_with_empty_alt", "![](pic.png)", R"(img<pic.png>"")"},
    {"image_beats_link", "![a](b)", R"(img<b>"a")"},
    {"linked_image", "[![CI](https://x/badge.svg)](https://x/actions) next",
     R"(link<https://x/actions>(img<https://x/badge.svg>"CI") " next")"},
    {"two_linked_badges", "[![a](b)](c) [![d](e)](f)", R"(link<c>(img<b>"a") " " link<f>(img<e>"d"))"},
    {"linked_image_needs_target", "[![a](b)]() x", R"(link<b>("![a") "]() x")"},
    {"footnote_like_link", "[^1](u)", R"(link<u>("^1"))"},
    {"link_text_is_parsed", "[**a** `b`](u)", R"(link<u>(b("a") " " code"b"))"},
    {"url_holds_balanced_parens", "[a](b(c)d) e)", R"~(link<b(c)d>("a") " e)")~"},
    {"url_ends_at_first_paren_when_unbalanced", "[a](b(c) d", R"~(link<b(c>("a") " d")~"},
    {"title_is_not_part_of_the_url", "[a](u \"T\") ![i](p 'T')", R"(link<u>("a") " " img<p>"i")"},
    {"angle_brackets_around_the_url", "[a](<b c>)", R"(link<b c>("a"))"},
    {"empty_url_is_text", "[a]()", R"~("[a]()")~"},
    {"image_alt_not_parsed", "![**a**](u)", R"(img<u>"**a**")"},
    {"link_after_bang_is_skipped_for_the_step", "![a]b [c](d)", R"~("![a]b [c](d)")~"},
    {"link_text_on_one_line", "[a\nb](u)", R"~("[a b](u)")~"},
    {"url_may_span_lines", "[a](b\nc)", R"(link<b
c>("a"))"},
    {"footnote_reference", "text[^note] more", R"("text" fn<note> " more")"},
};
INSTANTIATE_TEST_SUITE_P(LinksAndImages, InlineGrammar, ::testing::ValuesIn(kLinksAndImages),
                         [](const auto& info) { return std::string(info.param.name); });

// A single `$` opens a formula only before a non-space; prices and spaced dollars stay text, while
// a `$$` pair always takes precedence.
const Case kCodeAndMath[] = {
    {"code_span", "`a|b`", R"(code"a|b")"},
    {"code_spans_lines", "`a\nb`", R"(code"a\nb")"},
    {"double_backticks", "``a``", R"(code"a")"},
    {"backticks_inside_longer_run", "`` `x` `` and ``a`b``", R"(code"`x`" " and " code"a`b")"},
    {"run_without_its_closer_is_text", "``a` b", R"("``a` b")"},
    {"display_formula", "$$x^2$$", R"($$"x^2")"},
    {"display_formula_trimmed_and_multiline", "$$ a\nb $$", R"($$"a\nb")"},
    {"display_beats_inline", "$$ a $$ and $b$", R"($$"a" " and " $"b")"},
    {"inline_formula", "cost $x+1$ here", R"("cost " $"x+1" " here")"},
    {"prices_stay_text", "costs $5 and $10", R"("costs $5 and $10")"},
    {"inline_formula_one_line", "$a\nb$", R"("$a b$")"},
    {"formula_opens_before_a_non_space", "$ a $", R"("$ a $")"},
    {"inline_formula_closes_on_lone_dollar", "$a$$b$", R"($"a$" "b$")"},
};
INSTANTIATE_TEST_SUITE_P(CodeAndMath, InlineGrammar, ::testing::ValuesIn(kCodeAndMath),
                         [](const auto& info) { return std::string(info.param.name); });

// Any run between two colons, digits included, is an emoji name, as the "12:30:45" case shows.
const Case kOther[] = {
    {"emoji", ":smile: and :foo:", R"(:smile: " and " :foo:)"},
    {"emoji_in_time", "12:30:45", R"("12" :30: "45")"},
    {"emoji_name_characters", ":+1: :a_b-c:", R"(:+1: " " :a_b-c:)"},
    {"hard_break", "line one  \nline two", R"("line one" br "line two")"},
    {"soft_break", "line one\nline two", R"("line one line two")"},
    {"three_spaces_break", "a   \nb", R"("a " br "b")"},
    {"empty", "", ""},
    {"plain", "plain text", R"("plain text")"},
};
INSTANTIATE_TEST_SUITE_P(Other, InlineGrammar, ::testing::ValuesIn(kOther),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InlineParser, CarriageReturnLineFeedReadsAsLineFeed) {
    // The two spaces before the first CRLF still make a hard break, and the bare CRLF acts as a
    // soft break read as a space, giving "a" br "b c".
    EXPECT_EQ(parseDump(QStringLiteral("a  \r\nb\r\nc")).toStdString(), R"("a" br "b c")");
}

// "x **b** `c`" reports only the leftmost match: the bold starting at offset 2 and spanning the
// five characters of "**b**". Text with no pattern gives an empty optional.
TEST(InlineParser, FindFirstMatchReportsOffsetLengthAndNode) {
    const InlineParser parser;
    auto m = parser.findFirstMatch(QStringLiteral("x **b** `c`"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->start, 2);
    EXPECT_EQ(m->length, 5);
    ASSERT_NE(m->node->as<MdBold>(), nullptr);
    EXPECT_FALSE(parser.findFirstMatch(QStringLiteral("nothing here")).has_value());
    // A hard break is the shared `MdLineBreak::instance()`, so pointer equality holds.
    EXPECT_EQ(parser.findFirstMatch(QStringLiteral("a  \nb"))->node.get(), MdLineBreak::instance().get());
}

// Random texts over the characters that matter to the patterns: the scanner and the literal
// regular-expression algorithm must build the same nodes.
TEST(InlineParser, AgreesWithRegularExpressionsOnRandomTexts) {
    // Doubled delimiters make paired runs likely; `\r`, U+2028 and U+3000 test line-ending and
    // whitespace handling.
    const QString alphabet =
        QStringLiteral("**__~~==``$$[]()!^:  \n\na1_+-x\r") + QChar(0x2028) + QChar(0x3000);
    // A fixed seed makes every run generate the same texts, so a failure can be reproduced.
    std::mt19937 rng(20260614);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    // Lengths run from 0 to 28 inclusive, so the empty text is covered too.
    std::uniform_int_distribution<int> length(0, 28);
    const InlineParser parser;
    int mismatches = 0;
    // Stops after five mismatches to keep the failure output short.
    for (int round = 0; round < 40000 && mismatches < 5; ++round) {
        QString text;
        for (int k = length(rng); k > 0; --k)
            text += alphabet[pick(rng)];
        const QString ours = dump(parser.parse(QStringView(text)));
        // Only the oracle's input has CRLF turned into LF; the scanner gets the raw text and must
        // treat CRLF as LF on its own.
        const QString reference = dump(quenda::markdown::test::oracle::parseInline(
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        if (ours != reference) {
            ++mismatches;
            ADD_FAILURE() << "text: " << show(text) << "\n ours:      " << show(ours)
                          << "\n reference: " << show(reference);
        }
    }
}

// Brackets, parentheses and bangs only: links, images and linked images next to and inside each
// other.
TEST(InlineParser, AgreesWithRegularExpressionsOnRandomLinksAndImages) {
    // Brackets, parentheses and bangs are doubled so nesting and adjacency come up often.
    const QString alphabet = QStringLiteral("[[]]((!))a^ \n");
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    const InlineParser parser;
    int mismatches = 0;
    for (int round = 0; round < 40000 && mismatches < 5; ++round) {
        QString text;
        for (int k = length(rng); k > 0; --k)
            text += alphabet[pick(rng)];
        const QString ours = dump(parser.parse(QStringView(text)));
        // No normalization is needed here because this alphabet holds no carriage return.
        const QString reference = dump(quenda::markdown::test::oracle::parseInline(text));
        if (ours != reference) {
            ++mismatches;
            ADD_FAILURE() << "text: " << show(text) << "\n ours:      " << show(ours)
                          << "\n reference: " << show(reference);
        }
    }
}

} // namespace
