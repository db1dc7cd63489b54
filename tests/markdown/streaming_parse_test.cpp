// Parsing a streamed reply from the blocks of its previous text gives the same blocks as parsing
// it whole, at every step, whatever arrives next.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"

#include <gtest/gtest.h>

namespace quenda::markdown {
namespace {

// Constructs whose end depends on the lines after them: a paragraph that becomes a table header,
// a setext-like underline, lists across blank lines, lazy quote lines, unclosed fences and
// formulas, footnotes.
const char* kReply = R"(# Title

Intro paragraph line one
line two

a | b
--|--
1 | 2

- item one

  continued after a blank line
- item two



- after three blank lines
1. ordered
   nested text

> quote
lazy continuation

```python
def f():
    return 1
```

$$
x^2
$$

\[
y = mx + b
\]

Setext
---

Closing words with **bold** and $x$.[^1]

[^1]: a footnote
)";

TEST(StreamingParse, AppendedTextParsesAsTheWholeText) {
    const BlockParser parser;
    const QString reply = QString::fromUtf8(kReply).repeated(3) + QStringLiteral("```\nunclosed\n\n\ncode");
    for (int step : {1, 3, 7, 16}) {
        BlockParser::Outline outline;
        int reused = 0;
        for (qsizetype end = 0; end <= reply.size(); end += step) {
            const QString text = reply.left(end);
            BlockParser::Outline next = parser.parseAppended(text, end == 0 ? nullptr : &outline);
            ASSERT_EQ(test::dump(next.blocks), test::dump(parser.parse(text)))
                << "step " << step << " at " << end;
            ASSERT_EQ(next.startLines.size(), next.blocks.size());
            if (!outline.blocks.empty() && !next.blocks.empty() &&
                next.blocks.front() == outline.blocks.front())
                ++reused;
            outline = std::move(next);
        }
        EXPECT_GT(reused, 0) << "step " << step; // leading blocks were lent, not parsed again
    }
}

TEST(StreamingParse, TextThatIsNotAnAppendParsesWhole) {
    const BlockParser parser;
    const QString first = QString::fromUtf8(kReply).repeated(2);
    const BlockParser::Outline before = parser.parseAppended(first, nullptr);
    // A shorter text, and one with Windows line ends, are parsed from the start.
    for (const QString& text :
         {first.left(first.size() / 2), QString(first).replace(u'\n', QStringLiteral("\r\n"))}) {
        const BlockParser::Outline after =
            parser.parseAppended(text, text.size() < first.size() ? nullptr : &before);
        EXPECT_EQ(test::dump(after.blocks), test::dump(parser.parse(text)));
    }
}

} // namespace
} // namespace quenda::markdown
