// A reply copied as plain text: what the reader sees, without the Markdown syntax.
#include "markdown/markdown_plain_text.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;

// Each row names one rule of the conversion and is checked as a whole string: list markers turn
// into bullets or check boxes, numbered lists keep their first number, a table turns into
// tab-separated rows, and fences, quote markers and dividers leave no characters of their own.
TEST(PlainText, EachKindOfBlockAndInline) {
    struct Case {
        const char* name;
        QString markdown;
        QString plain;
    } cases[] = {
        {"heading and emphasis", "# Title\n\nSome **bold**, *italic*, ~~gone~~ and ==marked== text.",
         "Title\n\nSome bold, italic, gone and marked text."},
        {"inline code keeps its characters", "Use `a*b` and `**x**`.", "Use a*b and **x**."},
        {"links keep their text, images their description",
         "See [the docs](https://example.com/docs) and ![a cat](cat.png).", "See the docs and a cat."},
        {"a soft break reads as a space, a hard one as a new line", "line one\nline two  \nline three",
         "line one line two\nline three"},
        {"bullets, numbers and tasks", "- apple\n- pear\n\n3. third\n4. fourth\n\n- [x] done\n- [ ] open",
         "• apple\n• pear\n\n3. third\n4. fourth\n\n☑ done\n☐ open"},
        {"nested list", "- outer\n  - inner\n- next", "• outer\n  • inner\n• next"},
        {"code without its fence", "Run:\n\n```bash\necho \"*not bold*\"\nls -la\n```\n",
         "Run:\n\necho \"*not bold*\"\nls -la"},
        {"formulas by their source", "Euler: $e^{i\\pi}+1=0$\n\n$$\n\\int_0^1 x\\,dx\n$$",
         "Euler: e^{i\\pi}+1=0\n\n\\int_0^1 x\\,dx"},
        {"quote without its markers", "> quoted **words**\n>\n> more", "quoted words\n\nmore"},
        {"table as tab-separated rows", "| Name | Age |\n|---|---:|\n| **Ann** | 30 |\n| Bob | 4 |",
         "Name\tAge\nAnn\t30\nBob\t4"},
        {"divider leaves only the blank line", "above\n\n---\n\nbelow", "above\n\nbelow"},
        {"emoji shortcodes and CJK", "好的 :smile: 完成", "好的 😊 完成"},
        {"footnotes", "A claim[^1].\n\n[^1]: The source.", "A claim[1].\n\n[1]: The source."},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // The loop gives every case the same source location, so the trace adds the case's name to
        // any failure it reports.
        SCOPED_TRACE(c.name);
        // Both sides are turned into std::string so that a mismatch prints as readable text.
        EXPECT_EQ(markdownToPlainText(c.markdown).toStdString(), c.plain.toStdString());
    }
}
