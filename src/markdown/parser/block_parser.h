// The block parser: cuts a reply's text into lines and recognises headings, fenced code, LaTeX
// display blocks, dividers, tables, block quotes, lists (plain, ordered and task lists nested by
// indentation), footnote definitions and paragraphs. It is line-oriented and never fails: every
// text yields a list of blocks, and every text it does not recognise is paragraph text.
#pragma once

#include "markdown/parser/ast.h"
#include "markdown/parser/inline_parser.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace quenda::markdown {

class BlockParser {
public:
    // Quotes and lists nest at most this deep; deeper quote markers and list items read as text.
    static constexpr int maxNesting = 48;
    // A header line of more cells than this starts no table (it stays paragraph text).
    static constexpr qsizetype maxTableColumns = 64;

    // The top-level blocks of the text. "\r\n" line ends read as "\n".
    MdBlockList parse(const QString& text) const;

    // The top-level blocks with where each starts (line index and offset of that line), and the
    // number of lines of the text they came from.
    struct Outline {
        MdBlockList blocks;
        std::vector<qsizetype> startLines;
        std::vector<qsizetype> startOffsets;
        qsizetype lineCount = 0;
        qsizetype textLength = 0;
    };
    // Blocks only look at the lines they cover and a line or two after them, so when text is only
    // appended to (a streamed reply) the blocks that end well before the previous last line stay
    // as they were: `previous` (the outline of a prefix of `text`, or null) lends them, and only
    // the rest is parsed. The result equals parsing `text` whole.
    Outline parseAppended(const QString& text, const Outline* previous) const;

private:
    using Lines = std::vector<QStringView>;

    // The block a sub-parser built and the index of the last line it consumed.
    struct ParseResult {
        MdBlockPtr block;
        qsizetype lastLine;
    };
    // The blocks nested under a list item and the index of the last line consumed (index - 1 when
    // none was).
    struct NestedContentResult {
        MdBlockList blocks;
        qsizetype lastLine;
    };

    MdBlockList _parseLines(const Lines& lines, int depth, std::vector<qsizetype>* starts = nullptr) const;
    ParseResult _parseBlock(const Lines& lines, qsizetype index, int depth) const;
    bool _startsBlock(const Lines& lines, qsizetype index, int depth) const;
    static bool _startsTable(const Lines& lines, qsizetype index);

    ParseResult _parseCodeBlock(const Lines& lines, qsizetype index, QStringView language) const;
    ParseResult _parseLatexBlock(const Lines& lines, qsizetype index) const;
    // "\[" on its own line up to "\]" on its own line (or the end of the text).
    ParseResult _parseLatexBracketBlock(const Lines& lines, qsizetype index) const;
    ParseResult _parseTable(const Lines& lines, qsizetype index) const;
    ParseResult _parseBlockquote(const Lines& lines, qsizetype index, int depth) const;
    ParseResult _parseList(const Lines& lines, qsizetype index, bool ordered, bool isTask,
                           qsizetype baseIndent, int depth) const;
    ParseResult _parseParagraph(const Lines& lines, qsizetype index, int depth) const;
    NestedContentResult _parseNestedContent(const Lines& lines, qsizetype index, qsizetype parentIndent,
                                            int depth) const;
    ParseResult _parseNestedCodeBlock(const Lines& lines, qsizetype index, QStringView language,
                                      qsizetype fenceIndent) const;
    std::vector<MdInlineList> _parseTableCells(QStringView line, size_t maxCells) const;
    static MdTableAlign _parseAlignment(QStringView cell);

    InlineParser _inlineParser;
};

} // namespace quenda::markdown
