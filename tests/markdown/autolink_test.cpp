// Addresses written as links: "<https://…>" and "<a@b.c>" as CommonMark reads them, and bare
// http://, https:// and www. addresses in running text as GitHub reads them. Real replies and
// READMEs are full of both; before they showed their angle brackets or stayed plain text.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/inline_parser.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quenda::markdown;
using quenda::markdown::test::dump;

namespace {

// name becomes the gtest parameter name, so it must be unique and use only letters, digits and
// underscores; nodes is the expected dump of the inline tree.
struct Case {
    const char* name;
    const char* text;
    const char* nodes;
};

class Autolinks : public ::testing::TestWithParam<Case> {};

TEST_P(Autolinks, BuildTheNodes) {
    const Case& c = GetParam();
    EXPECT_EQ(dump(InlineParser().parse(QString::fromUtf8(c.text))).toStdString(), c.nodes) << c.text;
}

// Trailing sentence punctuation such as ".", "!" or "。" is left outside the link, while a ")" that
// closes a "(" inside the address stays in it. An angle form containing a space fails as a whole,
// but the bare-address rule still links the part before the space.
const Case kCases[] = {
    // Angle brackets.
    {"angle_url", "The docs moved to <https://bats-core.readthedocs.io>.",
     R"md("The docs moved to " link<https://bats-core.readthedocs.io>("https://bats-core.readthedocs.io") ".")md"},
    {"angle_mailto", "<mailto:a@b.io>", R"md(link<mailto:a@b.io>("mailto:a@b.io"))md"},
    {"angle_email", "mail <dev@example.com> now",
     R"md("mail " link<mailto:dev@example.com>("dev@example.com") " now")md"},
    {"angle_not_a_link", "a <b> c <x y:z> <1:2>", R"md("a <b> c <x y:z> <1:2>")md"},
    {"angle_with_space_is_no_autolink", "<https://a b>", R"md("<" link<https://a>("https://a") " b>")md"},
    // Bare addresses, trailing punctuation left to the sentence.
    {"bare_https", "See https://example.com/docs.",
     R"md("See " link<https://example.com/docs>("https://example.com/docs") ".")md"},
    {"bare_in_parentheses", "(see https://en.wikipedia.org/wiki/Foo_(bar))",
     R"md("(see " link<https://en.wikipedia.org/wiki/Foo_(bar)>("https://en.wikipedia.org/wiki/Foo_(bar)") ")")md"},
    {"bare_www", "visit www.example.com, then",
     R"md("visit " link<http://www.example.com>("www.example.com") ", then")md"},
    {"bare_query", "GET http://127.0.0.1:8080/a?b=1&c=2!",
     R"md("GET " link<http://127.0.0.1:8080/a?b=1&c=2>("http://127.0.0.1:8080/a?b=1&c=2") "!")md"},
    {"bare_before_cjk_punctuation", "访问 https://example.cn。谢谢",
     R"md("访问 " link<https://example.cn>("https://example.cn") "。谢谢")md"},
    {"bare_inside_strong", "**https://x.io**", R"md(b(link<https://x.io>("https://x.io")))md"},
    // Not addresses.
    {"word_before", "xhttps://a.b and shttp://c", R"md("xhttps://a.b and shttp://c")md"},
    {"scheme_only", "https:// and www. alone", R"md("https:// and www. alone")md"},
    {"www_needs_a_dot", "www.localhost", R"md("www.localhost")md"},
    {"plain_words", "what where who", R"md("what where who")md"},
    // Other constructs keep the address as they have it.
    {"code_keeps_it", "`curl https://x.io`", R"md(code"curl https://x.io")md"},
    {"link_text_holds_no_second_link", "[https://x.io](https://x.io)",
     R"md(link<https://x.io>("https://x.io"))md"},
    {"link_url_is_the_link", "[docs](https://x.io/a)", R"md(link<https://x.io/a>("docs"))md"},
    {"image_url", "![badge](https://img.shields.io/x.svg)",
     R"md(img<https://img.shields.io/x.svg>"badge")md"},
};
INSTANTIATE_TEST_SUITE_P(RealText, Autolinks, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Runs BlockParser, so list item text and table cells are inline-parsed in their own contexts.
// Only substring checks are made; the rest of the tree's shape is left to the block tests.
TEST(Autolinks, InTablesAndLists) {
    const MdBlockList blocks =
        BlockParser().parse(QStringLiteral("- see https://a.io\n\n| site |\n|---|\n| <https://b.io> |\n"));
    const QString tree = dump(blocks);
    EXPECT_TRUE(tree.contains(QStringLiteral("link<https://a.io>"))) << tree.toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral("link<https://b.io>"))) << tree.toStdString();
}

TEST(Autolinks, LongRunsStayLinear) {
    // Trailing parentheses, and many addresses with nothing between them.
    const QString parens = QStringLiteral("https://a.io/") + QString(200000, QLatin1Char(')'));
    QString many;
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("(https://a.io/x.");
    QElapsedTimer timer;
    timer.start();
    const MdInlineList one = InlineParser().parse(parens);
    const MdInlineList two = InlineParser().parse(many);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(two.empty());
    ASSERT_FALSE(one.empty());
    // The first node must be a link, so the address is still recognised despite its long tail of
    // parentheses.
    EXPECT_EQ(one.front()->kind(), MdKind::link);
}

} // namespace
