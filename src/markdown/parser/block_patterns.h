// Line matchers of the block parser. Each accepts exactly the lines of its pattern (shown above it
// in the grammar's regular-expression syntax, anchored at both ends of the line, "$" only at the very
// end) and returns the captured groups as views into the line. They run in linear time.
#pragma once

#include <QStringView>

#include <optional>

namespace quenda::markdown::patterns {

// ^```([\w+#.-]*)$ : the fence's language word (empty when none). Besides word characters the
// language may hold "+", "#", "." and "-" (c++, c#, objective-c, f#).
std::optional<QStringView> codeBlockStart(QStringView line);
// ^```$
bool codeBlockEnd(QStringView line);
// ^\$\$$
bool latexBlockDelimiter(QStringView line);
// A line that is "\[" (or "\]") once trimmed: display math as models often write it.
bool latexBracketOpen(QStringView line);
bool latexBracketClose(QStringView line);

// ^(#{1,6})\s+(.+)$
struct HeadingMatch {
    int level;
    QStringView text;
};
std::optional<HeadingMatch> heading(QStringView line);

// ^[-*_]{3,}$ (applied to the trimmed line)
bool divider(QStringView line);

// ^\|?[\s:]*[-:]+[-|\s:]*\|?$
bool tableSeparator(QStringView line);

// ^>\s?(.*)$ : the quoted text.
std::optional<QStringView> blockquote(QStringView line);

// ^ {0,3}[-*+]\s+\[([ xX])\]\s+(.+)$
struct TaskMatch {
    bool checked;
    QStringView text;
};
std::optional<TaskMatch> taskList(QStringView line);

// ^ {0,3}[-*+]\s+(.+)$ : the item text.
std::optional<QStringView> unorderedList(QStringView line);

// ^ {0,3}(\d+)[.)]\s+(.+)$ : "1." and "1)" items alike.
struct OrderedMatch {
    QStringView number;
    QStringView text;
};
std::optional<OrderedMatch> orderedList(QStringView line);

// ^\[\^([^\]]+)\]:\s*(.+)$
struct FootnoteMatch {
    QStringView id;
    QStringView text;
};
std::optional<FootnoteMatch> footnoteDef(QStringView line);

} // namespace quenda::markdown::patterns
