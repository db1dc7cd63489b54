// Hostile texts: long runs of unmatched delimiters stay fast, deep nesting cannot exhaust the
// stack, and absurdly wide tables cannot multiply the input into millions of cells.
#include "md_dump.h"

#include "markdown/parser/block_parser.h"
#include "markdown/parser/inline_parser.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

int quoteDepth(const MdBlockList& blocks) {
    if (blocks.size() != 1 || !blocks[0]->as<MdBlockquote>()) return 0;
    return 1 + quoteDepth(blocks[0]->as<MdBlockquote>()->children);
}

int listDepth(const MdBlockList& blocks) {
    for (const auto& block : blocks) {
        if (const MdList* list = block->as<MdList>()) {
            int deepest = 0;
            for (const auto& item : list->items)
                deepest = std::max(deepest, listDepth(item->children));
            return 1 + deepest;
        }
    }
    return 0;
}

// Runs of one delimiter with no closing partner, 100 KB each: the inline scanner answers every
// closing-delimiter question from memo, so each parse is a single pass. The bound only catches a
// quadratic regression (which takes minutes here); the real figures are in bench/markdown.
TEST(Robustness, LongDelimiterRunsParseInLinearTime) {
    const QStringList units = {"[",  "$",  "*",   "|",    "~",  "_",  "=",    "`",   ":",   "![",
                               "[^", "$a", "**a", "[a](", "a_", "](", "*a\n", "~~a", "$$a", "| a "};
    const BlockParser blocks;
    const InlineParser inlines;
    for (const QString& unit : units) {
        const QString line = unit.repeated(100 * 1024 / unit.size());
        QString table = QStringLiteral("a|b\n-|-\n") + line;
        QElapsedTimer timer;
        timer.start();
        const MdBlockList parsed = blocks.parse(line);
        const MdInlineList flat = inlines.parse(line);
        const MdBlockList tabled = blocks.parse(table);
        EXPECT_LT(timer.elapsed(), 3000) << "unit " << unit.toStdString();
        EXPECT_FALSE(parsed.empty());
        EXPECT_FALSE(flat.empty());
        EXPECT_FALSE(tabled.empty());
    }
}

TEST(Robustness, TableSeparatorOfManyBarsIsLinear) {
    const QString separator = QStringLiteral("|-") + QStringLiteral("|").repeated(100 * 1024);
    QElapsedTimer timer;
    timer.start();
    const MdBlockList parsed =
        BlockParser().parse("a|b\n" + separator + "\n" + QStringLiteral("| ").repeated(50000));
    EXPECT_LT(timer.elapsed(), 3000);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_NE(parsed[0]->as<MdTable>(), nullptr);
}

TEST(Robustness, DeepQuotesStopNestingAtTheLimit) {
    const QString text = QStringLiteral(">").repeated(100000) + "x";
    const MdBlockList parsed = BlockParser().parse(text);
    EXPECT_EQ(quoteDepth(parsed), BlockParser::maxNesting);
    // The markers past the limit stay as text.
    const QString expectedTail = QStringLiteral(">").repeated(100000 - BlockParser::maxNesting) + "x";
    const MdBlockList* inner = &parsed;
    for (int level = 0; level < BlockParser::maxNesting; ++level)
        inner = &(*inner)[0]->as<MdBlockquote>()->children;
    EXPECT_EQ(quenda::markdown::test::dump(*inner), "p(\"" + expectedTail + "\")");
}

TEST(Robustness, DeepListsStopNestingAtTheLimit) {
    QString text;
    for (int level = 0; level < 300; ++level)
        text += QString(level, u' ') + "- item\n";
    const MdBlockList parsed = BlockParser().parse(text);
    EXPECT_EQ(listDepth(parsed), BlockParser::maxNesting);
}

TEST(Robustness, NestingBelowTheLimitIsKept) {
    const int depth = BlockParser::maxNesting;
    QString lists;
    for (int level = 0; level < depth; ++level)
        lists += QString(level, u' ') + "- item\n";
    EXPECT_EQ(listDepth(BlockParser().parse(lists)), depth);
    EXPECT_EQ(quoteDepth(BlockParser().parse(QStringLiteral(">").repeated(depth) + " x")), depth);
}

TEST(Robustness, OverlyWideHeaderIsNotATable) {
    const qsizetype limit = BlockParser::maxTableColumns;
    const QString atLimit =
        QStringLiteral("a|").repeated(limit - 1) + "a\n" + QStringLiteral("-|").repeated(limit);
    const MdBlockList table = BlockParser().parse(atLimit);
    ASSERT_EQ(table.size(), 1u);
    ASSERT_NE(table[0]->as<MdTable>(), nullptr);
    EXPECT_EQ(table[0]->as<MdTable>()->rows[0].cells.size(), size_t(limit));

    // One cell more, followed by thousands of two-character rows: no table, so no padding of each
    // row to the header's width.
    const QString wide =
        QStringLiteral("a|").repeated(limit) + "a\n-|-\n" + QStringLiteral("|\n").repeated(5000);
    const MdBlockList parsed = BlockParser().parse(wide);
    ASSERT_FALSE(parsed.empty());
    EXPECT_NE(parsed[0]->as<MdParagraph>(), nullptr);
}

TEST(Robustness, EveryCharacterAndControlCodeIsAccepted) {
    QString all;
    for (char16_t c = 0; c < 0x3100; ++c)
        all += QChar(c);
    all += QChar(0xD800); // a lone surrogate
    all += QChar(0xFEFF);
    const MdBlockList parsed = BlockParser().parse(all + "\n" + all);
    EXPECT_FALSE(parsed.empty());
}

} // namespace
