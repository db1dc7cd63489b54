/*
 * Helpers for reading diagram source text: rewriting regex patterns so \s, \S, '.' and '$' take
 * the listed character sets and end-of-input meanings, building optimized QRegularExpressions from
 * them, trimming and classifying space, repairing lone UTF-16 surrogates and matching anchored at
 * an offset. withoutAccessibilityLines blanks accTitle/accDescr lines before other parsing.
 * matchAt skips Qt's UTF-16 check, so its text should have passed through withValidSurrogates.
 */
#include "diagrams/core/diagram_syntax.h"

namespace quenda::diagrams::syntax {

namespace {

const QString kSpaceClassBody = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
    "\\x{FEFF}");
const QString kDot = QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");

} // namespace

QString ecmaPattern(const QString& pattern) {
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Every escape is consumed as a pair, so an escaped '[', ']', '.' or '$' is copied
        // unchanged and never opens or closes a class; a lone trailing backslash falls through and
        // is copied as is.
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            ++i;
            if (next == u's') {
                // Inside a class only the body is inserted, joining the surrounding class;
                // outside, it is wrapped in brackets of its own. \S inside a class is left as it
                // stands.
                out += inClass ? kSpaceClassBody : QStringLiteral("[") + kSpaceClassBody + u']';
            } else if (next == u'S' && !inClass) {
                out += QStringLiteral("[^") + kSpaceClassBody + u']';
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            out += c;
            // A leading ']' or '^]' is a literal bracket inside the class.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == u'^') {
                out += u'^';
                ++i;
            }
            continue;
        }
        if (c == u'.')
            out += kDot;
        else if (c == u'$')
            out += QStringLiteral("\\z");
        else
            out += c;
    }
    return out;
}

QRegularExpression ecmaRegex(const QString& pattern, bool caseInsensitive) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression regex(ecmaPattern(pattern), options);
    regex.optimize();
    return regex;
}

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QStringView trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimmed(const QString& text) {
    return trimmed(QStringView(text)).toString();
}

QString withValidSurrogates(const QString& text) {
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        // A valid high–low pair is skipped as one unit; any other surrogate becomes U+FFFD, so "a"
        // + U+D800 + "b" turns into "a" + U+FFFD + "b".
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

bool matchAt(const QRegularExpression& regex, const QString& text, qsizetype offset,
             QRegularExpressionMatch* match) {
    *match = regex.match(text, offset, QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption |
                             QRegularExpression::DontCheckSubjectStringMatchOption);
    return match->hasMatch();
}

QString withoutAccessibilityLines(const QString& source) {
    static const QRegularExpression single = ecmaRegex(R"re(^\s*acc(?:Title|Descr)\s*:)re");
    static const QRegularExpression block = ecmaRegex(R"re(^\s*accDescr\s*\{)re");
    // Without the substring "acc" no line can match, so the split and join are skipped.
    if (!source.contains(QStringLiteral("acc")))
        return source;
    QStringList lines = source.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (single.match(lines[i]).hasMatch()) {
            // Lines are emptied rather than removed, so the line count and the position of every
            // other line stay the same.
            lines[i].clear();
        } else if (const QRegularExpressionMatch m = block.match(lines[i]); m.hasMatch()) {
            // A '}' after the opening brace on the same line closes the block there, and only that
            // line is cleared; otherwise the lines after it are cleared up to and including the
            // first containing '}'.
            bool closed = lines[i].indexOf(u'}', m.capturedEnd()) >= 0;
            lines[i].clear();
            // An unclosed block runs to the end, as the reference grammar reads it.
            while (!closed && i + 1 < lines.size()) {
                closed = lines[++i].contains(u'}');
                lines[i].clear();
            }
        }
    }
    return lines.join(u'\n');
}

} // namespace quenda::diagrams::syntax
