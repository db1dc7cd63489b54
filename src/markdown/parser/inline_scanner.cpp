#include "markdown/parser/inline_scanner.h"

#include "markdown/parser/text_chars.h"

#include <array>

namespace quenda::markdown {
namespace {

// The characters an inline pattern can begin with.
constexpr std::array<bool, 128> kOpeners = [] {
    std::array<bool, 128> table{};
    for (char c : {' ', '!', '[', '`', '$', '*', '_', '~', '=', ':', '\\', '<', 'h', 'w'})
        table[size_t(c)] = true;
    return table;
}();

constexpr bool isEmojiNameChar(char16_t c) {
    return isWordChar(c) || c == u'+' || c == u'-';
}

} // namespace

template <class Pred> qsizetype InlineScanner::_next(Cursor& c, qsizetype x, Pred pred) const {
    x = std::min(x, _n);
    if (c.from <= x && x <= c.found)
        return c.found;
    if (x < c.from && c.from <= c.found) {
        // A query a little behind the memo: look at the gap only.
        for (qsizetype i = x; i < c.from; ++i) {
            if (pred(i)) {
                c.from = x;
                c.found = i;
                return i;
            }
        }
        c.from = x;
        return c.found;
    }
    qsizetype i = x;
    while (i < _n && !pred(i))
        ++i;
    c.from = x;
    c.found = i;
    return i;
}

qsizetype InlineScanner::_nextChar(Cursor& c, qsizetype x, char16_t ch) const {
    x = std::min(x, _n);
    if (c.from <= x && x <= c.found)
        return c.found;
    if (x < c.from && c.from <= c.found)
        return _next(c, x, [&](qsizetype i) { return _t[i].unicode() == ch; });
    qsizetype i = _t.indexOf(QChar(ch), x);
    c.from = x;
    c.found = i < 0 ? _n : i;
    return c.found;
}

qsizetype InlineScanner::_nextPair(Cursor& c, qsizetype x, char16_t ch) const {
    return _next(c, x, [&](qsizetype i) { return _t[i].unicode() == ch && _at(i + 1, ch); });
}

qsizetype InlineScanner::_nextLineEnd(qsizetype x) {
    return _next(_lineEnd, x, [&](qsizetype i) { return !isDotChar(_t[i]); });
}

qsizetype InlineScanner::_nextSpanEnd(qsizetype x) {
    return _next(_spanEnd, x, [&](qsizetype i) { return !isDotChar(_t[i]) && _t[i] != u'\n'; });
}

bool InlineScanner::_escaped(qsizetype i) const {
    qsizetype slashes = 0;
    while (i - slashes - 1 >= 0 && _t[i - slashes - 1] == u'\\')
        ++slashes;
    return slashes % 2 == 1;
}

// A backslash before ASCII punctuation shows that character as it is; before a line feed it
// breaks the line.
std::optional<InlineHit> InlineScanner::_escape(qsizetype q) {
    if (q + 1 >= _n)
        return std::nullopt;
    const char16_t c = _t[q + 1].unicode();
    if (c == u'\n')
        return _hit(InlineRule::lineBreak, q, q + 2);
    const bool punctuation = (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') ||
                             (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
    if (!punctuation)
        return std::nullopt;
    return _hit(InlineRule::escape, q, q + 2, q + 1, q + 2);
}

InlineHit InlineScanner::_hit(InlineRule rule, qsizetype start, qsizetype end, qsizetype g1, qsizetype g1End,
                              qsizetype g2, qsizetype g2End) const {
    return InlineHit{rule, start, end, _t.mid(g1, g1End - g1), _t.mid(g2, g2End - g2)};
}

std::optional<InlineHit> InlineScanner::findFrom(qsizetype from) {
    // Link and asterisk emphasis are judged on their first match only: when it is rejected, the
    // pattern contributes nothing in this step.
    bool linkOff = false;
    bool italicOff = false;
    for (qsizetype q = from; q < _n; ++q) {
        const char16_t c = _t[q].unicode();
        if (c >= kSuperscriptOpen && c <= kUnderlineOpen) {
            if (auto h = _scriptSpan(q))
                return h;
            continue;
        }
        if (c >= 128 || !kOpeners[c])
            continue;
        switch (c) {
        case u' ':
            if (_at(q + 1, u' ') && _at(q + 2, u'\n'))
                return _hit(InlineRule::lineBreak, q, q + 3);
            break;
        case u'!':
            if (auto h = _image(q))
                return h;
            break;
        case u'[':
            if (auto h = _linkedImage(q))
                return h;
            if (!linkOff) {
                if (auto h = _link(q)) {
                    if (q > from && _t[q - 1] == u'!')
                        linkOff = true;
                    else
                        return h;
                }
            }
            if (auto h = _footnoteRef(q))
                return h;
            break;
        case u'`':
            if (auto h = _inlineCode(q, from))
                return h;
            break;
        case u'$':
            if (auto h = _latexBlock(q))
                return h;
            if (auto h = _latexInline(q, from))
                return h;
            break;
        case u'\\':
            if (auto h = _latexBackslash(q))
                return h;
            if (auto h = _escape(q))
                return h;
            break;
        case u'*':
            if (auto h = _doubleDelimited(q, InlineRule::boldAsterisk, _starPair))
                return h;
            if (!italicOff) {
                if (auto h = _italicAsterisk(q)) {
                    if (_at(q + 1, u'*') || _t[h->end - 2] == u'*')
                        italicOff = true;
                    else
                        return h;
                }
            }
            break;
        case u'_':
            if (auto h = _doubleDelimited(q, InlineRule::boldUnderscore, _underscorePair))
                return h;
            if (auto h = _italicUnderscore(q, from))
                return h;
            break;
        case u'~':
            if (auto h = _doubleDelimited(q, InlineRule::strikethrough, _tildePair))
                return h;
            break;
        case u'=':
            if (auto h = _doubleDelimited(q, InlineRule::highlight, _equalsPair))
                return h;
            break;
        case u':':
            if (auto h = _emoji(q))
                return h;
            break;
        case u'<':
            if (auto h = _angleAutolink(q))
                return h;
            break;
        case u'h':
        case u'w':
            if (auto h = _bareAutolink(q, from))
                return h;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<InlineHit> InlineScanner::_image(qsizetype q) {
    if (!_at(q + 1, u'['))
        return std::nullopt;
    const qsizetype j = _nextChar(_closeBracket, q + 2, u']');
    if (j >= _n || !_at(j + 1, u'('))
        return std::nullopt;
    const qsizetype k = _nextChar(_imageParen, j + 2, u')');
    if (k >= _n || k == j + 2)
        return std::nullopt;
    return _hit(InlineRule::image, q, k + 1, q + 2, j, j + 2, k);
}

std::optional<InlineHit> InlineScanner::_link(qsizetype q) {
    // The text is the shortest run of one line that is followed by "](", a non-empty URL and ")".
    const qsizetype lineEnd = _nextLineEnd(q + 1);
    if (lineEnd <= q + 1)
        return std::nullopt;
    const qsizetype e = _next(_linkClose, q + 2, [&](qsizetype i) {
        return _t[i] == u']' && _at(i + 1, u'(') && i + 2 < _n && _t[i + 2] != u')' &&
               _nextChar(_linkParen, i + 3, u')') < _n;
    });
    if (e >= lineEnd)
        return std::nullopt;
    const qsizetype k = balancedUrlEnd(_t, e + 2, _nextChar(_linkParen, e + 3, u')'));
    return _hit(InlineRule::link, q, k + 1, q + 1, e, e + 2, k);
}

qsizetype balancedUrlEnd(QStringView text, qsizetype urlStart, qsizetype firstClose) {
    qsizetype depth = 0;
    const qsizetype limit = std::min(text.size(), urlStart + 2048);
    for (qsizetype i = urlStart; i < limit; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (depth == 0)
                return i;
            --depth;
        }
    }
    return firstClose;
}

QStringView linkDestination(QStringView url) {
    const QStringView t = trimmedView(url);
    if (t.startsWith(u'<')) {
        const qsizetype close = t.indexOf(u'>');
        if (close > 0)
            return t.mid(1, close - 1);
    }
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        const char16_t c = t[i + 1].unicode();
        if (isMdSpace(t[i]) && (c == u'"' || c == u'\'') && t.back() == t[i + 1])
            return trimmedView(t.left(i));
    }
    return url;
}

std::optional<InlineHit> InlineScanner::_linkedImage(qsizetype q) {
    // "[![alt](picture)](target)": a picture that is a link (badges). Read as a link whose text is
    // the image, not as a link ending inside it.
    if (!_at(q + 1, u'!'))
        return std::nullopt;
    const std::optional<InlineHit> picture = _image(q + 1);
    if (!picture)
        return std::nullopt;
    const qsizetype e = picture->end;
    if (!_at(e, u']') || !_at(e + 1, u'(') || e + 2 >= _n || _t[e + 2] == u')')
        return std::nullopt;
    const qsizetype k = _nextChar(_linkedParen, e + 2, u')');
    if (k >= _n)
        return std::nullopt;
    return _hit(InlineRule::link, q, k + 1, q + 1, e, e + 2, k);
}

// A run of N backticks opens code that the next run of exactly N backticks closes, so that code
// may hold shorter or longer runs ("`` `x` ``"). A run without such a closer is text.
std::optional<InlineHit> InlineScanner::_inlineCode(qsizetype q, qsizetype from) {
    if (q > from && _t[q - 1] == u'`')
        return std::nullopt;
    qsizetype run = 1;
    while (_at(q + run, u'`'))
        ++run;
    if (run > qsizetype(_runs.size()))
        return std::nullopt;
    auto runOf = [&](qsizetype i, qsizetype length) {
        if (_t[i] != u'`' || _t[i - 1] == u'`')
            return false;
        qsizetype k = 1;
        while (k <= length && _at(i + k, u'`'))
            ++k;
        return k == length;
    };
    const qsizetype e =
        _next(_runs[size_t(run - 1)], q + run + 1, [&](qsizetype i) { return runOf(i, run); });
    if (e >= _n)
        return std::nullopt;
    qsizetype begin = q + run;
    qsizetype end = e;
    // Code that must begin or end with a backtick is written with a space before and after it.
    if (run > 1 && end - begin >= 2 && _t[begin] == u' ' && _t[end - 1] == u' ') {
        ++begin;
        --end;
    }
    return _hit(InlineRule::inlineCode, q, e + run, begin, end);
}

std::optional<InlineHit> InlineScanner::_latexBlock(qsizetype q) {
    if (!_at(q + 1, u'$'))
        return std::nullopt;
    const qsizetype e = _nextPair(_dollarPair, q + 3, u'$');
    if (e >= _n)
        return std::nullopt;
    return _hit(InlineRule::latexBlock, q, e + 2, q + 2, e);
}

std::optional<InlineHit> InlineScanner::_latexInline(qsizetype q, qsizetype from) {
    // As in TeX-aware Markdown readers, a formula opens before a non-space and its closing "$"
    // (the next lone one) follows a non-space and comes before no digit: "costs $5 and $10" is
    // about money, and so is the "$5" of "$5 and $x$".
    if ((q > from && _t[q - 1] == u'$') || q + 1 >= _n || _t[q + 1] == u'$' || isMdSpace(_t[q + 1]))
        return std::nullopt;
    const qsizetype lineEnd = _nextLineEnd(q + 1);
    const qsizetype e = _next(
        _loneDollar, q + 2, [&](qsizetype i) { return _t[i] == u'$' && !_at(i + 1, u'$') && !_escaped(i); });
    if (e >= lineEnd || isMdSpace(_t[e - 1]) || (e + 1 < _n && isAsciiDigit(_t[e + 1].unicode())))
        return std::nullopt;
    return _hit(InlineRule::latexInline, q, e + 1, q + 1, e);
}

// "\[ ... \]" (display) and "\( ... \)" (inline): the content may span lines and is not empty.
std::optional<InlineHit> InlineScanner::_latexBackslash(qsizetype q) {
    const bool display = _at(q + 1, u'[');
    if (!display && !_at(q + 1, u'('))
        return std::nullopt;
    const char16_t close = display ? u']' : u')';
    Cursor& cursor = display ? _bracketClose : _parenClose;
    const qsizetype e =
        _next(cursor, q + 2, [&](qsizetype i) { return _t[i] == u'\\' && _at(i + 1, close); });
    // "\\[text\\](url)" is an escaped link, not a formula.
    if (e >= _n || e == q + 2 || (display && _at(e + 2, u'(')))
        return std::nullopt;
    return _hit(display ? InlineRule::latexBracket : InlineRule::latexParen, q, e + 2, q + 2, e);
}

std::optional<InlineHit> InlineScanner::_doubleDelimited(qsizetype q, InlineRule rule, Cursor& pairs) {
    const char16_t ch = _t[q].unicode();
    if (!_at(q + 1, ch))
        return std::nullopt;
    // The pair opens before a non-space and closes after one, so "2 ** 3 ** 4" or "a == b == c"
    // stay text. The content may run over line feeds (a paragraph wrapped by hand) but not over a
    // carriage return or a paragraph separator.
    if (q + 2 >= _n || isMdSpace(_t[q + 2]))
        return std::nullopt;
    const qsizetype lineEnd = _nextSpanEnd(q + 2);
    const qsizetype e = _next(pairs, q + 3, [&](qsizetype i) {
        return _t[i].unicode() == ch && _at(i + 1, ch) && !_escaped(i) && !isMdSpace(_t[i - 1]);
    });
    if (e >= lineEnd)
        return std::nullopt;
    // "***a***": strong around emphasis.
    if (ch == u'*' && _at(q + 2, u'*') && _at(e + 2, u'*') && e > q + 3)
        return _hit(rule, q, e + 3, q + 2, e + 1);
    return _hit(rule, q, e + 2, q + 2, e);
}

std::optional<InlineHit> InlineScanner::_italicAsterisk(qsizetype q) {
    if (q + 1 >= _n || isMdSpace(_t[q + 1]))
        return std::nullopt;
    const qsizetype lineEnd = _nextSpanEnd(q + 1);
    const qsizetype e = _next(
        _star, q + 2, [&](qsizetype i) { return _t[i] == u'*' && !_escaped(i) && !isMdSpace(_t[i - 1]); });
    if (e >= lineEnd)
        return std::nullopt;
    return _hit(InlineRule::italicAsterisk, q, e + 1, q + 1, e);
}

std::optional<InlineHit> InlineScanner::_italicUnderscore(qsizetype q, qsizetype from) {
    if (q > from && isWordChar(_t[q - 1]))
        return std::nullopt;
    // The content holds no "_", so the closing underscore is the next one.
    const qsizetype e = _nextChar(_underscore, q + 1, u'_');
    if (e >= _n || e == q + 1 || (e + 1 < _n && isWordChar(_t[e + 1])))
        return std::nullopt;
    return _hit(InlineRule::italicUnderscore, q, e + 1, q + 1, e);
}

std::optional<InlineHit> InlineScanner::_scriptSpan(qsizetype q) {
    const qsizetype e = _nextChar(_spanClose, q + 1, kSpanClose);
    if (e >= _n)
        return std::nullopt;
    return _hit(InlineRule::scriptSpan, q, e + 1, q + 1, e);
}

std::optional<InlineHit> InlineScanner::_emoji(qsizetype q) {
    qsizetype r = q + 1;
    while (r < _n && isEmojiNameChar(_t[r].unicode()))
        ++r;
    if (r == q + 1 || !_at(r, u':'))
        return std::nullopt;
    return _hit(InlineRule::emoji, q, r + 1, q + 1, r);
}

std::optional<InlineHit> InlineScanner::_footnoteRef(qsizetype q) {
    if (!_at(q + 1, u'^'))
        return std::nullopt;
    const qsizetype j = _nextChar(_closeBracket, q + 2, u']');
    if (j >= _n || j == q + 2)
        return std::nullopt;
    return _hit(InlineRule::footnoteRef, q, j + 1, q + 2, j);
}

// "<https://example.com>", "<mailto:a@b.c>", "<a@b.c>": the address between angle brackets, with
// no space or "<" in it.
std::optional<InlineHit> InlineScanner::_angleAutolink(qsizetype q) {
    if (!_autolinks)
        return std::nullopt;
    qsizetype r = q + 1;
    while (r < _n && r - q <= 2048) {
        const char16_t c = _t[r].unicode();
        if (c == u'>' || c == u'<' || isMdSpace(c) || c < 0x20)
            break;
        ++r;
    }
    if (!_at(r, u'>') || r == q + 1)
        return std::nullopt;
    const QStringView inner = _t.mid(q + 1, r - q - 1);
    // A scheme: a letter, then 1 to 31 letters, digits, "+", "." or "-", then ":".
    qsizetype colon = 0;
    while (colon < inner.size() && colon <= 32) {
        const char16_t c = inner[colon].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!(letter || (colon > 0 && (isAsciiDigit(c) || c == u'+' || c == u'.' || c == u'-'))))
            break;
        ++colon;
    }
    if (colon >= 2 && colon <= 32 && colon < inner.size() && inner[colon] == u':')
        return _hit(InlineRule::autolink, q, r + 1, q + 1, r);
    // An e-mail address: a local part, "@", a host with a dot.
    const qsizetype at = inner.indexOf(u'@');
    if (at > 0 && at + 1 < inner.size() && inner.indexOf(u'@', at + 1) < 0 &&
        inner.mid(at + 1).contains(u'.') && !inner.endsWith(u'.')) {
        for (QChar c : inner) {
            if (!(isWordChar(c) || c == u'.' || c == u'-' || c == u'+' || c == u'@'))
                return std::nullopt;
        }
        return _hit(InlineRule::autolinkEmail, q, r + 1, q + 1, r);
    }
    return std::nullopt;
}

// A bare address in running text ("see https://example.com/docs." or "www.example.com"), as
// GitHub reads it: it starts after a space or punctuation, runs to the next space or "<", and
// leaves out trailing punctuation and an unbalanced closing parenthesis.
std::optional<InlineHit> InlineScanner::_bareAutolink(qsizetype q, qsizetype from) {
    if (!_autolinks)
        return std::nullopt;
    if (q > from) {
        const QChar before = _t[q - 1];
        if (isWordChar(before) || before.isLetterOrNumber() || before == u'/' || before == u'.' ||
            before == u'@' || before == u':' || before == u'-' || before == u'&' || before == u'=')
            return std::nullopt;
    }
    InlineRule rule;
    qsizetype hostStart;
    const QStringView rest = _t.mid(q, qMin<qsizetype>(8, _n - q));
    if (rest.startsWith(u"https://")) {
        rule = InlineRule::autolink;
        hostStart = q + 8;
    } else if (rest.startsWith(u"http://")) {
        rule = InlineRule::autolink;
        hostStart = q + 7;
    } else if (rest.startsWith(u"www.")) {
        rule = InlineRule::autolinkWww;
        hostStart = q + 4;
    } else {
        return std::nullopt;
    }
    qsizetype r = hostStart;
    while (r < _n) {
        const char16_t c = _t[r].unicode();
        // Spaces, "<" and the full-width punctuation of CJK text end an address.
        if (isMdSpace(c) || c < 0x20 || c == u'<' || (c >= 0x3000 && c <= 0x303F) ||
            (c >= 0xFF00 && c <= 0xFFEF))
            break;
        ++r;
    }
    // Trailing punctuation is the sentence's, and so is a ")" without its "(".
    qsizetype unbalanced = 0; // closing minus opening parentheses in [q, r)
    for (qsizetype i = q; i < r; ++i)
        unbalanced += _t[i] == u')' ? 1 : _t[i] == u'(' ? -1 : 0;
    while (r > hostStart) {
        const char16_t c = _t[r - 1].unicode();
        if (c == u'?' || c == u'!' || c == u'.' || c == u',' || c == u':' || c == u'*' || c == u'_' ||
            c == u'~' || c == u';' || c == u'\'' || c == u'"') {
            --r;
            continue;
        }
        if (c == u')' && unbalanced > 0) {
            --unbalanced;
            --r;
            continue;
        }
        break;
    }
    // A host of at least one character after the prefix, and a dot in it for www.
    if (r <= hostStart ||
        (rule == InlineRule::autolinkWww && !_t.mid(hostStart, r - hostStart).contains(u'.')))
        return std::nullopt;
    return _hit(rule, q, r, q, r);
}

} // namespace quenda::markdown
