/*
 * Builds sample Markdown replies of a requested size by appending a fixed list of sections in
 * turn, starting over at the first once all have been used. The sections cover headings, ordered,
 * nested and task lists, an aligned table, fenced code, display and inline formulas, a quote that
 * holds a list, inline extensions, a footnote and a rule, so each size exercises the same mix of
 * constructs.
 */
#include "sample_reply.h"

namespace quenda::markdown::bench {
namespace {

// Each section ends in a blank line, so joining them back to back never merges the last block of
// one section with the first block of the next.
const char* const kSections[] = {
    R"(## Overview of the approach

The **parser** reads the reply line by line and hands each paragraph to the *inline* pass. It keeps
`O(n)` time, so a reply of any length streams smoothly. See [the design notes](https://example.com/design)
and the formula $E = mc^2$ for the usual example; the ratio $\frac{a}{b}$ stays on one line.

)",
    R"(### Steps

1. Split the text into lines and classify each one.
2. Group consecutive lines into blocks:
   - paragraphs, quotes and lists
   - tables and fenced code
     - nested items keep their indentation
3. Parse the inline text of every leaf block with ~~regular expressions~~ hand-written matchers.

- [x] block pass
- [x] inline pass
- [ ] builder

)",
    R"(| Construct | Pattern | Notes |
|:----------|:-------:|------:|
| heading | `#{1,6}` | one line |
| list | `-`, `*`, `+` | nested by indent |
| table | pipes | header and separator |
| formula | `$...$` | inline or display |

)",
    R"(```cpp
#include <vector>

int sum(const std::vector<int>& values) {
    int total = 0;
    for (int v : values)
        total += v; // accumulate
    return total;
}
```

)",
    R"($$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

> **Note:** quotes can hold *any* block, including lists:
> - first point
> - second point with `code`

)",
    R"(The quick brown fox jumps over the lazy dog, while the ==highlighted== words and :smile: emoji
shortcodes mix with footnotes[^1] and images such as ![diagram](images/flow.png). A hard break
follows this line  
and the paragraph continues with __strong__ and _emphasised_ words.

[^1]: A footnote with a [link](https://example.org).

---

)",
};

} // namespace

// The size is counted in UTF-8 bytes of the section sources, not in QString code units. Whole
// sections are appended until that count reaches `bytes`, so the reply can run past it by up to
// one section, and a `bytes` of zero or less gives an empty string. For example, asking for 1 byte
// still returns the whole first section.
QString sampleReply(qsizetype bytes) {
    QString text;
    qsizetype utf8 = 0;
    for (int i = 0; utf8 < bytes; ++i) {
        const char* section = kSections[i % std::size(kSections)];
        text += QString::fromUtf8(section);
        // qstrlen measures the section's raw UTF-8 bytes, so this total matches what toUtf8() of
        // the result would give.
        utf8 += qsizetype(qstrlen(section));
    }
    return text;
}

} // namespace quenda::markdown::bench
