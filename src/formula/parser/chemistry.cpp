/*
 * Rewrites chemical notation and quantities with units into plain formula source. chemistryToLatex
 * hands the text to ChemistryWriter::sentence. sentence splits the text into reaction arrows with
 * optional bracketed labels (themselves rewritten recursively), spaced plus signs, verbatim $...$
 * math and words. Each word goes to ChemistryWriter::word, which turns letters, counts, charges,
 * states, isotopes and bonds into \mathrm runs with scripts. closingIndex, arrowAt and stateAt are
 * scanners over the raw text that both methods share. unitsToLatex works on its own: one leading
 * number with an optional power of ten, then unit names with exponents joined by thin spaces, dots
 * or slashes.
 */
#include "formula/parser/chemistry.h"

#include <QRegularExpression>

namespace quenda::formula {

namespace {

// Only these four ASCII whitespace characters separate pieces; other Unicode spaces count as
// ordinary characters.
bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// ASCII only, so accented or non-Latin letters are never treated as element symbols.
bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The index of the bracket that closes the one at `open` ({, [ or $), or -1. Braces nest inside
// square brackets; escaped braces do not count.
qsizetype closingIndex(const QString& text, qsizetype open) {
    const QChar opener = text.at(open);
    // Dollars do not nest, so the closer is just the next dollar sign, or -1 when there is none.
    if (opener == u'$') {
        return text.indexOf(u'$', open + 1);
    }
    // Any opener other than [ or ( is taken to be a brace.
    const QChar closer = opener == u'[' ? QChar(u']') : opener == u'(' ? QChar(u')') : QChar(u'}');
    // depth counts unmatched openers of the same kind as the first; braces counts open braces
    // while scanning brackets or parentheses.
    int depth = 0;
    int braces = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash hides the character after it, so \} or \] never opens or closes anything;
        // the loop's own increment then steps past the hidden character.
        if (c == u'\\') {
            ++i;
            continue;
        }
        // While inside braces, a bracket closer is ignored. Example: for "[a{]}b]" from 0, the ]
        // inside the braces is skipped and 6 is returned.
        if (opener != u'{') {
            if (c == u'{')
                ++braces;
            else if (c == u'}')
                --braces;
            if (braces > 0)
                continue;
        }
        if (c == opener) {
            ++depth;
        } else if (c == closer) {
            if (--depth == 0)
                return i;
        }
    }
    // Reached the end with depth still positive: the group is unbalanced.
    return -1;
}

// One reaction arrow: its source spelling and the extensible-arrow command written for it.
struct Arrow {
    const char* text;
    const char* command;
};

// The reaction arrows, longest first.
constexpr Arrow kArrows[] = {
    {"<=>>", "\\xrightequilibrium"}, {"<<=>", "\\xleftequilibrium"}, {"<-->", "\\xrightleftarrows"},
    {"<=>", "\\xrightleftharpoons"}, {"<->", "\\xleftrightarrow"},   {"->", "\\xrightarrow"},
    {"<-", "\\xleftarrow"},
};

// Tries the arrows in table order and returns the first that starts at i, so the table must stay
// longest first. With <=> tried before <=>>, the text <=>> would match <=> and leave a stray >.
const Arrow* arrowAt(const QString& text, qsizetype i) {
    for (const Arrow& arrow : kArrows) {
        const QLatin1String mark(arrow.text);
        if (QStringView(text).mid(i).startsWith(mark))
            return &arrow;
    }
    return nullptr;
}

// "(aq)", "(s)", "(l)", "(g)", ... at `i`: the state's length, or 0.
qsizetype stateAt(const QString& text, qsizetype i) {
    // Anchored at i, so the state must start exactly there and be one of these abbreviations in
    // parentheses. The returned length covers the parentheses: 4 for "(aq)".
    static const QRegularExpression state(QStringLiteral("\\((aq|s|l|g|sln|cr|ads|am|lc|conc|dil)\\)"));
    const QRegularExpressionMatch match =
        state.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// Holds no data. sentence calls word for each piece and itself for arrow labels; word calls itself
// for braced groups and uses number and scriptContent as helpers.
class ChemistryWriter {
public:
    QString sentence(const QString& text);

private:
    QString word(const QString& word);
    QString scriptContent(const QString& word, qsizetype& k);
    QString number(const QString& digits);
};

// Turns a coefficient into source: "1/2" becomes \tfrac{1}{2}. Text with no slash after its first
// character, such as "3" or "0.5", is returned unchanged.
QString ChemistryWriter::number(const QString& digits) {
    const qsizetype slash = digits.indexOf(u'/');
    if (slash > 0)
        return QStringLiteral("\\tfrac{%1}{%2}").arg(digits.left(slash), digits.mid(slash + 1));
    return digits;
}

// Walks the text once, left to right, writing each piece followed by a space. lastWasWord records
// whether the last piece was a word of letters only, so that two such words in a row can be kept
// apart.
QString ChemistryWriter::sentence(const QString& text) {
    QString out;
    bool lastWasWord = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (isSpace(c)) {
            ++i;
            continue;
        }
        // Arrows are tested before any other case, so "->" is never read as a sign or a word.
        if (const Arrow* arrow = arrowAt(text, i)) {
            i += qsizetype(qstrlen(arrow->text));
            QString labels[2];
            // Up to two bracketed labels may follow the arrow with no space between. The first
            // goes above the arrow as its braced argument, the second below it in the optional []
            // argument. Example: "->[heat][cat]" gives \xrightarrow[cat]{heat}. A missing or
            // unclosed bracket stops label reading and leaves the rest for the next pass.
            for (QString& label : labels) {
                if (i >= n || text.at(i) != u'[')
                    break;
                const qsizetype close = closingIndex(text, i);
                if (close < 0)
                    break;
                // Labels are chemistry too and are rewritten by sentence recursively.
                label = sentence(text.mid(i + 1, close - i - 1));
                i = close + 1;
            }
            out += QLatin1String(arrow->command);
            // The optional argument is written only for a second label, so an arrow with one label
            // gets no empty [].
            if (!labels[1].isEmpty())
                out += QLatin1Char('[') + labels[1] + QLatin1Char(']');
            out += QLatin1Char('{') + labels[0] + QStringLiteral("} ");
            lastWasWord = false;
            continue;
        }
        // A plus counts as a reaction operator only when whitespace or an end of the text stands
        // on both sides. In "Na+" it stays inside the word, which turns it into a charge.
        const bool spaceBefore = i == 0 || isSpace(text.at(i - 1));
        const bool spaceAfter = i + 1 >= n || isSpace(text.at(i + 1));
        if (c == u'+' && spaceBefore && spaceAfter) {
            out += QStringLiteral(" + ");
            lastWasWord = false;
            ++i;
            continue;
        }
        // Inline $...$ math is copied unchanged inside braces. Without a closing dollar it runs to
        // the end of the text, and i then passes n, which ends the loop.
        if (c == u'$') {
            qsizetype close = closingIndex(text, i);
            if (close < 0)
                close = n;
            out += QLatin1Char('{') + text.mid(i + 1, close - i - 1) + QStringLiteral("} ");
            i = close + 1;
            continue;
        }
        // A word runs to the next space or arrow; braces, brackets and dollars keep their inside.
        qsizetype j = i;
        // The test needs j > i because an arrow at i was already consumed above. This lets "A->B"
        // split into A, an arrow and B.
        while (j < n && !isSpace(text.at(j)) && !(j > i && arrowAt(text, j))) {
            const QChar d = text.at(j);
            // An escaped character is taken as it is; stepping by two may pass n.
            if (d == u'\\') {
                j += 2;
                continue;
            }
            // A group is jumped over whole, so spaces inside it do not end the word. An unclosed
            // group (close < 0) just advances one character.
            if (d == u'{' || d == u'$' || d == u'[') {
                const qsizetype close = closingIndex(text, j);
                if (close > j) {
                    j = close + 1;
                    continue;
                }
            }
            ++j;
        }
        // The backslash step above can leave j past n; clamp it before cutting the piece.
        j = qMin(j, n);
        const QString piece = text.mid(i, j - i);
        i = j;
        const bool wasWord = lastWasWord;
        lastWasWord = false;
        // A standalone v or ^, bare or in parentheses, is the precipitate or gas mark, drawn as a
        // down or up arrow after a thin space.
        if (piece == QLatin1String("v") || piece == QLatin1String("(v)")) {
            out += QStringLiteral("\\,\\mathord{\\downarrow} ");
        } else if (piece == QLatin1String("^") || piece == QLatin1String("(^)")) {
            out += QStringLiteral("\\,\\mathord{\\uparrow} ");
        } else if (piece == QLatin1String("=") || piece == QLatin1String("-")) {
            out += QLatin1Char(' ') + piece + QLatin1Char(' ');
        } else {
            // Words written apart stay apart ("high temp" over an arrow).
            static const QRegularExpression letters(QStringLiteral("^\\p{L}+$"));
            // plainWord means letters only, in any script; "H2O" and "Na+" are not plain.
            const bool plainWord = letters.match(piece).hasMatch();
            if (wasWord && plainWord)
                out += QStringLiteral("\\ ");
            lastWasWord = plainWord;
            out += word(piece);
            // A lone stoichiometric number keeps a thin space before the species it counts.
            static const QRegularExpression lone(QStringLiteral("^\\(?\\d+([./]\\d+)?\\)?$"));
            // Example: in "2 H2O" the piece "2" matches and text follows, so "2\, " comes before
            // \mathrm{H}_{2}\mathrm{O}. A count at the very end of the text gets no thin space.
            if (lone.match(piece).hasMatch() && i < n) {
                out += QStringLiteral("\\,");
                lastWasWord = false;
            }
            out += QLatin1Char(' ');
        }
    }
    return out;
}

// What follows ^ or _ at k: a braced group, a run of digits with a sign, or one character.
QString ChemistryWriter::scriptContent(const QString& text, qsizetype& k) {
    const qsizetype n = text.size();
    // At the end of the text the script is empty and k is left unchanged.
    if (k >= n)
        return QString();
    // A braced group gives its inside without the braces (the caller adds its own) and moves k
    // past the closing brace. An unclosed brace falls through to the cases below.
    if (text.at(k) == u'{') {
        const qsizetype close = closingIndex(text, k);
        if (close > k) {
            const QString inner = text.mid(k + 1, close - k - 1);
            k = close + 1;
            return inner;
        }
    }
    // A command is taken whole: a backslash with its run of letters, or a backslash with one
    // following non-letter.
    if (text.at(k) == u'\\') {
        qsizetype e = k + 1;
        while (e < n && isAsciiLetter(text.at(e)))
            ++e;
        if (e == k + 1 && e < n)
            ++e;
        const QString command = text.mid(k, e - k);
        k = e;
        return command;
    }
    // A dot becomes \bullet, as in a radical written "^.".
    if (text.at(k) == u'.') {
        ++k;
        return QStringLiteral("\\bullet");
    }
    // Otherwise the script is digits followed by trailing signs: in "SO4^2-" the content after ^
    // is "2-". With neither, one character is taken, so k always advances.
    qsizetype e = k;
    while (e < n && isDigit(text.at(e)))
        ++e;
    while (e < n && (text.at(e) == u'+' || text.at(e) == u'-'))
        ++e;
    if (e == k)
        ++e;
    const QString content = text.mid(k, e - k);
    k = e;
    return content;
}

// A charge after a subscript stands beside it (SO₄²⁻), not above it.
QString chargeAfter(const QString& out) {
    // Tests whether the output so far ends in a subscript group with no nested braces. For
    // "SO4^2-" the output ends in _{4}, so "{}" is returned and the charge is written as {}^{2-}.
    static const QRegularExpression subscript(QStringLiteral("_\\{[^{}]*\\}$"));
    return subscript.match(out).hasMatch() ? QStringLiteral("{}") : QString();
}

// Converts one species or word. It reads an optional coefficient, then an optional isotope prefix,
// then scans character by character. Letters pile up in `letters` and are flushed as one
// \mathrm{...} run; each non-letter branch flushes first so that the output keeps the source
// order.
QString ChemistryWriter::word(const QString& text) {
    QString out;
    QString letters;
    const qsizetype n = text.size();
    qsizetype k = 0;
    // Writes the pending letters as one upright run and empties the buffer; an empty buffer writes
    // nothing.
    auto flush = [&] {
        if (!letters.isEmpty()) {
            out += QStringLiteral("\\mathrm{") + letters + QLatin1Char('}');
            letters.clear();
        }
    };
    // A stoichiometric number before the species (2H2O, 1/2O2, (1/2)O2).
    auto coefficient = [&] {
        // Group 2 holds the fraction of the parenthesised form, so "(1/2)O2" yields "1/2".
        // Otherwise group 1 is a plain count such as "2" or "0.5". When nothing matches, both k
        // and out stay unchanged.
        static const QRegularExpression pattern(QStringLiteral("(\\((\\d+/\\d+)\\)|\\d+(?:[./]\\d+)?)"));
        const QRegularExpressionMatch match = pattern.match(text, k, QRegularExpression::NormalMatch,
                                                            QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return;
        const QString digits = match.captured(2).isEmpty() ? match.captured(1) : match.captured(2);
        out += number(digits);
        k += match.capturedLength();
        // A thin space before the species, none before an isotope's scripts.
        if (k < n && text.at(k) != u'^' && text.at(k) != u'_')
            out += QStringLiteral("\\,");
    };
    coefficient();

    // An isotope: mass number and atomic number before the symbol (^{14}_{6}C, ^{235}U).
    if (k < n && (text.at(k) == u'^' || text.at(k) == u'_')) {
        // Reads every leading ^ and _ script; a later script of the same kind replaces an earlier
        // one. p moves, but k stays put until a symbol is found.
        qsizetype p = k;
        QString pre[2]; // superscript, subscript
        while (p < n && (text.at(p) == u'^' || text.at(p) == u'_')) {
            const int which = text.at(p) == u'^' ? 0 : 1;
            ++p;
            pre[which] = scriptContent(text, p);
        }
        qsizetype e = p;
        // The symbol is one ASCII letter followed by lowercase letters, as in U or Cl. Example:
        // "^{14}_{6}C" gives \sideset{^{14}_{6}}{}{\mathrm{C}}. Without a letter nothing is
        // written, and the main loop reads the scripts again from k.
        if (e < n && isAsciiLetter(text.at(e))) {
            ++e;
            while (e < n && text.at(e) >= u'a' && text.at(e) <= u'z')
                ++e;
            QString scripts;
            if (!pre[0].isEmpty())
                scripts += QStringLiteral("^{") + pre[0] + QLatin1Char('}');
            if (!pre[1].isEmpty())
                scripts += QStringLiteral("_{") + pre[1] + QLatin1Char('}');
            out += QStringLiteral("\\sideset{") + scripts + QStringLiteral("}{}{\\mathrm{") +
                   text.mid(p, e - p) + QStringLiteral("}}");
            k = e;
        }
    }

    // afterAtom decides whether a digit is a subscript or a new coefficient. It starts true only
    // when something was already read and the output does not end in the coefficient's thin space,
    // as after an isotope symbol.
    bool afterAtom = k > 0 && !out.endsWith(QLatin1String("\\,"));
    while (k < n) {
        const QChar c = text.at(k);
        if (isAsciiLetter(c)) {
            letters += c;
            afterAtom = true;
            ++k;
            continue;
        }
        // After a letter or a closing bracket, digits are a subscript: "H2O" gives
        // \mathrm{H}_{2}\mathrm{O}. Elsewhere they start a coefficient, such as the 5 after the
        // addition dot in "CuSO4.5H2O".
        if (isDigit(c)) {
            if (afterAtom) {
                qsizetype e = k;
                while (e < n && isDigit(text.at(e)))
                    ++e;
                flush();
                out += QStringLiteral("_{") + text.mid(k, e - k) + QLatin1Char('}');
                k = e;
                continue;
            }
            flush();
            coefficient();
            continue;
        }
        // States are checked first, then the (v) and (^) marks. Any other bracket is copied and
        // ends the atom, so a digit right after it is read as a coefficient.
        if (c == u'(' || c == u'[') {
            flush();
            if (const qsizetype state = stateAt(text, k)) {
                out += QStringLiteral("\\mkern2mu\\mathrm{") + text.mid(k, state) + QLatin1Char('}');
                k += state;
                afterAtom = false;
                continue;
            }
            if (text.mid(k, 3) == QLatin1String("(v)") || text.mid(k, 3) == QLatin1String("(^)")) {
                out += text.at(k + 1) == u'v' ? QStringLiteral("\\,\\mathord{\\downarrow} ")
                                              : QStringLiteral("\\,\\mathord{\\uparrow} ");
                k += 3;
                continue;
            }
            out += c;
            afterAtom = false;
            ++k;
            continue;
        }
        // A closing bracket counts as an atom, so in "Ca(OH)2" the 2 becomes a subscript after the
        // parenthesis.
        if (c == u')' || c == u']') {
            flush();
            out += c;
            afterAtom = true;
            ++k;
            continue;
        }
        if (c == u'^' || c == u'_') {
            flush();
            ++k;
            // A script with nothing before it gets the empty base {} to attach to. A superscript
            // written after a subscript goes through chargeAfter.
            if (out.isEmpty())
                out += QStringLiteral("{}");
            else if (c == u'^')
                out += chargeAfter(out);
            out += QString(c) + QLatin1Char('{') + scriptContent(text, k) + QLatin1Char('}');
            continue;
        }
        if (c == u'+' || c == u'-') {
            // Signs at the end of the species (before a state, if any) are its charge.
            qsizetype e = k;
            while (e < n && (text.at(e) == u'+' || text.at(e) == u'-'))
                ++e;
            // The signs are a charge only when they end the word or only a state follows. In
            // "Na+(aq)" the + becomes ^{+} and the state is read next.
            if (e == n || stateAt(text, e) == n - e) {
                flush();
                out += chargeAfter(out) + QStringLiteral("^{") + text.mid(k, e - k) + QLatin1Char('}');
                k = e;
                continue;
            }
            flush();
            // A sign in mid-word, such as the bond in "H-Cl", is written one at a time as an
            // ordinary symbol.
            out += c == u'-' ? QStringLiteral("\\mathord{-}") : QStringLiteral("\\mathord{+}");
            afterAtom = false;
            ++k;
            continue;
        }
        // = and # are the double and triple bonds, wrapped in \mathord so they are set as ordinary
        // symbols.
        if (c == u'=' || c == u'#') {
            flush();
            out += c == u'=' ? QStringLiteral("\\mathord{=}") : QStringLiteral("\\mathord{\\equiv}");
            afterAtom = false;
            ++k;
            continue;
        }
        if (c == u'.' || c == u'*') {
            // An addition dot: CuSO4.5H2O, CuSO4*5H2O.
            flush();
            out += QStringLiteral("\\,\\mathord{\\cdot}\\,");
            afterAtom = false;
            ++k;
            continue;
        }
        // A command is copied verbatim together with any braced arguments that follow it directly.
        // The trailing space keeps a following letter from merging into its name. afterAtom turns
        // true, so a digit after the command becomes a subscript.
        if (c == u'\\') {
            flush();
            qsizetype e = k + 1;
            while (e < n && isAsciiLetter(text.at(e)))
                ++e;
            if (e == k + 1 && e < n)
                ++e;
            out += text.mid(k, e - k);
            k = e;
            while (k < n && text.at(k) == u'{') {
                const qsizetype close = closingIndex(text, k);
                if (close < 0)
                    break;
                out += text.mid(k, close - k + 1);
                k = close + 1;
            }
            out += QLatin1Char(' ');
            afterAtom = true;
            continue;
        }
        // Dollar groups are copied verbatim, while brace groups are rewritten by word recursively.
        // Both are wrapped in braces and count as an atom. An unclosed group runs to the end of
        // the word.
        if (c == u'$' || c == u'{') {
            flush();
            qsizetype close = closingIndex(text, k);
            if (close < 0)
                close = n;
            const QString inner = text.mid(k + 1, close - k - 1);
            out += QLatin1Char('{') + (c == u'$' ? inner : word(inner)) + QLatin1Char('}');
            k = close + 1;
            afterAtom = true;
            continue;
        }
        flush();
        // These three characters are escaped with a backslash; any other character is copied as it
        // is and ends the atom.
        if (c == u'%' || c == u'&' || c == u'~')
            out += QLatin1Char('\\');
        out += c;
        afterAtom = false;
        ++k;
    }
    flush();
    return out;
}

} // namespace

// A fresh writer is made for each call; it carries no state between calls.
QString chemistryToLatex(const QString& text) {
    return ChemistryWriter().sentence(text);
}

// Reads at most one leading number, then units until the text is used up. Each pass of the loop
// consumes at least one character, so the loop ends.
QString unitsToLatex(const QString& text) {
    // The number is an optional sign and a digit, followed by digits, dots and commas. Its power
    // of ten may be written as e-3, or as x 10^3, * 10^{3} or \times 10^3.
    static const QRegularExpression quantity(QStringLiteral(
        "^([+-]?\\d[\\d.,]*)(?:[eE]([+-]?\\d+))?(?:\\s*(?:x|\\*|\\\\times)\\s*10\\^\\{?([+-]?\\d+)\\}?)?"));
    // A unit name is a run containing no spaces, ^, /, *, ., digits or signs. An exponent may
    // follow, with or without ^ and braces, so "L-1" and "s^2" both carry exponents.
    static const QRegularExpression unit(QStringLiteral("^([^\\s^/*.0-9+-]+)\\^?\\{?([+-]?\\d+)?\\}?"));
    QString out;
    QString rest = text.trimmed();
    const QRegularExpressionMatch number = quantity.match(rest);
    if (number.hasMatch()) {
        out += number.captured(1);
        // The e form wins when it is present. Example: "1.2e-3 mol L-1" gives 1.2\cdot
        // 10^{-3}\,\mathrm{mol}\,\mathrm{L}^{-1}.
        const QString exponent = number.captured(2).isEmpty() ? number.captured(3) : number.captured(2);
        if (!exponent.isEmpty())
            out += QStringLiteral("\\cdot 10^{") + exponent + QLatin1Char('}');
        rest = rest.mid(number.capturedLength()).trimmed();
        if (!rest.isEmpty())
            out += QStringLiteral("\\,");
    }
    bool first = true;
    while (!rest.isEmpty()) {
        const QChar c = rest.at(0);
        // A separator writes nothing before the first unit, at the end of the text, or before a
        // slash. Otherwise a plain space gives a thin space, and any other separator gives a
        // centred dot. Runs of spaces collapse through trimmed().
        if (isSpace(c) || c == u'*' || c == u'.') {
            rest = rest.mid(1).trimmed();
            if (!first && !rest.isEmpty() && rest.at(0) != u'/')
                out += c == u' ' ? QStringLiteral("\\,") : QStringLiteral("\\cdot ");
            continue;
        }
        // A slash is copied as it is: "9.81 m/s^2" gives 9.81\,\mathrm{m}/\mathrm{s}^{2}.
        if (c == u'/') {
            out += QLatin1Char('/');
            rest = rest.mid(1).trimmed();
            continue;
        }
        const QRegularExpressionMatch part = unit.match(rest);
        // A character that cannot start a unit, such as a stray digit or sign, is copied alone; a
        // backslash is written as \backslash.
        if (!part.hasMatch() || part.capturedLength() == 0) {
            out += c == u'\\' ? QStringLiteral("\\backslash ") : QString(c);
            rest = rest.mid(1);
            continue;
        }
        QString name = part.captured(1);
        // Percent signs become \%, the form the command table registers as a symbol.
        name.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        out += QStringLiteral("\\mathrm{") + name + QLatin1Char('}');
        if (!part.captured(2).isEmpty())
            out += QStringLiteral("^{") + part.captured(2) + QLatin1Char('}');
        rest = rest.mid(part.capturedLength());
        first = false;
    }
    return out;
}

} // namespace quenda::formula
