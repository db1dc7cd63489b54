// Turns a piece of inline text (a paragraph, a heading's text, a list item's line, a table cell,
// a footnote) into inline nodes by repeated leftmost search over the inline patterns. A backslash
// before ASCII punctuation shows that character as written, and HTML entities in plain text read
// as their characters.
#pragma once

#include "markdown/parser/ast.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace quenda::markdown {

struct InlineHit;

class InlineParser {
public:
    // A winning match: its offset and length in the searched text, and the node it builds.
    struct InlineMatch {
        qsizetype start = 0;
        qsizetype length = 0;
        MdInlinePtr node;
    };

    // The inline nodes of the text ("\r\n" line ends read as "\n"); the empty text gives none.
    MdInlineList parse(QStringView text) const;

    // The match that wins at the start of the search: the earliest, and between matches that
    // start together the one of the lowest rank. None when no pattern matches.
    std::optional<InlineMatch> findFirstMatch(QStringView text) const;

private:
    void _parseInto(QStringView text, MdInlineList& out, bool autolinks = true) const;
    MdInlinePtr _build(const InlineHit& hit) const;
    MdInlineList _parseChildren(QStringView text) const;
};

} // namespace quenda::markdown
