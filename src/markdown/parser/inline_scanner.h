// The leftmost-match search of the inline parser. Every inline pattern begins with a fixed
// character, so the scanner walks the text once and, at each such character, tries the patterns
// that can begin there in rank order; the first success is the leftmost match with the lowest
// rank. Each pattern's closing delimiter is looked up through a memoised forward search, so a
// whole parse stays linear even on long runs of unmatched delimiters.
#pragma once

#include <QStringView>

#include <array>
#include <optional>

namespace quenda::markdown {

// The inline patterns in rank order (a lower rank wins between matches at the same offset).
enum class InlineRule {
    lineBreak,        // "  \n"
    image,            // !\[([^\]]*)\]\(([^)]+)\)
    link,             // \[(.+?)\]\(([^)]+)\)
    inlineCode,       // (?<!`)(`+)(?!`)([\s\S]+?)(?<!`)\1(?!`)
    latexBlock,       // \$\$([\s\S]+?)\$\$
    latexInline,      // (?<!\$)\$(?!\$)(.+?)\$(?!\$)
    latexBracket,     // \\\[([\s\S]+?)\\\]   display, as models often write it
    latexParen,       // \\\(([\s\S]+?)\\\)   inline, as models often write it
    boldAsterisk,     // \*\*(.+?)\*\*
    boldUnderscore,   // __(.+?)__
    strikethrough,    // ~~(.+?)~~
    highlight,        // ==(.+?)==
    italicAsterisk,   // \*(.+?)\*
    italicUnderscore, // (?<!\w)_([^_]+?)_(?!\w)
    emoji,            // :([a-zA-Z0-9_+-]+):
    footnoteRef,      // \[\^([^\]]+)\]
    // Links written as addresses, as CommonMark and GitHub read them:
    autolink,      // <scheme:...> or a bare http:// or https:// address; the url is the text
    autolinkWww,   // a bare www. address; the url is "http://" + the text
    autolinkEmail, // <name@host>; the url is "mailto:" + the text
    escape,        // \\ before ASCII punctuation: the character itself (group 1)
    scriptSpan,    // a superscript, subscript or underline span marked by the HTML reader
};

// Where a link's URL that starts at `urlStart` ends: at the ")" that balances the parentheses it
// holds ("https://en.wikipedia.org/wiki/Rust_(programming_language)"), or at `firstClose` when
// none does.
qsizetype balancedUrlEnd(QStringView text, qsizetype urlStart, qsizetype firstClose);
// A link's destination without a title ("url \"Title\"") and without angle brackets ("<a b>").
QStringView linkDestination(QStringView url);

struct InlineHit {
    InlineRule rule;
    qsizetype start; // the whole match is [start, end)
    qsizetype end;
    QStringView group1; // empty when the pattern has none
    QStringView group2;
};

class InlineScanner {
public:
    // `autolinks`: whether addresses become links (not inside a link's own text).
    explicit InlineScanner(QStringView text, bool autolinks = true)
        : _t(text), _n(text.size()), _autolinks(autolinks) {}

    // The winning match in the text from `from` on, which is treated as the start of the text
    // (look-behinds see nothing before it), or none.
    std::optional<InlineHit> findFrom(qsizetype from);

private:
    // Memo of one forward search: no hit in [from, found); a hit at found (found == n: none).
    struct Cursor {
        qsizetype from = 1;
        qsizetype found = 0;
    };
    template <class Pred> qsizetype _next(Cursor& c, qsizetype x, Pred pred) const;
    qsizetype _nextChar(Cursor& c, qsizetype x, char16_t ch) const;
    qsizetype _nextPair(Cursor& c, qsizetype x, char16_t ch) const;
    qsizetype _nextLineEnd(qsizetype x);
    qsizetype _nextSpanEnd(qsizetype x); // like _nextLineEnd, but line feeds do not end a span
    bool _escaped(qsizetype i) const;    // whether an odd run of backslashes precedes i
    std::optional<InlineHit> _escape(qsizetype q);
    std::optional<InlineHit> _scriptSpan(qsizetype q);
    bool _at(qsizetype i, char16_t ch) const { return i < _n && _t[i].unicode() == ch; }

    std::optional<InlineHit> _image(qsizetype q);
    std::optional<InlineHit> _link(qsizetype q);
    std::optional<InlineHit> _linkedImage(qsizetype q);
    std::optional<InlineHit> _inlineCode(qsizetype q, qsizetype from);
    std::optional<InlineHit> _latexBlock(qsizetype q);
    std::optional<InlineHit> _latexInline(qsizetype q, qsizetype from);
    std::optional<InlineHit> _latexBackslash(qsizetype q);
    std::optional<InlineHit> _doubleDelimited(qsizetype q, InlineRule rule, Cursor& pairs);
    std::optional<InlineHit> _italicAsterisk(qsizetype q);
    std::optional<InlineHit> _italicUnderscore(qsizetype q, qsizetype from);
    std::optional<InlineHit> _emoji(qsizetype q);
    std::optional<InlineHit> _footnoteRef(qsizetype q);
    std::optional<InlineHit> _angleAutolink(qsizetype q);
    std::optional<InlineHit> _bareAutolink(qsizetype q, qsizetype from);
    InlineHit _hit(InlineRule rule, qsizetype start, qsizetype end, qsizetype g1 = 0, qsizetype g1End = 0,
                   qsizetype g2 = 0, qsizetype g2End = 0) const;

    QStringView _t;
    qsizetype _n;
    bool _autolinks = true;
    Cursor _lineEnd;             // characters "." does not match
    Cursor _spanEnd;             // the same but line feeds
    Cursor _spanClose;           // the closer of a marked span
    Cursor _closeBracket;        // "]"
    Cursor _imageParen;          // ")" after an image's "]("
    Cursor _linkParen;           // ")" after a link's "]("
    Cursor _linkClose;           // "](" followed by a valid URL and ")"
    Cursor _linkedParen;         // ")" after the "](" that follows a linked image
    std::array<Cursor, 8> _runs; // per run length: the next run of exactly that many backticks
    Cursor _dollarPair;
    Cursor _loneDollar;   // "$" not followed by "$"
    Cursor _bracketClose; // "\\]"
    Cursor _parenClose;   // "\\)"
    Cursor _starPair;
    Cursor _underscorePair;
    Cursor _tildePair;
    Cursor _equalsPair;
    Cursor _star;
    Cursor _underscore;
};

} // namespace quenda::markdown
