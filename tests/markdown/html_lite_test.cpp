// README-style HTML in Markdown: what it becomes, what stays untouched, and the streamed reading
// agreeing with the whole one.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/html_lite.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

struct Case {
    const char* name;
    const char* in;
    const char* out;
};

class HtmlLite : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlLite, ReadsAsMarkdown) {
    const Case& c = GetParam();
    EXPECT_EQ(simplifyHtml(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

const Case kCases[] = {
    {"no_html_is_untouched", "a < b and c > d\n\n```\n<div>\n```", "a < b and c > d\n\n```\n<div>\n```"},
    {"comment_vanishes", "a <!-- hidden --> b", "a  b"},
    // Every kind of fence keeps its HTML: tildes, longer fences, fences inside list items.
    {"tags_in_other_fences_stay",
     "~~~html\n<b>x</b>\n~~~\n````\n```\n<br>\n```\n````\n1. a\n   ```\n   <i>y</i>\n   ```\n<b>z</b>",
     "~~~html\n<b>x</b>\n~~~\n````\n```\n<br>\n```\n````\n1. a\n   ```\n   <i>y</i>\n   ```\n**z**"},
    {"comment_over_lines", "a\n<!--\nhidden\n-->\nb", "a\n\n\n\nb"},
    {"open_comment_hides_the_rest", "a\n<!-- still", "a\n"},
    {"br_breaks_the_line", "one<br>two<br/>three<br />", "one  \ntwo  \nthree  \n"},
    // In a table row a break is a line separator inside its cell (a new line would end the row).
    {"br_in_a_table_row_breaks_the_cell", "| a<br>b | c<br/>d |", "| a\u2028b | c\u2028d |"},
    {"img_becomes_an_image", R"(see <img src="x.png" alt="Logo" width="20"> here)",
     "see ![Logo](x.png) here"},
    {"img_without_src_goes", "<img alt='x'>", ""},
    {"link_becomes_a_link", R"(<a href="https://e.com">site</a>)", "[site](https://e.com)"},
    {"linked_badge", R"(<a href="https://ci"><img src="https://ci/b.svg" alt="CI"></a>)",
     "[![CI](https://ci/b.svg)](https://ci)"},
    {"centred_block_loses_its_tags",
     "<p align=\"center\">\n  <img src=\"logo.png\" alt=\"L\"><br>\n  Proj\n</p>\n\nText",
     "\n![L](logo.png)  \n\nProj\n\n\nText"},
    {"heading_tag_keeps_its_level", "<h2 align=\"center\">Title</h2>", "## Title"},
    {"details_and_summary", "<details>\n<summary>More</summary>\n\nBody\n</details>", "\n**More**\n\nBody\n"},
    {"tags_in_prose_stay", "Wrap it in a <div> and use Vec<T>.", "Wrap it in a <div> and use Vec<T>."},
    {"code_spans_stay", "Use `<br>` or `<img src=\"a\">` literally",
     "Use `<br>` or `<img src=\"a\">` literally"},
    {"fenced_html_stays", "```html\n<p align=\"center\"><br></p>\n```",
     "```html\n<p align=\"center\"><br></p>\n```"},
    // Inline formatting tags in prose (API docs, model replies) read as their Markdown.
    {"inline_formatting_tags", "d3.<b>sankey</b>() and <i>graph</i>.<strong>nodes</strong>, <em>x</em>",
     "d3.**sankey**() and *graph*.**nodes**, *x*"},
    {"code_and_kbd_tags", "press <kbd>Ctrl</kbd>+<kbd>C</kbd> or run <code>make -j1</code>",
     "press `Ctrl`+`C` or run `make -j1`"},
    {"visual_tags_leave_their_text",
     "<span style=\"color:red\">red</span> <abbr title=\"x\">abbr</abbr> <font size=2>f</font>",
     "red abbr f"},
    // Underlines, and scripts without a Unicode form, reach the inline parser as marked spans.
    {"underline_is_marked", "<u>under</u> <ins>ins</ins>", "\uE012under\uE01F \uE012ins\uE01F"},
    {"sup_and_sub_as_unicode", "H<sub>2</sub>O, x<sup>2</sup> + y<SUP>-1</SUP>, 10<sup>(n+1)</sup>",
     "H₂O, x² + y⁻¹, 10⁽ⁿ⁺¹⁾"},
    {"sup_without_a_unicode_form_is_marked", "1<sup>st</sup> and x<sub>max</sub>",
     "1\uE010st\uE01F and x\uE011max\uE01F"},
    // Reference links (npm and GitHub READMEs).
    {"reference_badges",
     "# p\n\n[![NPM version][npm-image]][npm-url] [![CI][ci-image]][ci-url]\n\n"
     "[npm-url]:https://npmjs.org/package/p\n[npm-image]: https://img.shields.io/npm/v/p.svg\n"
     "[ci-url]: <https://ci/x>\n[CI-IMAGE]: https://ci/b.svg \"Build\"",
     "# p\n\n[![NPM version](https://img.shields.io/npm/v/p.svg)](https://npmjs.org/package/p) "
     "[![CI](https://ci/b.svg)](https://ci/x)\n\n\n\n\n"},
    {"reference_forms",
     "[Bats][bats-orig], [0360811][], [gitter] and [Gitter].\n\n[bats-orig]: https://b\n"
     "[0360811]: https://c\n[gitter]: https://g",
     "[Bats](https://b), [0360811](https://c), [gitter](https://g) and [Gitter](https://g).\n\n\n\n"},
    {"undefined_and_code_stay",
     "a [x] b [y][z] `[gitter]` [^1] [gitter](u)\n\n[gitter]: https://g\n```\n[gitter]\n[q]: x\n```",
     "a [x] b [y][z] `[gitter]` [^1] [gitter](u)\n\n\n```\n[gitter]\n[q]: x\n```"},
    {"definition_cannot_interrupt_a_paragraph", "text\n[a]: https://a\n\n[a]", "text\n[a]: https://a\n\n[a]"},
    // A link's text broken over two lines of a hard-wrapped paragraph.
    {"wrapped_link_text",
     "The repository is [hosted on\nGitHub](https://g/b). There\n- see [Projects\n  Using Bats](https://w) "
     "on",
     "The repository is [hosted on GitHub](https://g/b). There\n- see [Projects Using Bats](https://w) on"},
    {"wrapped_lookalikes_stay", "a [x\n\nb](u)\nc [d\n- e](u)\n```\n[f\ng](u)\n```\n`[h`\ni](u)",
     "a [x\n\nb](u)\nc [d\n- e](u)\n```\n[f\ng](u)\n```\n`[h`\ni](u)"},
    {"generic_lookalikes_stay", "Vec<i32>, Option<u8>, List<b> and a <b> alone",
     "Vec<i32>, Option<u8>, List<b> and a <b> alone"},
};
INSTANTIATE_TEST_SUITE_P(Cases, HtmlLite, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fed a character at a time, the streamed reading of every prefix equals the whole reading of it.
TEST(HtmlLiteStream, EveryPrefixReadsAsTheWholeDoes) {
    const QString text = QStringLiteral(
        "# Proj\n\n```cpp\n#include <vector>\n<div>\n```\n\n<p align=\"center\">\n  <img src=\"l.png\" "
        "alt=\"L\"><br>\n</p>\n\n<!-- a\nb -->\nText<br>more <a href=\"u\">link</a>\n| a<br>b |\n");
    HtmlSimplifier streamed;
    for (qsizetype end = 0; end <= text.size(); ++end) {
        const QString prefix = text.left(end);
        ASSERT_EQ(streamed.apply(prefix), simplifyHtml(prefix)) << end;
    }
    // A text that is not a continuation starts over.
    EXPECT_EQ(streamed.apply(QStringLiteral("<br>x")), QStringLiteral("  \nx"));
}

TEST(HtmlLiteStream, BadgesOfAReadmeBecomeLinkedImages) {
    const QString readme = QStringLiteral(
        "<p align=\"center\">\n  <a href=\"https://ci.example\"><img src=\"https://ci.example/b.svg\" "
        "alt=\"CI\"></a>\n</p>\n");
    EXPECT_EQ(test::dump(BlockParser().parse(simplifyHtml(readme))).toStdString(),
              R"(p(link<https://ci.example>(img<https://ci.example/b.svg>"CI")))");
}

} // namespace
