/*
 * Turns Markdown text into a list of block nodes and hands the text inside each block to
 * _inlineParser. parse normalizes CRLF endings, cuts the text into line views and passes them to
 * _parseLines. _parseLines skips blank lines and lets _parseBlock choose each block's kind by
 * testing fences, LaTeX, headings, dividers, tables, quotes, lists and footnotes in turn, with a
 * paragraph as the fallback. Every block parser returns its node and the last line it used, and
 * the caller resumes on the line after it. Quotes recurse through _parseLines and list items
 * through _parseNestedContent; each level raises depth, which maxNesting caps. parseAppended
 * handles text that grows at its end by keeping the blocks of a previous Outline that lie far
 * enough before the old last line.
 */
#include "markdown/parser/block_parser.h"

#include "markdown/parser/block_patterns.h"
#include "markdown/parser/text_chars.h"

#include <algorithm>

namespace quenda::markdown {
namespace {

// Lines [first, last] joined with "\n". Lines that lie one after the other in the text are
// returned as a view of it; others are copied into `storage`.
QStringView joinLines(const std::vector<QStringView>& lines, qsizetype first, qsizetype last,
                      QString& storage) {
    // Lines cut from one string are contiguous when each ends just before the next one's newline.
    // In "ab\ncd" the first view starts at 0 with size 2, and 0 + 2 + 1 = 3 is where the second
    // starts, so one view covers both lines and their newline. Lines with stripped indentation
    // fail this test and are copied.
    bool contiguous = true;
    for (qsizetype k = first; k < last && contiguous; ++k)
        contiguous = lines[k].data() + lines[k].size() + 1 == lines[k + 1].data();
    if (contiguous)
        return QStringView(lines[first].data(), lines[last].data() + lines[last].size());
    // The copy holds every line plus one newline between each pair, which is last - first
    // newlines, so reserving this size once avoids regrowth.
    qsizetype size = last - first;
    for (qsizetype k = first; k <= last; ++k)
        size += lines[k].size();
    storage.reserve(size);
    for (qsizetype k = first; k <= last; ++k) {
        if (k > first)
            storage += u'\n';
        storage += lines[k];
    }
    // The view points into `storage`, so the caller must keep `storage` alive for as long as it
    // uses the result.
    return storage;
}

// Copying form, for results that must outlive the lines. An empty range (first > last, as for a
// fence followed directly by its closing fence) gives an empty string.
QString joinLines(const std::vector<QStringView>& lines, qsizetype first, qsizetype last) {
    if (first > last)
        return {};
    QString storage;
    QStringView joined = joinLines(lines, first, last, storage);
    // `storage` stays untouched when the lines were contiguous, so a null `storage` means the
    // result is a view of the lines and must be copied out.
    return storage.isNull() ? joined.toString() : storage;
}

// A table line without its outer white space and one outer "|" at each end.
QStringView rowContent(QStringView line) {
    // Only one bar is removed at each end: "| a | b |" gives " a | b ", and "||" gives an empty
    // view.
    QStringView t = trimmedView(line);
    if (t.startsWith(u'|'))
        t = t.mid(1);
    if (t.endsWith(u'|'))
        t.chop(1);
    return t;
}

// One more cell than the bars left after rowContent: " a | b " has one bar, so two cells. Every
// bar counts here, escaped or not.
qsizetype cellCount(QStringView line) {
    return rowContent(line).count(u'|') + 1;
}

enum class ListKind { plain, ordered, task };

// The kind of list item the line opens, trying task, plain and ordered items in that order.
std::optional<ListKind> listItemKind(QStringView line) {
    // When a line matches several patterns, the first kind tried wins, so a line that is both a
    // task and a plain item opens a task list.
    if (patterns::taskList(line))
        return ListKind::task;
    if (patterns::unorderedList(line))
        return ListKind::plain;
    if (patterns::orderedList(line))
        return ListKind::ordered;
    return std::nullopt;
}

// A code fence: three or more backticks or tildes, indented by at most three spaces (any
// indentation inside a list item), then an optional info string whose first word is the language
// ("```python", "~~~ js", "````markdown", "```python title=\"x.py\""). A backtick fence's info holds
// no backtick.
struct Fence {
    QChar mark;
    qsizetype length;
    QStringView language;
};

// `nested` lifts the three-space limit for fences inside list items, which may sit at any depth.
std::optional<Fence> fenceOpen(QStringView line, bool nested = false) {
    const qsizetype indent = indentationOf(line);
    if (!nested && indent > 3)
        return std::nullopt;
    const QStringView t = line.mid(indent);
    if (t.size() < 3 || (t[0] != u'`' && t[0] != u'~'))
        return std::nullopt;
    const QChar mark = t[0];
    qsizetype length = 0;
    while (length < t.size() && t[length] == mark)
        ++length;
    if (length < 3)
        return std::nullopt;
    // The info string is whatever follows the run, trimmed. The run may be longer than three
    // marks, as in "````markdown".
    const QStringView info = trimmedView(t.mid(length));
    // A line such as "```x```" is therefore no fence, because its info holds backticks.
    if (mark == u'`' && info.contains(u'`'))
        return std::nullopt;
    // The language is the info's first word, which ends at white space, "{" or ",".
    // "```js,linenos" gives "js", while "``` {.js}" gives an empty word and so no language.
    qsizetype word = 0;
    while (word < info.size() && !isMdSpace(info[word]) && info[word] != u'{' && info[word] != u',')
        ++word;
    QStringView language = info.left(word);
    if (language.startsWith(u'.'))
        language = language.mid(1); // "``` .python"
    return Fence{mark, length, language};
}

// The line closes the fence: only its mark, at least as many times, and white space.
bool fenceClose(QStringView line, const Fence& fence) {
    // Trimming lets the closing fence carry any indentation. A longer run also closes: after "```"
    // the line "````" closes, but after "````" the line "```" does not.
    const QStringView t = trimmedView(line);
    if (t.size() < fence.length)
        return false;
    for (QChar c : t)
        if (c != fence.mark)
            return false;
    return true;
}

// "- - -", "* * *", "_ _ _": a divider written with spaces between its marks.
bool spacedDivider(QStringView line) {
    // Every mark must equal the first: "- - -" counts three marks, "-*-" fails, and "---" without
    // spaces also passes.
    const QStringView t = trimmedView(line);
    if (t.isEmpty() || (t[0] != u'-' && t[0] != u'*' && t[0] != u'_'))
        return false;
    qsizetype marks = 0;
    for (QChar c : t) {
        if (c == t[0])
            ++marks;
        else if (c != u' ' && c != u'\t')
            return false;
    }
    return marks >= 3;
}

// A setext underline: "===" (level 1) or "---" (level 2), indented by at most three spaces.
int setextLevel(QStringView line) {
    // Only a line made entirely of one mark qualifies: "===" gives 1, " ---" gives 2, and "=-=" or
    // "== x" gives 0.
    if (indentationOf(line) > 3)
        return 0;
    const QStringView t = trimmedView(line);
    if (t.isEmpty() || (t[0] != u'=' && t[0] != u'-'))
        return 0;
    for (QChar c : t)
        if (c != t[0])
            return 0;
    return t[0] == u'=' ? 1 : 2;
}

// A heading's text without its closing sequence ("## Title ##" reads "Title"): the trailing
// "#" characters after a space, or all of them when the text is nothing else.
QStringView withoutClosingHashes(QStringView text) {
    QStringView t = trimmedView(text);
    // Walks back over the trailing hashes. The tests below keep hashes that belong to the text:
    // "C#" stays "C#" because no space precedes its hash, while "Title ##" becomes "Title".
    qsizetype end = t.size();
    while (end > 0 && t[end - 1] == u'#')
        --end;
    if (end == t.size())
        return t;
    // A text made only of hashes leaves an empty title.
    if (end == 0)
        return {};
    if (!isMdSpace(t[end - 1]))
        return t;
    return trimmedView(t.left(end));
}

// A table starts at line i inside a list item: a line with "|" and, indented as deeply, a
// separator line after it.
bool nestedTableAt(const std::vector<QStringView>& lines, qsizetype i, qsizetype parentIndent) {
    // Both lines must be indented deeper than the item's marker, so a table at or left of the
    // marker's column is not read as part of the item.
    if (i + 1 >= qsizetype(lines.size()) || !lines[i].contains(u'|'))
        return false;
    const QStringView next = lines[i + 1];
    const qsizetype indent = indentationOf(next);
    // The separator is tested without its indentation and must hold both "-" and "|", so a bare
    // "---" under a line with a bar is not taken as a separator.
    return indent > parentIndent && indentationOf(lines[i]) > parentIndent &&
           patterns::tableSeparator(next.mid(indent)) && next.contains(u'-') && next.contains(u'|');
}

// An empty first word, as from a bare "```", gives no language rather than an empty language.
std::optional<QString> languageOf(QStringView word) {
    if (word.isEmpty())
        return std::nullopt;
    return word.toString();
}

} // namespace

MdBlockList BlockParser::parse(const QString& text) const {
    // Only CRLF pairs are rewritten; a lone "\r" stays in the text. The line views below point
    // into `normalized`, which lives until _parseLines returns.
    QString normalized = text;
    if (normalized.contains(u'\r'))
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Lines lines;
    const QStringView all(normalized);
    qsizetype from = 0;
    // Each newline ends a line, and whatever follows the last newline is the final line. So "a\n"
    // gives the lines "a" and "", and empty text gives one empty line and therefore no blocks.
    for (qsizetype lf = all.indexOf(u'\n'); lf >= 0; lf = all.indexOf(u'\n', from)) {
        lines.push_back(all.mid(from, lf - from));
        from = lf + 1;
    }
    lines.push_back(all.mid(from));
    return _parseLines(lines, 0);
}

// Returns the blocks of `text` together with each block's first line and character offset, ready
// to pass as `previous` on the next call. Kept blocks are reused unchanged, and only the old
// text's length is checked, so `text` must begin with the text `previous` was built from.
BlockParser::Outline BlockParser::parseAppended(const QString& text, const Outline* previous) const {
    // How many lines past a block's next neighbour's first line its parse may have looked at,
    // with room to spare.
    constexpr qsizetype lookahead = 8;
    Outline out;
    out.textLength = text.size();
    qsizetype restart = 0; // the first block parsed again
    // Reuse needs text without "\r", text no shorter than before, at least one block, and an
    // offset for every block.
    if (previous && !text.contains(u'\r') && previous->textLength <= text.size() &&
        !previous->blocks.empty() && previous->startOffsets.size() == previous->blocks.size()) {
        const qsizetype lastLine = previous->lineCount - 1; // the line that may have grown
        qsizetype r = qsizetype(previous->blocks.size()) - 1;
        while (r > 0 && previous->startLines[r] + lookahead >= lastLine)
            --r;
        // If the walk reaches block 0, nothing is kept and the whole text is parsed again, as on a
        // first call.
        if (r > 0) {
            restart = r;
            out.blocks.assign(previous->blocks.begin(), previous->blocks.begin() + r);
            out.startLines.assign(previous->startLines.begin(), previous->startLines.begin() + r);
            out.startOffsets.assign(previous->startOffsets.begin(), previous->startOffsets.begin() + r);
        }
    }
    // The lines and offsets of the new parse count from the restart point; these values shift them
    // back to positions in the whole text.
    const qsizetype firstLine = restart > 0 ? previous->startLines[restart] : 0;
    const qsizetype firstOffset = restart > 0 ? previous->startOffsets[restart] : 0;
    QString normalized;
    QStringView all;
    // With a "\r" no block was kept, so firstOffset is 0 and the whole text is rewritten.
    // Otherwise the tail is cut straight from `text` without a copy.
    if (text.contains(u'\r')) {
        normalized = text;
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all = QStringView(normalized);
    } else {
        all = QStringView(text).mid(firstOffset);
    }
    Lines lines;
    std::vector<qsizetype> offsets; // of each line, in the whole text
    qsizetype from = 0;
    for (qsizetype lf = all.indexOf(u'\n'); lf >= 0; lf = all.indexOf(u'\n', from)) {
        lines.push_back(all.mid(from, lf - from));
        offsets.push_back(firstOffset + from);
        from = lf + 1;
    }
    lines.push_back(all.mid(from));
    offsets.push_back(firstOffset + from);
    std::vector<qsizetype> starts;
    // `starts` receives the index in `lines` of each tail block's first line, and
    // offsets[starts[k]] turns that index into a character offset.
    MdBlockList tail = _parseLines(lines, 0, &starts);
    for (size_t k = 0; k < tail.size(); ++k) {
        out.blocks.push_back(std::move(tail[k]));
        out.startLines.push_back(firstLine + starts[k]);
        out.startOffsets.push_back(offsets[size_t(starts[k])]);
    }
    // lineCount includes the final line even when it is empty, so lineCount - 1 is the line a
    // later append grows.
    out.lineCount = firstLine + qsizetype(lines.size());
    return out;
}

// When given, `starts` gets the first line of each block, in the same order as the returned
// blocks.
MdBlockList BlockParser::_parseLines(const Lines& lines, int depth, std::vector<qsizetype>* starts) const {
    MdBlockList blocks;
    const qsizetype n = qsizetype(lines.size());
    for (qsizetype i = 0; i < n;) {
        if (isBlank(lines[i])) {
            ++i;
            continue;
        }
        if (starts)
            starts->push_back(i);
        ParseResult result = _parseBlock(lines, i, depth);
        blocks.push_back(std::move(result.block));
        // The max keeps the loop moving even if a parser reports a last line before its first, so
        // each pass consumes at least one line.
        i = std::max(result.lastLine, i) + 1;
    }
    return blocks;
}

// The order of the tests settles ambiguous lines. Dividers are tested before lists, so "- - -" or
// "* * *" is a divider and not a list item. A line that passes no test starts a paragraph.
BlockParser::ParseResult BlockParser::_parseBlock(const Lines& lines, qsizetype i, int depth) const {
    const QStringView line = lines[i];
    if (auto fence = fenceOpen(line))
        return _parseCodeBlock(lines, i, fence->language);
    if (patterns::latexBlockDelimiter(line))
        return _parseLatexBlock(lines, i);
    if (patterns::latexBracketOpen(line))
        return _parseLatexBracketBlock(lines, i);
    if (auto heading = patterns::heading(line))
        return {std::make_shared<const MdHeading>(heading->level,
                                                  _inlineParser.parse(withoutClosingHashes(heading->text))),
                i};
    if (patterns::divider(trimmedView(line)) || spacedDivider(line))
        return {MdDivider::instance(), i};
    if (_startsTable(lines, i))
        return _parseTable(lines, i);
    // From maxNesting on, a quote line is no longer a quote. It falls through to the tests below
    // and becomes a paragraph if none of them matches.
    if (depth < maxNesting && patterns::blockquote(line))
        return _parseBlockquote(lines, i, depth);
    if (auto kind = listItemKind(line))
        return _parseList(lines, i, *kind == ListKind::ordered, *kind == ListKind::task, indentationOf(line),
                          depth);
    // Each continuation line needs at least two spaces of indentation. A blank line or another
    // definition ends the text.
    if (auto footnote = patterns::footnoteDef(line)) {
        // Indented lines after the definition continue its text.
        Lines text{footnote->text};
        qsizetype last = i;
        while (last + 1 < qsizetype(lines.size()) && !isBlank(lines[last + 1]) &&
               indentationOf(lines[last + 1]) >= 2 && !patterns::footnoteDef(trimmedLeft(lines[last + 1])))
            text.push_back(trimmedLeft(lines[++last]));
        // The continuation lines are trimmed, so the join may fill `storage`, which must live
        // until the inline parse below is done.
        QString storage;
        const QStringView joined = joinLines(text, 0, qsizetype(text.size()) - 1, storage);
        return {std::make_shared<const MdFootnoteDef>(footnote->id.toString(), _inlineParser.parse(joined)),
                last};
    }
    return _parseParagraph(lines, i, depth);
}

// A header wider than maxTableColumns cells does not start a table, so its lines fall through to
// the later tests.
bool BlockParser::_startsTable(const Lines& lines, qsizetype i) {
    return i + 1 < qsizetype(lines.size()) && lines[i].contains(u'|') &&
           patterns::tableSeparator(lines[i + 1]) && cellCount(lines[i]) <= maxTableColumns;
}

// Whether a block other than a paragraph starts at line i (such a line ends a paragraph).
bool BlockParser::_startsBlock(const Lines& lines, qsizetype i, int depth) const {
    // Mirrors the tests of _parseBlock except the paragraph fallback, so a heading, fence, quote,
    // list item, table or footnote line ends a paragraph without a blank line.
    const QStringView line = lines[i];
    return patterns::heading(line) || fenceOpen(line) || spacedDivider(line) ||
           (depth < maxNesting && patterns::blockquote(line)) || patterns::divider(trimmedView(line)) ||
           patterns::latexBlockDelimiter(line) || patterns::latexBracketOpen(line) || listItemKind(line) ||
           _startsTable(lines, i) || patterns::footnoteDef(line);
}

BlockParser::ParseResult BlockParser::_parseCodeBlock(const Lines& lines, qsizetype index,
                                                      QStringView language) const {
    const qsizetype n = qsizetype(lines.size());
    // The fence is read again from the line because only its language is passed in. _parseBlock
    // has already matched it, so the dereference holds.
    const Fence fence = *fenceOpen(lines[index]);
    // Code lines lose as much indentation as the fence has (at most three spaces).
    const qsizetype fenceIndent = indentationOf(lines[index]);
    // Without a closing fence, `end` reaches n: the block takes the rest of the text and is marked
    // unclosed.
    qsizetype end = index + 1;
    while (end < n && !fenceClose(lines[end], fence))
        ++end;
    QString code;
    // An unindented fence keeps its lines unchanged, which lets joinLines return one view of the
    // text.
    if (fenceIndent == 0) {
        code = joinLines(lines, index + 1, end - 1);
    } else {
        Lines stripped;
        for (qsizetype k = index + 1; k < end; ++k)
            stripped.push_back(lines[k].mid(std::min(fenceIndent, indentationOf(lines[k]))));
        code = joinLines(stripped, 0, qsizetype(stripped.size()) - 1);
    }
    auto block = std::make_shared<const MdCodeBlock>(std::move(code), languageOf(language), end < n);
    // The last line is the closing fence, which is consumed, or the final line when no closing
    // fence exists.
    return {block, std::min(end, n - 1)};
}

// Collects the lines between two delimiter lines, which are left out of the formula. An unclosed
// block takes the rest of the text, and an empty pair gives an empty formula.
BlockParser::ParseResult BlockParser::_parseLatexBlock(const Lines& lines, qsizetype index) const {
    const qsizetype n = qsizetype(lines.size());
    qsizetype end = index + 1;
    while (end < n && !patterns::latexBlockDelimiter(lines[end]))
        ++end;
    return {std::make_shared<const MdLatexBlock>(joinLines(lines, index + 1, end - 1)), std::min(end, n - 1)};
}

// Same scheme as _parseLatexBlock, but it opens at a bracket opening line and ends at a bracket
// closing line.
BlockParser::ParseResult BlockParser::_parseLatexBracketBlock(const Lines& lines, qsizetype index) const {
    const qsizetype n = qsizetype(lines.size());
    qsizetype end = index + 1;
    while (end < n && !patterns::latexBracketClose(lines[end]))
        ++end;
    return {std::make_shared<const MdLatexBlock>(joinLines(lines, index + 1, end - 1)), std::min(end, n - 1)};
}

// Requires a separator at index + 1, which _startsTable and nestedTableAt both check. The header
// row fixes the width: body rows are cut or padded to it, and each alignment comes from one
// separator cell.
BlockParser::ParseResult BlockParser::_parseTable(const Lines& lines, qsizetype index) const {
    const qsizetype n = qsizetype(lines.size());
    std::vector<MdTableRow> rows;

    MdTableRow header{{}, true};
    for (MdInlineList& cell : _parseTableCells(lines[index], maxTableColumns))
        header.cells.push_back(MdTableCell{std::move(cell)});
    const size_t width = header.cells.size();
    rows.push_back(std::move(header));

    std::vector<MdTableAlign> alignments;
    // Blank parts, such as those before a leading bar or after a trailing bar, are skipped.
    // "|:-:|--:|" gives center and right; if fewer parts than the width are found, the rest are
    // padded as left.
    for (QStringView part : QStringView(lines[index + 1]).split(u'|')) {
        if (alignments.size() == width)
            break;
        if (!isBlank(part))
            alignments.push_back(_parseAlignment(part));
    }
    alignments.resize(width, MdTableAlign::left);

    qsizetype row = index + 2;
    // Body rows continue while each line holds a bar, so a blank line or a line without "|" ends
    // the table.
    for (; row < n && lines[row].contains(u'|'); ++row) {
        MdTableRow body{{}, false};
        for (MdInlineList& cell : _parseTableCells(lines[row], width))
            body.cells.push_back(MdTableCell{std::move(cell)});
        // A short row is padded with empty cells up to the header's width; a long row was already
        // cut by maxCells.
        body.cells.resize(width);
        rows.push_back(std::move(body));
    }
    return {std::make_shared<const MdTable>(std::move(rows), std::move(alignments)), row - 1};
}

// The inline content of the first `maxCells` cells of a table line: one outer "|" removed at each
// end, split at every "|" that is neither escaped ("\\|") nor inside a code span, each cell trimmed.
// An escaped bar reads as a bar, in code spans too.
std::vector<MdInlineList> BlockParser::_parseTableCells(QStringView line, size_t maxCells) const {
    const QStringView content = rowContent(line);
    std::vector<MdInlineList> cells;
    auto addCell = [&](QStringView cell) {
        cell = trimmedView(cell);
        if (cell.contains(u"\\|")) {
            QString unescaped = cell.toString();
            unescaped.replace(QStringLiteral("\\|"), QStringLiteral("|"));
            cells.push_back(_inlineParser.parse(unescaped));
        } else {
            cells.push_back(_inlineParser.parse(cell));
        }
    };
    // Scans for the next bar that splits cells. A backslash skips the character after it, so an
    // escaped bar never splits a cell.
    const qsizetype n = content.size();
    qsizetype from = 0;
    qsizetype i = 0;
    // Stops once maxCells cells are taken, and anything after that bar is dropped.
    while (cells.size() < maxCells) {
        while (i < n && content[i] != u'|') {
            if (content[i] == u'\\') {
                i += 2;
            } else if (content[i] == u'`') {
                // A code span closed on this line keeps its bars.
                qsizetype run = 1;
                // Measures the opening run and looks for a closing run of the same length,
                // skipping a candidate that has another backtick right after it.
                while (i + run < n && content[i + run] == u'`')
                    ++run;
                const QString fence(run, u'`');
                qsizetype close = content.indexOf(fence, i + run);
                while (close >= 0 && close + run < n && content[close + run] == u'`')
                    close = content.indexOf(fence, close + run + 1);
                // Without a close, the backticks are plain text and the scan continues after them,
                // so later bars split again. For "`a|b` | c" the span closes at offset 4, the scan
                // resumes at 5, and the bar at 6 ends the first cell, "`a|b`".
                i = close < 0 ? i + run : close + run;
            } else {
                ++i;
            }
        }
        // The rest after the last bar is always a cell, even when empty: the line "a | |" leaves
        // "a | ", which gives the cells "a" and "".
        if (i >= n) {
            addCell(content.mid(from));
            break;
        }
        addCell(content.mid(from, i - from));
        from = ++i;
    }
    return cells;
}

// A colon at both ends centres the column, and a colon at the end only right-aligns it. A colon at
// the start only, as in ":--", stays left like a bare "---".
MdTableAlign BlockParser::_parseAlignment(QStringView cell) {
    const QStringView t = trimmedView(cell);
    if (t.startsWith(u':') && t.endsWith(u':'))
        return MdTableAlign::center;
    if (t.endsWith(u':'))
        return MdTableAlign::right;
    return MdTableAlign::left;
}

// Takes the run of consecutive lines the quote pattern accepts, starting at `index`. The first
// line it rejects ends the quote, and the quoted text is parsed as blocks one level deeper.
BlockParser::ParseResult BlockParser::_parseBlockquote(const Lines& lines, qsizetype index, int depth) const {
    Lines quoted;
    qsizetype i = index;
    for (; i < qsizetype(lines.size()); ++i) {
        auto text = patterns::blockquote(lines[i]);
        if (!text)
            break;
        quoted.push_back(*text);
    }
    // An alert ("> [!NOTE]", "> [!WARNING]"...): its first line is a bold title.
    static const std::pair<QStringView, QStringView> alerts[] = {
        {u"[!NOTE]", u"Note"},       {u"[!TIP]", u"Tip"},         {u"[!IMPORTANT]", u"Important"},
        {u"[!WARNING]", u"Warning"}, {u"[!CAUTION]", u"Caution"},
    };
    std::optional<QString> title;
    if (!quoted.empty()) {
        const QStringView first = trimmedView(quoted.front());
        for (const auto& [mark, name] : alerts) {
            // The match ignores case, but the title comes from the table: "> [!note] Read this"
            // gives the title "Note" and the first line "Read this". A marker on its own leaves an
            // empty line, which parsing skips.
            if (first.startsWith(mark, Qt::CaseInsensitive)) {
                title = name.toString();
                quoted.front() = trimmedView(first.mid(mark.size()));
                break;
            }
        }
    }
    // The title paragraph is inserted after parsing, so the marker never reaches the inline parser
    // and the title always comes first among the children.
    MdBlockList children = _parseLines(quoted, depth + 1);
    if (title) {
        MdInlineList heading{
            std::make_shared<const MdBold>(MdInlineList{std::make_shared<const MdText>(*title)})};
        children.insert(children.begin(), std::make_shared<const MdParagraph>(std::move(heading)));
    }
    // `i` stops at the first line that is not quoted, so i - 1 is the last quoted line.
    return {std::make_shared<const MdBlockquote>(std::move(children)), i - 1};
}

// Gathers items whose marker sits at exactly baseIndent and is of the same kind as the first. A
// marker at another indentation, a marker of another kind, or a plain line at baseIndent ends the
// list without being consumed. Blank lines between items are skipped, so they do not split the
// list.
BlockParser::ParseResult BlockParser::_parseList(const Lines& lines, qsizetype index, bool ordered,
                                                 bool isTask, qsizetype baseIndent, int depth) const {
    const qsizetype n = qsizetype(lines.size());
    std::vector<MdListItemPtr> items;
    qint64 start = 1;
    qsizetype last = index;
    for (qsizetype i = index; i < n;) {
        const QStringView line = lines[i];
        if (isBlank(line)) {
            ++i;
            continue;
        }
        const qsizetype indent = indentationOf(line);
        if (indent != baseIndent)
            break;
        const QStringView content = line.mid(indent);
        QStringView text;
        std::optional<bool> checked;
        if (isTask) {
            auto match = patterns::taskList(content);
            if (!match)
                break;
            text = match->text;
            checked = match->checked;
        } else if (ordered) {
            auto match = patterns::orderedList(content);
            if (!match)
                break;
            // Only the first item sets the start: "7. a" followed by "3. b" starts at 7. A number
            // toLongLong cannot read, such as one too large for 64 bits, gives 1.
            if (items.empty()) {
                bool ok = false;
                const qint64 number = match->number.toLongLong(&ok);
                start = ok ? number : 1;
            }
            text = match->text;
        } else {
            auto match = patterns::unorderedList(content);
            if (!match)
                break;
            text = *match;
        }
        MdBlockList children;
        // The marker line's text becomes the item's first paragraph. Only lines indented deeper
        // than the marker continue the item, through _parseNestedContent.
        children.push_back(std::make_shared<const MdParagraph>(_inlineParser.parse(text)));
        NestedContentResult nested = _parseNestedContent(lines, i + 1, indent, depth + 1);
        std::move(nested.blocks.begin(), nested.blocks.end(), std::back_inserter(children));
        items.push_back(std::make_shared<const MdListItem>(std::move(children), checked));
        // When no line follows the item, _parseNestedContent reports (i + 1) - 1 = i, so the item
        // ends on its own line.
        last = std::max(i, nested.lastLine);
        i = last + 1;
    }
    // The last line returned is the final item's. Blank lines after it are left to the caller,
    // which skips them.
    return {std::make_shared<const MdList>(ordered, start, std::move(items)), last};
}

// Reads the lines after an item's marker line that are indented deeper than parentIndent, up to
// the first non-blank line at or left of it, skipping blank lines in between. lastLine starts at
// index - 1, which means no line was taken.
BlockParser::NestedContentResult BlockParser::_parseNestedContent(const Lines& lines, qsizetype index,
                                                                  qsizetype parentIndent, int depth) const {
    const qsizetype n = qsizetype(lines.size());
    // From maxNesting on, list items and quotes are no longer recognized here, so deeper markers
    // stay paragraph text.
    const bool listsAllowed = depth < maxNesting;
    NestedContentResult result{{}, index - 1};
    for (qsizetype i = index; i < n;) {
        const QStringView line = lines[i];
        if (isBlank(line)) {
            ++i;
            continue;
        }
        const qsizetype indent = indentationOf(line);
        if (indent <= parentIndent)
            break;
        const QStringView content = line.mid(indent);
        ParseResult parsed;
        // Inside an item only fences, list items, tables and quotes get their own blocks; any
        // other line opens a paragraph.
        if (auto fence = fenceOpen(content, true))
            parsed = _parseNestedCodeBlock(lines, i, fence->language, indent);
        else if (auto kind = listsAllowed ? listItemKind(content) : std::nullopt)
            parsed = _parseList(lines, i, *kind == ListKind::ordered, *kind == ListKind::task, indent, depth);
        else if (nestedTableAt(lines, i, parentIndent) || (listsAllowed && patterns::blockquote(content))) {
            // A table or a quote inside the item: its lines without their indentation.
            const bool table = !patterns::blockquote(content);
            Lines block;
            // Collects lines while they stay deeper than the item and keep the block's shape: a
            // bar for a table, a marker for a quote. All indentation is removed from each line, so
            // the parsers below see them unindented.
            for (qsizetype j = i; j < n; ++j) {
                const QStringView next = lines[j];
                const qsizetype nextIndent = indentationOf(next);
                if (isBlank(next) || nextIndent <= parentIndent)
                    break;
                const QStringView nextContent = next.mid(nextIndent);
                if (table ? !nextContent.contains(u'|') : !patterns::blockquote(nextContent))
                    break;
                block.push_back(nextContent);
            }
            // The collected lines map one to one onto the lines from i, so i + inner.lastLine is
            // the last consumed line in `lines`. nestedTableAt has ensured that the separator line
            // was collected.
            ParseResult inner = table ? _parseTable(block, 0) : _parseBlockquote(block, 0, depth);
            parsed = {std::move(inner.block), i + inner.lastLine};
        } else {
            // A paragraph of the following lines, each without its indentation. A blank line ends
            // it and is consumed; a less indented line or a list or fence line ends it unconsumed.
            Lines taken{content};
            qsizetype j = i + 1;
            qsizetype last = i;
            for (; j < n; ++j) {
                const QStringView next = lines[j];
                if (isBlank(next)) {
                    last = j;
                    break;
                }
                const qsizetype nextIndent = indentationOf(next);
                const QStringView nextContent = next.mid(nextIndent);
                // Stops where a sibling block would start, so a fence, list item, quote or table
                // line right under paragraph text opens its own block.
                if (nextIndent <= parentIndent || fenceOpen(nextContent, true) ||
                    (listsAllowed && (listItemKind(nextContent) || patterns::blockquote(nextContent))) ||
                    nestedTableAt(lines, j, parentIndent))
                    break;
                taken.push_back(nextContent);
                last = j;
            }
            // Each taken line has lost its indentation, so the join may fill `storage`, which must
            // last until the inline parse is done.
            QString storage;
            const QStringView text = joinLines(taken, 0, qsizetype(taken.size()) - 1, storage);
            parsed = {std::make_shared<const MdParagraph>(_inlineParser.parse(text)), last};
        }
        result.blocks.push_back(std::move(parsed.block));
        result.lastLine = parsed.lastLine;
        i = parsed.lastLine + 1;
    }
    return result;
}

// A fenced code block inside a list item. Each code line loses the indentation it has, up to the
// fence's own; the closing fence may be indented.
BlockParser::ParseResult BlockParser::_parseNestedCodeBlock(const Lines& lines, qsizetype index,
                                                            QStringView language,
                                                            qsizetype fenceIndent) const {
    // fenceClose trims the whole line, so the closing fence may sit at any indentation. Until it
    // appears every line is code, even a line at or left of the item's marker.
    const qsizetype n = qsizetype(lines.size());
    const Fence fence = *fenceOpen(lines[index], true);
    Lines code;
    qsizetype end = index + 1;
    for (; end < n; ++end) {
        const QStringView line = lines[end];
        if (fenceClose(line, fence))
            break;
        // Each line loses at most fenceIndent columns: with the fence at four, a code line at six
        // keeps two, and a line at two keeps none.
        code.push_back(line.mid(std::min(fenceIndent, indentationOf(line))));
    }
    auto block = std::make_shared<const MdCodeBlock>(joinLines(code, 0, qsizetype(code.size()) - 1),
                                                     languageOf(language), end < n);
    return {block, std::min(end, n - 1)};
}

// The paragraph grows until a blank line, a "===" underline, or a line that starts another block.
// The "===" test is needed because such a line starts no block and would otherwise join the
// paragraph.
BlockParser::ParseResult BlockParser::_parseParagraph(const Lines& lines, qsizetype index, int depth) const {
    const qsizetype n = qsizetype(lines.size());
    qsizetype end = index + 1;
    while (end < n && !isBlank(lines[end]) && setextLevel(lines[end]) != 1 &&
           !_startsBlock(lines, end, depth))
        ++end;
    QString storage;
    const QStringView text = joinLines(lines, index, end - 1, storage);
    // Underlined with "===" the paragraph is a first-level heading; a single line underlined with
    // "---" is a second-level one (a longer paragraph before "---" keeps the rule).
    if (end < n) {
        const int level = setextLevel(lines[end]);
        // The underline is consumed as the heading's last line, so "Big", "Title", "===" gives one
        // level-1 heading holding both lines. A level-2 underline must also be at least two
        // characters long.
        if (level == 1 || (level == 2 && end == index + 1 && lines[end].size() >= 2))
            return {std::make_shared<const MdHeading>(level, _inlineParser.parse(trimmedView(text))), end};
    }
    // The line at `end` is not part of the paragraph and is left for the next block, so a "---"
    // under several lines becomes a divider.
    return {std::make_shared<const MdParagraph>(_inlineParser.parse(text)), end - 1};
}

} // namespace quenda::markdown
