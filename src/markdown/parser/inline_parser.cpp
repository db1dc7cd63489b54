/*
 * Turns inline text into nodes by walking it with an InlineScanner. _parseInto asks the scanner
 * for the next hit from the current position, emits the text before the hit as plain text, builds
 * a node for the hit and resumes at the hit's end. Plain text gets entity decoding and,
 * optionally, e-mail links. _build recurses through _parseChildren for emphasis, strikethrough,
 * highlight and script spans, while link text is parsed with autolinks off. parse first rewrites
 * "\r\n" to "\n"; findFirstMatch builds only the first hit.
 */
#include "markdown/parser/inline_parser.h"

#include "markdown/parser/html_entities.h"
#include "markdown/parser/inline_scanner.h"
#include "markdown/parser/text_chars.h"

#include <QRegularExpression>

namespace quenda::markdown {
namespace {

// Empty text adds no node. Entity decoding runs only when an "&" is present.
void appendPlain(QStringView text, MdInlineList& out) {
    if (text.isEmpty())
        return;
    QString shown = joinSoftBreaks(text);
    if (shown.contains(u'&'))
        shown = decodeEntities(shown);
    out.push_back(std::make_shared<const MdText>(std::move(shown)));
}

// Plain text; with `autolinks`, e-mail addresses in it ("write to help@example.com") become
// mailto: links, as GitHub reads them.
void appendText(QStringView text, MdInlineList& out, bool autolinks = true) {
    // Without an "@" no address can match, so the regex is skipped.
    if (!autolinks || !text.contains(u'@')) {
        appendPlain(text, out);
        return;
    }
    static const QRegularExpression email(
        QStringLiteral(R"((?<![A-Za-z0-9._+\-/:@])[A-Za-z0-9._+\-]+@[A-Za-z0-9\-_]+(?:\.[A-Za-z0-9\-_]+)+)"));
    qsizetype done = 0;
    for (auto it = email.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringView address = text.mid(m.capturedStart(), m.capturedLength());
        // The address ends in a letter or digit of its host ("a@b.c." ends before the dot).
        while (!address.isEmpty() && !address.back().isLetterOrNumber())
            address.chop(1);
        const qsizetype at = address.indexOf(u'@');
        if (at <= 0 || !address.mid(at).contains(u'.'))
            continue;
        appendPlain(text.mid(done, m.capturedStart() - done), out);
        const QString shown = address.toString();
        out.push_back(std::make_shared<const MdLink>(MdInlineList{std::make_shared<const MdText>(shown)},
                                                     QStringLiteral("mailto:") + shown));
        done = m.capturedStart() + address.size();
    }
    appendPlain(text.mid(done), out);
}

} // namespace

MdInlineList InlineParser::_parseChildren(QStringView text) const {
    MdInlineList children;
    _parseInto(text, children);
    return children;
}

MdInlinePtr InlineParser::_build(const InlineHit& hit) const {
    switch (hit.rule) {
    case InlineRule::lineBreak:
        return MdLineBreak::instance();
    case InlineRule::image:
        // The alt text is kept as written; it is not parsed into inline nodes.
        return std::make_shared<const MdImage>(hit.group1.toString(), linkDestination(hit.group2).toString());
    case InlineRule::link: {
        // A link's text holds no further link.
        MdInlineList children;
        // Passing false turns off autolinks inside the link text as well.
        _parseInto(hit.group1, children, false);
        return std::make_shared<const MdLink>(std::move(children), linkDestination(hit.group2).toString());
    }
    case InlineRule::autolink:
    case InlineRule::autolinkWww:
    case InlineRule::autolinkEmail: {
        const QString shown = hit.group1.toString();
        const QString url = hit.rule == InlineRule::autolinkWww     ? QStringLiteral("http://") + shown
                            : hit.rule == InlineRule::autolinkEmail ? QStringLiteral("mailto:") + shown
                                                                    : shown;
        return std::make_shared<const MdLink>(MdInlineList{std::make_shared<const MdText>(shown)}, url);
    }
    case InlineRule::inlineCode:
        return std::make_shared<const MdInlineCode>(hit.group1.toString());
    case InlineRule::latexBlock:
        // Display forms trim their content; inline "$...$" keeps it as matched.
        return std::make_shared<const MdLatexInline>(trimmedView(hit.group1).toString(), true);
    case InlineRule::latexInline:
        return std::make_shared<const MdLatexInline>(hit.group1.toString(), false);
    case InlineRule::latexBracket:
        return std::make_shared<const MdLatexInline>(trimmedView(hit.group1).toString(), true);
    case InlineRule::latexParen:
        return std::make_shared<const MdLatexInline>(trimmedView(hit.group1).toString(), false);
    case InlineRule::boldAsterisk:
    case InlineRule::boldUnderscore:
        return std::make_shared<const MdBold>(_parseChildren(hit.group1));
    case InlineRule::strikethrough:
        return std::make_shared<const MdStrikethrough>(_parseChildren(hit.group1));
    case InlineRule::highlight:
        return std::make_shared<const MdHighlight>(_parseChildren(hit.group1));
    case InlineRule::italicAsterisk:
    case InlineRule::italicUnderscore:
        return std::make_shared<const MdItalic>(_parseChildren(hit.group1));
    case InlineRule::emoji:
        return std::make_shared<const MdEmoji>(hit.group1.toString());
    case InlineRule::footnoteRef:
        return std::make_shared<const MdFootnoteRef>(hit.group1.toString());
    case InlineRule::escape:
        return std::make_shared<const MdText>(hit.group1.toString());
    case InlineRule::scriptSpan: {
        // group1 starts one character after the span's opening code point, so data()[-1] is that
        // opener. This relies on group1 being a view into the scanned text.
        const char16_t marker = hit.group1.data()[-1].unicode();
        MdInlineList children = _parseChildren(hit.group1);
        if (marker == kSuperscriptOpen)
            return std::make_shared<const MdSuperscript>(std::move(children));
        if (marker == kSubscriptOpen)
            return std::make_shared<const MdSubscript>(std::move(children));
        // Any other opener in the scanner's span range reads as underline.
        return std::make_shared<const MdUnderline>(std::move(children));
    }
    }
    // Reached only for a rule not handled above.
    return nullptr;
}

MdInlineList InlineParser::parse(QStringView text) const {
    MdInlineList out;
    // Nodes copy their strings, so no view into the local normalized copy outlives it.
    if (text.contains(u'\r')) { // one-character search: fast; most texts have no "\r" at all
        QString normalized = text.toString();
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        _parseInto(normalized, out);
    } else {
        _parseInto(text, out);
    }
    return out;
}

void InlineParser::_parseInto(QStringView text, MdInlineList& out, bool autolinks) const {
    InlineScanner scanner(text, autolinks);
    qsizetype p = 0;
    while (p < text.size()) {
        const std::optional<InlineHit> hit = scanner.findFrom(p);
        if (!hit)
            break;
        appendText(text.mid(p, hit->start - p), out, autolinks);
        out.push_back(_build(*hit));
        // Each hit ends after it starts, so p grows and the loop ends. When no hit is left, the
        // remainder is appended after the loop.
        p = hit->end;
    }
    appendText(text.mid(p), out, autolinks);
}

std::optional<InlineParser::InlineMatch> InlineParser::findFirstMatch(QStringView text) const {
    InlineScanner scanner(text);
    const std::optional<InlineHit> hit = scanner.findFrom(0);
    if (!hit)
        return std::nullopt;
    // The offsets are in the given text as is; unlike parse, no "\r\n" is rewritten here.
    return InlineMatch{hit->start, hit->end - hit->start, _build(*hit)};
}

} // namespace quenda::markdown
