#pragma once

#include <QList>
#include <QString>

namespace quenda::diagrams {

// A stretch of a label set in bold, italic or both, by character offsets into the label's text.
struct TextEmphasis {
    qsizetype start = 0;
    qsizetype length = 0;
    bool bold = false;
    bool italic = false;

    bool operator==(const TextEmphasis&) const = default;
};

using TextEmphases = QList<TextEmphasis>;

// A label as drawn: its text and the emphasised stretches of it.
struct StyledText {
    QString text;
    TextEmphases emphases;

    bool operator==(const StyledText&) const = default;
};

// Reads the emphasis of Markdown inline text: `**bold**` and `__bold__`, `*italic*` and `_italic_`,
// `***both***`, nested as in `**bold *and italic***`; the markers leave the text. Underscores inside
// a word (snake_case) and markers that open before a space or are never closed stay as written;
// `\*` and `\_` give the marker itself.
StyledText parseMarkdownEmphasis(const QString& text);

// The emphases that fall within [start, start + length), clipped to it and counted from `start`.
TextEmphases sliceEmphases(const TextEmphases& emphases, qsizetype start, qsizetype length);

} // namespace quenda::diagrams
