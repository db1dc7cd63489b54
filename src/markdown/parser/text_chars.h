// Character classes shared by the Markdown parsers, with the meaning the grammar gives them:
// white space is the Unicode white-space set plus the byte-order mark (not only ASCII), "." stops
// at line and paragraph terminators, word characters are ASCII only.
#pragma once

#include <QStringView>

namespace quenda::markdown {

// Tab, line feed, vertical tab, form feed, carriage return, space, next line, no-break space, the
// other space separators, line and paragraph separators, and the byte-order mark.
constexpr bool isMdSpace(char16_t c) {
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
inline bool isMdSpace(QChar c) {
    return isMdSpace(c.unicode());
}

// What "." matches: everything but line feed, carriage return and the line and paragraph separators.
constexpr bool isDotChar(char16_t c) {
    return c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029;
}
inline bool isDotChar(QChar c) {
    return isDotChar(c.unicode());
}

// "\w": ASCII letters, digits and the underscore.
constexpr bool isWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
inline bool isWordChar(QChar c) {
    return isWordChar(c.unicode());
}

constexpr bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Private-use characters by which the HTML reader marks the spans Markdown has no syntax for:
// one of the openers, the text, then the closer ("x<sup>th</sup>" reaches the inline parser as
// "x" U+E010 "th" U+E01F).
constexpr char16_t kSuperscriptOpen = 0xE010;
constexpr char16_t kSubscriptOpen = 0xE011;
constexpr char16_t kUnderlineOpen = 0xE012;
constexpr char16_t kSpanClose = 0xE01F;

// Number of leading white-space characters (a tab counts as one).
inline qsizetype indentationOf(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isMdSpace(s[i]))
        ++i;
    return i;
}

inline QStringView trimmedLeft(QStringView s) {
    return s.mid(indentationOf(s));
}

inline QStringView trimmedView(QStringView s) {
    qsizetype begin = indentationOf(s);
    qsizetype end = s.size();
    while (end > begin && isMdSpace(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

inline bool isBlank(QStringView s) {
    return indentationOf(s) == s.size();
}

// The text with every line feed replaced by a space.
inline QString joinSoftBreaks(QStringView s) {
    QString out = s.toString();
    out.replace(u'\n', u' ');
    return out;
}

} // namespace quenda::markdown
