/*
 * Matches single Markdown block lines by scanning characters by hand, and returns captured groups
 * as views into the caller's line, so results are valid only while that line's text lives. Each
 * list matcher first calls afterListIndent to allow an indent of up to three spaces. The heading,
 * list and footnote matchers find where their marker ends and pass the rest to spacedTail, which
 * checks the white space and the text group that follows.
 */
#include "markdown/parser/block_patterns.h"

#include "markdown/parser/text_chars.h"

namespace quenda::markdown::patterns {
namespace {

// \s{minSpaces,}(.+)$ starting at `from`. The white space is greedy, so the group starts after the
// whole run unless the run reaches the end of the line; then the group is the run's last character.
std::optional<QStringView> spacedTail(QStringView s, qsizetype from, qsizetype minSpaces) {
    // b ends the white-space run, which may be empty; only footnoteDef's minSpaces of 0 accepts an
    // empty run.
    qsizetype b = from;
    while (b < s.size() && isMdSpace(s[b]))
        ++b;
    if (b - from < minSpaces)
        return std::nullopt;
    // Text follows the run, so every remaining character must match the regex dot and the group is
    // all of it. E.g. "## Title" from 2 gives "Title".
    if (b < s.size()) {
        for (qsizetype k = b; k < s.size(); ++k)
            if (!isDotChar(s[k]))
                return std::nullopt;
        return s.mid(b);
    }
    // The run reaches the end of the line, so the greedy \s gives its last character back to (.+),
    // and the run needs minSpaces + 1 characters. E.g. "# " from 1 has a run of one, short of two,
    // so it is no heading.
    if (b - from < minSpaces + 1 || !isDotChar(s[b - 1]))
        return std::nullopt;
    return s.mid(b - 1);
}

// " {0,3}" followed by `marker`: the index of the marker's first character, or -1.
qsizetype afterListIndent(QStringView s) {
    qsizetype k = 0;
    while (k < s.size() && s[k] == u' ')
        ++k;
    // Four or more leading spaces, or a line of only spaces, give -1, so "    - a" is no list
    // item.
    return k <= 3 && k < s.size() ? k : -1;
}

bool isBulletMarker(QChar c) {
    return c == u'-' || c == u'*' || c == u'+';
}

bool isLanguageChar(char16_t c) {
    return isWordChar(c) || c == u'+' || c == u'#' || c == u'.' || c == u'-';
}

} // namespace

std::optional<QStringView> codeBlockStart(QStringView line) {
    if (!line.startsWith(u"```"))
        return std::nullopt;
    // Only word characters and + # . - may follow the fence. So "```c++" gives "c++", "```" gives
    // an empty view, and "``` js" gives nothing.
    for (qsizetype i = 3; i < line.size(); ++i)
        if (!isLanguageChar(line[i].unicode()))
            return std::nullopt;
    return line.mid(3);
}

bool codeBlockEnd(QStringView line) {
    return line == u"```";
}

bool latexBlockDelimiter(QStringView line) {
    return line == u"$$";
}

bool latexBracketOpen(QStringView line) {
    return trimmedView(line) == u"\\[";
}

bool latexBracketClose(QStringView line) {
    return trimmedView(line) == u"\\]";
}

std::optional<HeadingMatch> heading(QStringView line) {
    qsizetype h = 0;
    while (h < line.size() && line[h] == u'#')
        ++h;
    // No "#", or seven or more, fail; "#x" then fails in spacedTail for lack of a space.
    if (h < 1 || h > 6)
        return std::nullopt;
    auto text = spacedTail(line, h, 1);
    if (!text)
        return std::nullopt;
    return HeadingMatch{int(h), *text};
}

bool divider(QStringView line) {
    if (line.size() < 3)
        return false;
    // The three characters may be mixed, so "-*_" counts as a divider.
    for (QChar c : line)
        if (c != u'-' && c != u'*' && c != u'_')
            return false;
    return true;
}

// After an optional leading "|", every character is "-", "|", ":" or white space, and the first
// one that is not white space is "-" or ":".
bool tableSeparator(QStringView line) {
    QStringView t = line.startsWith(u'|') ? line.mid(1) : line;
    bool seenMark = false;
    // A "|" counts only after a "-" or ":". So "|---|:-:|" passes, "| |---" fails at its second
    // bar, and a line of only bars and spaces fails on seenMark.
    for (QChar c : t) {
        if (isMdSpace(c))
            continue;
        if (c == u'-' || c == u':')
            seenMark = true;
        else if (c != u'|' || !seenMark)
            return false;
    }
    return seenMark;
}

std::optional<QStringView> blockquote(QStringView line) {
    if (!line.startsWith(u'>'))
        return std::nullopt;
    // One white space after ">" belongs to the marker. A bare ">" gives an empty view, which is
    // still a match.
    qsizetype from = line.size() > 1 && isMdSpace(line[1]) ? 2 : 1;
    for (qsizetype k = from; k < line.size(); ++k)
        if (!isDotChar(line[k]))
            return std::nullopt;
    return line.mid(from);
}

std::optional<TaskMatch> taskList(QStringView line) {
    qsizetype k = afterListIndent(line);
    if (k < 0 || !isBulletMarker(line[k]))
        return std::nullopt;
    qsizetype b = k + 1;
    while (b < line.size() && isMdSpace(line[b]))
        ++b;
    // At least one white space must separate the bullet from "[", and b + 2 must lie inside the
    // line before line[b + 2] is read. E.g. "- [x] done": k is 0, b is 2, the mark is 'x' and the
    // text is "done".
    if (b == k + 1 || b + 2 >= line.size() || line[b] != u'[' || line[b + 2] != u']')
        return std::nullopt;
    QChar mark = line[b + 1];
    if (mark != u' ' && mark != u'x' && mark != u'X')
        return std::nullopt;
    auto text = spacedTail(line, b + 3, 1);
    if (!text)
        return std::nullopt;
    return TaskMatch{mark != u' ', *text};
}

std::optional<QStringView> unorderedList(QStringView line) {
    qsizetype k = afterListIndent(line);
    if (k < 0 || !isBulletMarker(line[k]))
        return std::nullopt;
    return spacedTail(line, k + 1, 1);
}

std::optional<OrderedMatch> orderedList(QStringView line) {
    qsizetype k = afterListIndent(line);
    if (k < 0)
        return std::nullopt;
    qsizetype d = k;
    while (d < line.size() && isAsciiDigit(line[d].unicode()))
        ++d;
    // At least one digit must come before "." or ")". The number of digits has no limit, and the
    // number is a view of the digits as written: "12) x" gives "12".
    if (d == k || d >= line.size() || (line[d] != u'.' && line[d] != u')'))
        return std::nullopt;
    auto text = spacedTail(line, d + 1, 1);
    if (!text)
        return std::nullopt;
    return OrderedMatch{line.mid(k, d - k), *text};
}

std::optional<FootnoteMatch> footnoteDef(QStringView line) {
    if (!line.startsWith(u"[^"))
        return std::nullopt;
    qsizetype j = line.indexOf(u']', 2);
    // indexOf gives -1 when there is no "]", and "[^]" puts it at 2, so j <= 2 rejects both a
    // missing id and an empty one. The ":" must follow "]" directly.
    if (j <= 2 || j + 1 >= line.size() || line[j + 1] != u':')
        return std::nullopt;
    // minSpaces 0 stands for \s*, so "[^a]:note" is a definition.
    auto text = spacedTail(line, j + 2, 0);
    if (!text)
        return std::nullopt;
    return FootnoteMatch{line.mid(2, j - 2), *text};
}

} // namespace quenda::markdown::patterns
