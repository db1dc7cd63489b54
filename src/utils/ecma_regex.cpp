/*
 * Translates ECMAScript regular-expression source into PCRE2 source for QRegularExpression, and
 * separately finds syntax that ECMAScript rejects but PCRE2 accepts. Both the translator and the
 * checker walk the pattern once, tracking backslash escapes and whether the walk is inside a
 * character class, since the rules differ there. ecmaRegex compiles the translation with the
 * requested case option; it does not run ecmaOnlySyntaxError, which is a separate call.
 */
#include "utils/ecma_regex.h"

namespace quenda {

namespace {

// What ECMAScript's \s adds to the ASCII white space of PCRE2's \s.
const QLatin1String kUnicodeSpaces(
    "\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");

bool isHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Letters that ECMAScript gives a meaning after a backslash (outside the Unicode mode); any other
// letter escape stands for the letter itself.
bool isEcmaLetterEscape(QChar c) {
    // A letter in this list keeps its backslash in ecmaToPcre; any other ASCII letter loses it.
    static const QLatin1String letters("dDwWsSbBfnrtvcxuk");
    return letters.contains(c);
}

// The length of a brace quantifier ("{2}", "{2,}", "{2,5}") at `at`, or 0 when there is none
// (ECMAScript then takes the brace as itself).
qsizetype braceQuantifierLength(const QString& source, qsizetype at) {
    const qsizetype n = source.size();
    // The scan starts after the brace; digits() moves i over ASCII digits only, so non-ASCII
    // digits that isDigit accepts end the run. For "{2,5}" at 0: the digits stop at 2, the comma
    // moves i to 3, the digits stop at 4, and the brace there gives 4 + 1 - 0 = 5. "{,5}" has no
    // leading digits and gives 0.
    qsizetype i = at + 1;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && source[i].isDigit() && source[i].unicode() < 128)
            ++i;
        return i > from;
    };
    if (!digits())
        return 0;
    if (i < n && source[i] == QLatin1Char(',')) {
        ++i;
        digits();
    }
    return i < n && source[i] == QLatin1Char('}') ? i + 1 - at : 0;
}

} // namespace

QString ecmaOnlySyntaxError(const QString& source) {
    // Records what came just before: an atom or anything else, a quantifier, or a quantifier
    // already made lazy by "?".
    enum class After { other, quantifier, lazy };
    After after = After::other;
    bool inClass = false;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        // The escaped character is skipped and counts as an atom, so "\*" is never a quantifier.
        if (c == QLatin1Char('\\')) {
            ++i;
            after = After::other;
            continue;
        }
        // Inside a class quantifiers and groups are literal; only an unescaped "]" matters.
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            continue;
        }
        qsizetype quantifier = 0;
        if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?'))
            quantifier = 1;
        else if (c == QLatin1Char('{'))
            quantifier = braceQuantifierLength(source, i);
        if (quantifier > 0) {
            if (after == After::quantifier && c == QLatin1Char('?')) {
                after = After::lazy;
                continue;
            }
            if (after != After::other)
                return QStringLiteral("Nothing to repeat");
            after = After::quantifier;
            // Steps over the rest of a brace quantifier so that its digits do not reset after.
            i += quantifier - 1;
            continue;
        }
        after = After::other;
        if (c == QLatin1Char('[')) {
            inClass = true;
            // "[]" and "[^]" are whole classes; a "]" right after the opening ends the class.
            if (i + 1 < n && source[i + 1] == QLatin1Char('^'))
                ++i;
            if (i + 1 < n && source[i + 1] == QLatin1Char(']')) {
                ++i;
                inClass = false;
            }
        } else if (c == QLatin1Char('(') && i + 1 < n && source[i + 1] == QLatin1Char('?')) {
            // The text after "(?", which names the group kind.
            const QStringView rest = QStringView(source).mid(i + 2);
            if (rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char('=')) ||
                rest.startsWith(QLatin1Char('!')) || rest.startsWith(QLatin1String("<=")) ||
                rest.startsWith(QLatin1String("<!")))
                continue;
            // A named group "(?<year>" passes: k stops on ">" at 5. The name needs at least one
            // letter, digit, "_" or "$" and must not begin with a digit.
            if (rest.startsWith(QLatin1Char('<'))) {
                qsizetype k = 1;
                while (k < rest.size() && (rest[k].isLetterOrNumber() || rest[k] == QLatin1Char('_') ||
                                           rest[k] == QLatin1Char('$')))
                    ++k;
                if (k > 1 && k < rest.size() && rest[k] == QLatin1Char('>') && !rest[1].isDigit())
                    continue;
            }
            // Any other "(?" form, such as an atomic group, inline options or "(?<1a>", is
            // reported.
            return QStringLiteral("Invalid group");
        }
    }
    // An empty string means there is no ECMAScript-only error.
    return {};
}

QString ecmaToPcre(const QString& source) {
    QString out;
    out.reserve(source.size() + 16);
    bool inClass = false;
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = source[i];
        // A backslash at the very end has no following character and is copied unchanged further
        // down.
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar e = source[++i];
            // Inside a class the extra spaces are added as members; outside, "\s" becomes a class
            // of its own. "\S" inside a class goes to the last branch and stays "\S".
            if (e == QLatin1Char('s')) {
                out += inClass ? QLatin1String("\\s") + kUnicodeSpaces
                               : QLatin1String("[\\s") + kUnicodeSpaces + QLatin1Char(']');
            } else if (e == QLatin1Char('S') && !inClass) {
                out += QLatin1String("[^\\s") + kUnicodeSpaces + QLatin1Char(']');
            } else if (e == QLatin1Char('v')) {
                // PCRE2's "\v" matches all vertical white space; ECMAScript means only U+000B.
                out += QLatin1String("\\x{0b}");
            } else if (e == QLatin1Char('u')) {
                if (i + 4 < n && isHex(source[i + 1]) && isHex(source[i + 2]) && isHex(source[i + 3]) &&
                    isHex(source[i + 4])) {
                    out += QLatin1String("\\x{") + source.mid(i + 1, 4) + QLatin1Char('}');
                    i += 4;
                } else {
                    out += QLatin1Char('u');
                }
            } else if (e.isLetter() && e.unicode() < 128 && !isEcmaLetterEscape(e)) {
                out += e;
            } else {
                out += QLatin1Char('\\');
                out += e;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']')) {
                inClass = false;
                out += c;
            } else if (c == QLatin1Char('[')) {
                // Escaped so that "[[:alpha:]" is not read by PCRE2 as a POSIX class.
                out += QLatin1String("\\["); // not the start of a POSIX class
            } else {
                out += c;
            }
            continue;
        }
        if (c == QLatin1Char('[')) {
            // "[]" becomes "(?!)", which never matches, and "[^]" becomes "[\s\S]", which matches
            // any character including line breaks.
            if (source.mid(i, 2) == QLatin1String("[]")) {
                out += QLatin1String("(?!)");
                i += 1;
            } else if (source.mid(i, 3) == QLatin1String("[^]")) {
                out += QLatin1String("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                out += c;
                // The negation sign is copied with the bracket and skipped, so the class content
                // starts after it.
                if (i + 1 < n && source[i + 1] == QLatin1Char('^')) {
                    out += QLatin1Char('^');
                    ++i;
                }
                // A "]" right after the opening ends an ECMAScript class at once; PCRE2 would
                // take it as a member. Only "[]" and "[^]" can start that way, handled above.
            }
            continue;
        }
        if (c == QLatin1Char('.')) {
            // An explicit class, so a dot excludes the four ECMAScript line terminators whatever
            // PCRE2's dot-all and newline options are.
            out += QLatin1String("[^\\n\\r\\x{2028}\\x{2029}]");
            continue;
        }
        out += c;
    }
    return out;
}

QRegularExpression ecmaRegex(const QString& source, bool caseInsensitive,
                             QRegularExpression::PatternOptions extra) {
    // The caller's options are kept and the case option is added on top.
    QRegularExpression::PatternOptions options = extra;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(ecmaToPcre(source), options);
}

} // namespace quenda
