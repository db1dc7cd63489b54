/*
 * Reads Markdown emphasis markers into plain text plus emphasised ranges, and clips those ranges
 * to substrings. parseInto walks the text recursively and appends each kept character to the
 * output together with the bit flags of the markers that enclose it. findCloser locates the run
 * that closes an opener. parseMarkdownEmphasis then merges neighbouring characters with equal
 * flags into TextEmphasis ranges.
 */
#include "diagrams/core/text_emphasis.h"

namespace quenda::diagrams {

namespace {

// Bit flags, ORed together across nesting levels.
constexpr quint8 kBold = 1;
constexpr quint8 kItalic = 2;

// The run is at least 1 long when at is inside the text: for "**x" at 0 it is 2.
qsizetype runLength(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && text.at(end) == text.at(at))
        ++end;
    return end - at;
}

bool isWordChar(QStringView text, qsizetype at) {
    return at >= 0 && at < text.size() && text.at(at).isLetterOrNumber();
}

// The start of the run of exactly `length` markers that closes the one opened before `from`, or -1.
qsizetype findCloser(QStringView text, qsizetype from, qsizetype length, QChar marker) {
    qsizetype at = from;
    while (at < text.size()) {
        const QChar c = text.at(at);
        // A backslash skips the next character, so an escaped marker never closes.
        if (c == u'\\') {
            at += 2;
            continue;
        }
        if (c != marker) {
            ++at;
            continue;
        }
        const qsizetype run = runLength(text, at);
        // A closer must come after the opener, must follow a non-space, and for '_' must not be
        // followed by a letter or digit.
        const bool closes =
            at > from && !text.at(at - 1).isSpace() && (marker != u'_' || !isWordChar(text, at + run));
        if (closes && run == length)
            return at;
        // `***` closes an inner stretch and this one together: `**bold *and italic***`.
        if (closes && run == 3 && length < 3)
            return at + run - length;
        // The whole run is skipped so that a longer run is never reconsidered from its middle.
        at += run;
    }
    return -1;
}

// depth stops opening markers after 8 nesting levels. Deeper markers stay as literal text.
void parseInto(QStringView text, quint8 flags, QString* out, QList<quint8>* styles, int depth) {
    auto append = [&](QChar c) {
        out->append(c);
        styles->append(flags);
    };
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        // Only \* and \_ are escapes here. Other backslashes are copied as written.
        if (c == u'\\' && at + 1 < text.size() && (text.at(at + 1) == u'*' || text.at(at + 1) == u'_')) {
            append(text.at(at + 1));
            at += 2;
            continue;
        }
        if (c != u'*' && c != u'_') {
            append(c);
            ++at;
            continue;
        }
        const qsizetype run = runLength(text, at);
        // An opener is a run of at most 3 that is not at the end and is followed by a non-space.
        // For '_' it must also not be preceded by a letter or digit, so snake_case stays as
        // written.
        const bool opens = run <= 3 && depth < 8 && at + run < text.size() && !text.at(at + run).isSpace() &&
                           (c != u'_' || !isWordChar(text, at - 1));
        const qsizetype closer = opens ? findCloser(text, at + run, run, c) : -1;
        if (closer < 0) {
            for (qsizetype i = 0; i < run; ++i)
                append(c);
            at += run;
            continue;
        }
        // A run of 1 means italic, 2 means bold and 3 means both, each added to the flags
        // inherited from outside.
        const quint8 inner = flags | (run >= 2 ? kBold : 0) | (run != 2 ? kItalic : 0);
        parseInto(text.mid(at + run, closer - at - run), inner, out, styles, depth + 1);
        at = closer + run;
    }
}

} // namespace

StyledText parseMarkdownEmphasis(const QString& text) {
    StyledText result;
    if (!text.contains(u'*') && !text.contains(u'_') && !text.contains(u'\\')) {
        result.text = text;
        return result;
    }
    QList<quint8> styles;
    result.text.reserve(text.size());
    parseInto(text, 0, &result.text, &styles, 0);
    // "a**bc**" gives the text "abc" with styles 0, 1, 1, which becomes one emphasis {1, 2, bold}.
    // Unstyled characters produce no range.
    for (qsizetype i = 0; i < styles.size();) {
        qsizetype end = i + 1;
        while (end < styles.size() && styles[end] == styles[i])
            ++end;
        if (styles[i] != 0)
            result.emphases.append({i, end - i, (styles[i] & kBold) != 0, (styles[i] & kItalic) != 0});
        i = end;
    }
    return result;
}

// Emphasis {2, 5} sliced at start 4 with length 10 gives from 4 and to 7, that is {0, 3}. Emphases
// that do not overlap the slice are dropped.
TextEmphases sliceEmphases(const TextEmphases& emphases, qsizetype start, qsizetype length) {
    TextEmphases slice;
    const qsizetype end = start + length;
    for (const TextEmphasis& e : emphases) {
        const qsizetype from = qMax(e.start, start);
        const qsizetype to = qMin(e.start + e.length, end);
        if (to > from)
            slice.append({from - start, to - from, e.bold, e.italic});
    }
    return slice;
}

} // namespace quenda::diagrams
