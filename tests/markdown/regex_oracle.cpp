/*
 * Builds the reference the matcher tests compare against: ECMAScript block and inline patterns are
 * rewritten by fromEcmaScript and compiled once into function-local statics, then queried by name
 * through blockPattern and match, or through parseInline. parseInline walks the text left to
 * right. At each position findFirstMatch offers the hard break, then every inline pattern in Rank
 * order, keeping the candidate that starts earliest, with ties going to the first one offered.
 * build turns the winning match into a node, recursing into parseInline for nested content, and
 * the text between matches becomes MdText with line feeds turned into spaces.
 */
#include "regex_oracle.h"

#include "markdown/parser/inline_scanner.h"
#include "markdown/parser/text_chars.h"

#include <map>

namespace quenda::markdown::test::oracle {
namespace {

// The characters every \s expands to. It is written as a class body with no brackets, so it can be
// spliced into an existing class or wrapped in [..] or [^..].
const QString kSpaceClass = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r "
    "\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

// ECMAScript sources keyed by the names that ours() in patterns_test dispatches on. std::map keeps
// the keys sorted, so blockPatternNames lists them alphabetically.
const std::map<QString, QString>& ecmaBlockPatterns() {
    static const std::map<QString, QString> patterns = {
        {"codeBlockStart", R"(^```([\w+#.\-]*)$)"},
        {"codeBlockEnd", R"(^```$)"},
        {"latexBlock", R"(^\$\$$)"},
        {"heading", R"(^(#{1,6})\s+(.+)$)"},
        {"divider", R"(^[-*_]{3,}$)"},
        {"tableSeparator", R"(^\|?[\s:]*[-:]+[-|\s:]*\|?$)"},
        {"blockquote", R"(^>\s?(.*)$)"},
        {"taskList", R"(^ {0,3}[-*+]\s+\[([ xX])\]\s+(.+)$)"},
        {"unorderedList", R"(^ {0,3}[-*+]\s+(.+)$)"},
        {"orderedList", R"(^ {0,3}(\d+)[.)]\s+(.+)$)"},
        {"footnoteDef", R"(^\[\^([^\]]+)\]:\s*(.+)$)"},
    };
    return patterns;
}

// Q_ASSERT checks only in debug builds; in a release build an invalid rewrite yields a regular
// expression whose match never has a match.
QRegularExpression compile(const QString& ecma) {
    QRegularExpression re(fromEcmaScript(ecma));
    Q_ASSERT(re.isValid());
    return re;
}

} // namespace

// A single pass that tracks only whether it is inside a [..] class. Inside a class the escapes
// expand to bare ranges so the class stays one class; outside, to a bracketed class. \S inside a
// class is left as PCRE2's own \S, since a negated set cannot be spliced into a class. Example:
// "^#\s+$" becomes "^#[" + the space list + "]+\z".
QString fromEcmaScript(const QString& pattern) {
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar e = pattern[++i];
            if (e == u's')
                out += inClass ? kSpaceClass : "[" + kSpaceClass + "]";
            else if (e == u'S')
                out += inClass ? QStringLiteral("\\S") : "[^" + kSpaceClass + "]";
            else if (e == u'w')
                out += inClass ? QStringLiteral("A-Za-z0-9_") : QStringLiteral("[A-Za-z0-9_]");
            else if (e == u'd')
                out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]");
            else
                out += QString(c) + e;
            // Any other escape is copied as a pair, and both characters are consumed here, so an
            // escaped "[", "]", "." or "$" keeps its literal meaning and never changes the class
            // state.
            continue;
        }
        // Inside a class "." and "$" are literal, so only "]" needs handling.
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
        } else if (c == u'[') {
            inClass = true;
            out += c;
            // A "^" right after "[" is copied as the negation, and a "]" right after that is
            // written "\]" so it stays a member instead of closing the class.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'^')
                out += pattern[++i];
            if (i + 1 < pattern.size() && pattern[i + 1] == u']')
                out += QStringLiteral("\\]"), ++i;
        } else if (c == u'.') {
            // "." outside a class excludes \n, \r, U+2028 and U+2029, unlike PCRE2's default ".".
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
        } else if (c == u'$') {
            // \z matches only at the very end; PCRE2's "$" also matches before a final line feed,
            // which is what the "```\n" rows in patterns_test show.
            out += QStringLiteral("\\z");
        } else {
            out += c;
        }
    }
    return out;
}

// Compiled on first call and kept for the process; at() throws std::out_of_range for an unknown
// name.
const QRegularExpression& blockPattern(const QString& name) {
    static std::map<QString, QRegularExpression> compiled = [] {
        std::map<QString, QRegularExpression> map;
        for (const auto& [key, ecma] : ecmaBlockPatterns())
            map.emplace(key, compile(ecma));
        return map;
    }();
    return compiled.at(name);
}

QStringList blockPatternNames() {
    QStringList names;
    for (const auto& entry : ecmaBlockPatterns())
        names << entry.first;
    return names;
}

// Every group up to captureCount takes a slot, so a group that did not take part still appears as
// an empty string and the list has the same shape as the one ours() builds.
std::optional<QStringList> match(const QRegularExpression& re, const QString& subject) {
    const QRegularExpressionMatch m = re.match(subject);
    if (!m.hasMatch())
        return std::nullopt;
    QStringList groups;
    for (int g = 0; g <= re.captureCount(); ++g)
        groups << m.captured(g);
    return groups;
}

namespace {

// Each value indexes inlinePatterns, so the two stay in the same order, and count is their number.
// Earlier ranks win ties at the same start, for example linkedImage before image before link, and
// boldA before italicA.
enum Rank {
    linkedImage,
    image,
    link,
    code,
    latexBlock,
    latexInline,
    boldA,
    boldU,
    strike,
    highlight,
    italicA,
    italicU,
    emoji,
    fnRef,
    count
};

const std::vector<QRegularExpression>& inlinePatterns() {
    static const std::vector<QRegularExpression> patterns = {
        // A picture that is a link: the link's text is the image (a mend of the plain link rule,
        // which would end the link inside the image).
        compile(R"(\[(!\[[^\]]*\]\([^)]+\))\]\(([^)]+)\))"),
        compile(R"(!\[([^\]]*)\]\(([^)]+)\))"),
        compile(R"(\[(.+?)\]\(([^)]+)\))"),
        compile(R"((?<!`)(`{1,8})(?!`)([\s\S]+?)(?<!`)\1(?!`))"),
        compile(R"(\$\$([\s\S]+?)\$\$)"),
        // A formula opens before a non-space, closes after one, and not before a digit.
        // ("$5 and $10": the closing "$" must follow a non-space and come before no digit; checked
        // where the candidates are gathered).
        compile(R"((?<!\$)\$(?![\s$])(.+?)\$(?!\$))"),
        // Strong, strikethrough, highlight and emphasis open before a non-space, close after one,
        // and run over line feeds.
        compile(R"(\*\*(?!\s)((?:.|\n)+?)(?<!\s)\*\*)"),
        compile(R"(__(?!\s)((?:.|\n)+?)(?<!\s)__)"),
        compile(R"(~~(?!\s)((?:.|\n)+?)(?<!\s)~~)"),
        compile(R"(==(?!\s)((?:.|\n)+?)(?<!\s)==)"),
        compile(R"(\*(?!\s)((?:.|\n)+?)(?<!\s)\*)"),
        compile(R"((?<!\w)_([^_]+?)_(?!\w))"),
        compile(R"(:([a-zA-Z0-9_+-]+):)"),
        compile(R"(\[\^([^\]]+)\])"),
    };
    return patterns;
}

// Strips the same wide \s set from both ends, for the content of $$..$$.
QString trimmedEcma(const QString& s) {
    static const QRegularExpression edges(fromEcmaScript(R"(^\s+|\s+$)"));
    QString out = s;
    return out.remove(edges);
}

// start and length are offsets into the rest string given to findFirstMatch; node is made only
// when the candidate becomes the earliest one.
struct Candidate {
    qsizetype start = -1;
    qsizetype length = 0;
    MdInlinePtr node;
};

MdInlinePtr build(int rank, const QRegularExpressionMatch& m) {
    switch (rank) {
    case image:
        return std::make_shared<const MdImage>(m.captured(1), linkDestination(m.captured(2)).toString());
    // For a linked image, group 1 is the whole "![..](..)", so parseInline turns it into an image
    // inside the link.
    case linkedImage:
    case link:
        return std::make_shared<const MdLink>(parseInline(m.captured(1)),
                                              linkDestination(m.captured(2)).toString());
    case code: {
        QString content = m.captured(2);
        // With a run of two or more backticks, one space is dropped from each end when the content
        // both starts and ends with one: "`` `x` ``" gives "`x`". A single backtick keeps its
        // spaces.
        if (m.capturedLength(1) > 1 && content.size() >= 2 && content.startsWith(u' ') &&
            content.endsWith(u' '))
            content = content.mid(1, content.size() - 2);
        return std::make_shared<const MdInlineCode>(content);
    }
    case latexBlock:
        return std::make_shared<const MdLatexInline>(trimmedEcma(m.captured(1)), true);
    case latexInline:
        return std::make_shared<const MdLatexInline>(m.captured(1), false);
    case boldA:
    case boldU:
        return std::make_shared<const MdBold>(parseInline(m.captured(1)));
    case strike:
        return std::make_shared<const MdStrikethrough>(parseInline(m.captured(1)));
    case highlight:
        return std::make_shared<const MdHighlight>(parseInline(m.captured(1)));
    case italicA:
    case italicU:
        return std::make_shared<const MdItalic>(parseInline(m.captured(1)));
    case emoji:
        return std::make_shared<const MdEmoji>(m.captured(1));
    default:
        return std::make_shared<const MdFootnoteRef>(m.captured(1));
    }
}

// Each pattern is searched from the start of rest and only its first acceptable match is offered;
// the hard break "  \n" is offered first, so it wins any tie.
std::optional<Candidate> findFirstMatch(const QString& rest) {
    std::optional<Candidate> best;
    auto offer = [&](qsizetype start, qsizetype length, const std::function<MdInlinePtr()>& make) {
        if (!best || start < best->start)
            best = Candidate{start, length, make()};
    };
    const qsizetype br = rest.indexOf(QStringLiteral("  \n"));
    if (br >= 0)
        offer(br, 3, [] { return MdLineBreak::instance(); });
    for (int rank = 0; rank < count; ++rank) {
        QRegularExpressionMatch m = inlinePatterns()[rank].match(rest);
        // A formula whose closing "$" follows a space or comes before a digit is no formula; the
        // next "$" may still open one.
        while (rank == latexInline && m.hasMatch() &&
               (isMdSpace(rest[m.capturedEnd() - 2]) ||
                (m.capturedEnd() < rest.size() && rest[m.capturedEnd()].isDigit() &&
                 rest[m.capturedEnd()].unicode() < 128)))
            m = inlinePatterns()[rank].match(rest, m.capturedStart() + 1);
        if (!m.hasMatch())
            continue;
        const QString whole = m.captured(0);
        // A "[..](..)" right after "!" belongs to the image rule; the link rank then offers
        // nothing for this rest.
        if (rank == link && m.capturedStart() > 0 && rest[m.capturedStart() - 1] == u'!')
            continue;
        // A URL with parentheses of its own ends at the ")" that balances them.
        if (rank == link) {
            // When the balanced end differs, the link is rebuilt with the longer destination and
            // its length runs through the ")" at that end.
            const qsizetype end = balancedUrlEnd(rest, m.capturedStart(2), m.capturedEnd(2));
            if (end != m.capturedEnd(2)) {
                const QString text = m.captured(1);
                const QString url = rest.mid(m.capturedStart(2), end - m.capturedStart(2));
                offer(m.capturedStart(), end + 1 - m.capturedStart(), [&] {
                    return std::make_shared<const MdLink>(parseInline(text), linkDestination(url).toString());
                });
                continue;
            }
        }
        // A single-star match that begins or ends on "**" belongs to the strong rule and is
        // dropped.
        if (rank == italicA &&
            (whole.startsWith(QStringLiteral("**")) || whole.endsWith(QStringLiteral("**"))))
            continue;
        // "***a***": strong around emphasis.
        if (rank == boldA && rest.mid(m.capturedStart(), 3) == QStringLiteral("***") &&
            m.capturedEnd() < rest.size() && rest[m.capturedEnd()] == u'*' && m.capturedLength(1) > 1) {
            // Trace of "***a***": boldA matches "**" + "*a" + "**" (length 6) with one "*" left
            // after it, so inner is "*a*" and the candidate of length 7 gives b(i("a")).
            const QString inner = m.captured(1) + QLatin1Char('*');
            offer(m.capturedStart(), m.capturedLength() + 1,
                  [&] { return std::make_shared<const MdBold>(parseInline(inner)); });
            continue;
        }
        // An underscore match that begins or ends on "__" belongs to the boldU rule and is
        // dropped.
        if (rank == italicU &&
            (whole.startsWith(QStringLiteral("__")) || whole.endsWith(QStringLiteral("__"))))
            continue;
        offer(m.capturedStart(), m.capturedLength(), [&] { return build(rank, m); });
    }
    return best;
}

// Soft line feeds inside text become spaces, as the dumps show hand-wrapped lines.
void appendText(const QString& text, MdInlineList& out) {
    if (!text.isEmpty())
        out.push_back(std::make_shared<const MdText>(QString(text).replace(u'\n', u' ')));
}

} // namespace

// rest is a fresh copy from p, so every offset from findFirstMatch is relative to it and p
// advances by start plus length. When nothing more matches, the remainder becomes one text node;
// empty input gives an empty list.
MdInlineList parseInline(const QString& text) {
    MdInlineList out;
    qsizetype p = 0;
    while (p < text.size()) {
        const QString rest = text.mid(p);
        const std::optional<Candidate> m = findFirstMatch(rest);
        if (!m)
            break;
        appendText(rest.left(m->start), out);
        out.push_back(m->node);
        p += m->start + m->length;
    }
    if (p < text.size())
        appendText(text.mid(p), out);
    return out;
}

} // namespace quenda::markdown::test::oracle
