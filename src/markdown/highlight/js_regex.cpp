/*
 * Rewrites a JavaScript-style regular expression into PCRE2 syntax in one left-to-right pass,
 * tracking only whether the scan is inside a character class. Most of the work is in escapes: each
 * one is copied, replaced by an equivalent PCRE2 form, or reduced to its literal letter, depending
 * on the class state and the unicode flag. Capturing groups are counted as they open, so a caller
 * that joins this pattern after others can pass their count as backrefOffset to shift back
 * references.
 */
#include "markdown/highlight/js_regex.h"

namespace quenda::markdown::hl {

namespace {

// JavaScript's \s: ASCII white space plus the Unicode space separators, NBSP and BOM.
constexpr auto kSpaceClassBody = u"\\t\\n\\x0b\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
                                 u"\\x{202f}\\x{205f}\\x{3000}\\x{feff}";

bool isHex(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only a–z and A–Z; \c takes a control letter only from these.
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Unicode properties that PCRE2 does not know by these names, as class bodies.
QString propertyBody(QStringView name) {
    if (name == u"XID_Start" || name == u"ID_Start")
        return QStringLiteral("\\p{L}\\p{Nl}");
    if (name == u"XID_Continue" || name == u"ID_Continue")
        return QStringLiteral("\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{Nd}\\p{Pc}");
    if (name == u"Alphabetic" || name == u"Alpha")
        return QStringLiteral("\\p{L}\\p{Nl}");
    return QStringLiteral("\\p{") + name.toString() + QLatin1Char('}');
}

} // namespace

JsRegex translateJsRegex(QStringView src, bool unicode, int backrefOffset) {
    JsRegex out;
    QString& r = out.pattern;
    // The translation mostly grows the pattern (\s alone expands to a long class), so some room is
    // reserved beyond the source size.
    r.reserve(src.size() + 16);
    const qsizetype n = src.size();
    bool inClass = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = src[i];
        if (c == u'\\') {
            // A lone trailing backslash is written as an escaped backslash, so the PCRE2 pattern
            // does not end in the middle of an escape.
            if (i + 1 >= n) {
                r += QStringLiteral("\\\\");
                break;
            }
            const QChar e = src[++i];
            // Outside a class, \1 and up are back references. Digits are read greedily while the
            // number stays below 100000, then shifted by backrefOffset and written as \g{N}, so a
            // later digit cannot extend it; e.g. \12 with offset 3 gives \g{15}. Inside a class a
            // digit falls through to the identity escape below.
            if (e.isDigit() && e != u'0' && !inClass) {
                qsizetype j = i;
                int number = 0;
                while (j < n && src[j].isDigit() && number < 100000)
                    number = number * 10 + src[j++].digitValue();
                i = j - 1;
                r += QStringLiteral("\\g{%1}").arg(number + backrefOffset);
                continue;
            }
            switch (e.unicode()) {
            // These escapes mean the same in both syntaxes and are copied as written.
            case u'd':
            case u'D':
            case u'w':
            case u'W':
            case u'b':
            case u'B':
            case u'n':
            case u'r':
            case u't':
            case u'f':
            case u'0':
                r += c;
                r += e;
                break;
            // Outside a class, \S becomes a negated class of JavaScript's white space. Inside a
            // class it stays PCRE2's own \S, because a negated set cannot be spliced into an
            // enclosing class.
            case u'S':
                if (inClass) {
                    r += c;
                    r += e;
                } else {
                    r += QStringLiteral("[^") + QString::fromUtf16(kSpaceClassBody) + QStringLiteral("]");
                }
                break;
            // Inside a class the white space list is spliced in; outside it is wrapped in brackets
            // of its own.
            case u's':
                if (inClass)
                    r += QStringView(kSpaceClassBody);
                else
                    r += QStringLiteral("[") + QString::fromUtf16(kSpaceClassBody) + QStringLiteral("]");
                break;
            // JavaScript's \v is the single vertical tab, while PCRE2's \v is a class of vertical
            // white space.
            case u'v':
                r += QStringLiteral("\\x0b");
                break;
            // \c followed by a letter is a control escape. Otherwise the output matches a literal
            // backslash followed by c.
            case u'c':
                if (i + 1 < n && isAsciiLetter(src[i + 1])) {
                    r += QStringLiteral("\\c");
                    r += src[++i];
                } else {
                    r += QStringLiteral("\\\\c");
                }
                break;
            // Exactly two hex digits are needed, and they are written in braced form; without them
            // only the letter x is kept.
            case u'x':
                if (i + 2 < n && isHex(src[i + 1]) && isHex(src[i + 2])) {
                    r += QStringLiteral("\\x{") + src.mid(i + 1, 2).toString() + QLatin1Char('}');
                    i += 2;
                } else {
                    r += u'x';
                }
                break;
            case u'u':
                if (unicode && i + 1 < n && src[i + 1] == u'{') {
                    const qsizetype close = src.indexOf(u'}', i + 2);
                    if (close > 0) {
                        r += QStringLiteral("\\x{") + src.mid(i + 2, close - i - 2).toString() +
                             QLatin1Char('}');
                        i = close;
                        break;
                    }
                }
                if (i + 4 < n && isHex(src[i + 1]) && isHex(src[i + 2]) && isHex(src[i + 3]) &&
                    isHex(src[i + 4])) {
                    r += QStringLiteral("\\x{") + src.mid(i + 1, 4).toString() + QLatin1Char('}');
                    i += 4;
                } else {
                    r += u'u';
                }
                break;
            // With the unicode flag, a positive property inside a class is spliced in. A negated
            // one, or any property outside a class, is wrapped, e.g. \P{ID_Start} becomes
            // [^\p{L}\p{Nl}]. Without the flag only the letter is kept.
            case u'p':
            case u'P':
                if (unicode && i + 1 < n && src[i + 1] == u'{') {
                    const qsizetype close = src.indexOf(u'}', i + 2);
                    if (close > 0) {
                        const QString body = propertyBody(src.mid(i + 2, close - i - 2));
                        const bool negate = e == u'P';
                        if (inClass && !negate)
                            r += body;
                        else
                            r += (negate ? QStringLiteral("[^") : QStringLiteral("[")) + body + u']';
                        i = close;
                        break;
                    }
                }
                r += e;
                break;
            // \k stays a named back reference only when "<" follows; otherwise it is the literal
            // letter.
            case u'k':
                if (i + 1 < n && src[i + 1] == u'<') {
                    r += QStringLiteral("\\k");
                } else {
                    r += u'k';
                }
                break;
            default:
                if (e.isLetterOrNumber()) {
                    // An identity escape in JavaScript; many of these letters mean something in PCRE2.
                    r += e;
                } else {
                    r += c;
                    r += e;
                }
            }
            continue;
        }
        // Inside a class only "]" ends it. A "[" is escaped because PCRE2 gives it meaning inside
        // a class, as in POSIX forms like [:alpha:].
        if (inClass) {
            if (c == u']') {
                inClass = false;
                r += c;
            } else if (c == u'[') {
                r += QStringLiteral("\\[");
            } else {
                r += c;
            }
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            if (i + 1 < n && src[i + 1] == u']') { // matches nothing
                r += QStringLiteral("(?!)");
                ++i;
            } else if (i + 2 < n && src[i + 1] == u'^' && src[i + 2] == u']') { // matches anything
                r += QStringLiteral("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                r += c;
                if (i + 1 < n && src[i + 1] == u'^') {
                    r += u'^';
                    ++i;
                }
                // A "]" first in a class closes it in JavaScript; PCRE2 would take it literally.
            }
            break;
        // "(" without "?" captures, and so does "(?<" followed by a name. The forms "(?<=" and
        // "(?<!" and every other "(?" group are left uncounted.
        case u'(':
            r += c;
            if (i + 1 < n && src[i + 1] == u'?') {
                if (i + 2 < n && src[i + 2] == u'<' && i + 3 < n && src[i + 3] != u'=' && src[i + 3] != u'!')
                    ++out.groupCount; // named group
            } else {
                ++out.groupCount;
            }
            break;
        default:
            r += c;
        }
    }
    return out;
}

} // namespace quenda::markdown::hl
