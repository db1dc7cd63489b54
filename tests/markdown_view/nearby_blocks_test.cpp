// A long reply told which part of it is on screen builds only the blocks near that part, builds
// the rest as that part comes near them, keeps what is on screen in place while blocks above it
// are built, and copies a selection over blocks not built yet as if they were.
#include "markdown/markdown_preview.h"

#include <gtest/gtest.h>

using namespace quenda::markdown;

namespace {

// About 60 KB of what a model writes: headings, paragraphs with inline code and formulas, lists,
// code, tables, displayed formulas, quotes, a diagram and a rule.
QString longReply(int sections = 60) {
    QString out;
    for (int s = 1; s <= sections; ++s) {
        out += QStringLiteral("## Section %1\n\n").arg(s);
        out += QStringLiteral("Paragraph %1 explains the **idea** with `inline code`, a "
                              "[link](https://example.com/%1) and $x_{%1}^2$, in a sentence long enough "
                              "to wrap over several lines of the view at this width, as replies do.\n\n")
                   .arg(s);
        out += QStringLiteral("- first point %1\n- second point with *emphasis*\n  - nested\n- [x] done\n\n")
                   .arg(s);
        out += QStringLiteral("```python\ndef f%1(n):\n    return n * %1\n\nprint(f%1(3))\n```\n\n").arg(s);
        if (s % 3 == 0)
            out += QStringLiteral("| Name | Value |\n|:--|--:|\n| alpha | %1 |\n| beta | `b` |\n\n").arg(s);
        if (s % 4 == 1)
            out += QStringLiteral("$$\n\\int_0^{%1} x^2 \\, dx\n$$\n\n").arg(s);
        if (s == 30)
            out += QStringLiteral("```mermaid\ngraph TD\n  A[Start] --> B{Check}\n  B --> C[Done]\n```\n\n");
        if (s == 45)
            out += QStringLiteral("---\n\n");
        out += QStringLiteral("> A quote that closes section %1.\n\n").arg(s);
    }
    return out;
}

// A view of `text` at 700 pixels wide; when `range` is given, built only near it.
std::unique_ptr<MarkdownPreview> shown(const QString& text, std::optional<std::pair<qreal, qreal>> range,
                                       bool fromEnd = false) {
    auto view = std::make_unique<MarkdownPreview>(text, MarkdownTheme::light(), MarkdownConfig{});
    if (range)
        view->setVisibleRange(range->first, range->second, fromEnd);
    view->resize(700, view->heightForWidth(700));
    view->show();
    view->settle();
    return view;
}

void relayout(MarkdownPreview& view) {
    view.resize(700, view.heightForWidth(700));
    view.settle();
}

QString allText(MarkdownPreview& view) {
    view.selectAll();
    return view.selectedText();
}

TEST(NearbyBlocks, OnlyTheBlocksNearThePartOnScreenAreBuiltAndTheRestAsItComesNear) {
    auto view = shown(longReply(), std::make_pair(0.0, 600.0));
    const int total = view->blockCount();
    ASSERT_GT(total, 300);
    for (int i = 0; i < total; ++i) {
        const qreal top = view->blockTop(i);
        if (top < 600) {
            EXPECT_TRUE(view->isBlockBuilt(i)) << "block " << i << " on screen at " << top;
        }
        if (top > 600 + 600 + 400) {
            EXPECT_FALSE(view->isBlockBuilt(i)) << "block " << i << " far below at " << top;
        }
    }
    const int first = view->builtBlockCount();
    EXPECT_LT(first, total / 10);

    // Ahead of need, one block per call, up to a screen below; then nothing is left near.
    int steps = 0;
    while (view->buildNearby() && steps < total)
        ++steps;
    EXPECT_EQ(view->builtBlockCount(), first + steps);
    EXPECT_GT(steps, 0);
    EXPECT_FALSE(view->hasNearbyPending());
    EXPECT_LT(view->builtBlockCount(), total / 4);

    // The end comes on screen: its blocks are built at the next layout, the middle stays as it was.
    EXPECT_TRUE(view->setVisibleRange(-600, 0, true));
    relayout(*view);
    EXPECT_TRUE(view->isBlockBuilt(total - 1));
    EXPECT_TRUE(view->isBlockBuilt(total - 2));
    EXPECT_FALSE(view->isBlockBuilt(total / 2));
    EXPECT_LT(view->builtBlockCount(), total / 4);
}

TEST(NearbyBlocks, BlocksBuiltAboveThePartOnScreenReportWhatTheyMoved) {
    auto view = shown(longReply(), std::nullopt);
    const int eagerHeight = view->height();
    view = shown(longReply(), std::make_pair(eagerHeight / 2.0, eagerHeight / 2.0 + 600));
    (void)view->takeShiftAbove();
    // A block on screen, and where it stands.
    int onScreen = -1;
    for (int i = 0; i < view->blockCount() && onScreen < 0; ++i)
        if (view->isBlockBuilt(i) && view->blockTop(i) >= eagerHeight / 2.0)
            onScreen = i;
    ASSERT_GE(onScreen, 0);
    const qreal top = view->blockTop(onScreen);
    ASSERT_FALSE(view->isBlockBuilt(0));

    // Blocks above and below are built one at a time; every pixel they add above is reported, so
    // the list moving by what is reported keeps the block where it was on screen.
    int reported = 0;
    bool movedAtAll = false;
    while (view->buildNearby()) {
        const int shift = view->takeShiftAbove();
        reported += shift;
        movedAtAll = movedAtAll || shift != 0;
        relayout(*view);
        ASSERT_NEAR(view->blockTop(onScreen), top + reported, 1.0);
    }
    EXPECT_TRUE(movedAtAll) << "no estimate above was corrected: the check proves nothing";
    EXPECT_FALSE(view->isBlockBuilt(0));
}

TEST(NearbyBlocks, ASelectionOverBlocksNotBuiltCopiesThemAsBuilt) {
    const QString text = longReply();
    auto eager = shown(text, std::nullopt);
    const QString whole = allText(*eager);
    ASSERT_GT(whole.size(), 15000);

    // Only the end is built.
    auto lazy = shown(text, std::make_pair(-600.0, 0.0), true);
    const int built = lazy->builtBlockCount();
    ASSERT_LT(built, lazy->blockCount() / 10);
    EXPECT_EQ(allText(*lazy), whole);
    EXPECT_EQ(lazy->builtBlockCount(), built) << "copying built the blocks";

    // From the top (far above) to the middle of a block on screen, in both views.
    const int last = lazy->blockCount() - 2;
    ASSERT_TRUE(lazy->isBlockBuilt(last));
    auto upTo = [&](MarkdownPreview& view) {
        const QPointF inside(40, view.blockTop(last) + 5);
        view.selectBetween(QPointF(-1e6, -1e6), inside);
        return view.selectedText();
    };
    const QString part = upTo(*eager);
    ASSERT_GT(part.size(), 15000);
    EXPECT_EQ(upTo(*lazy), part);

    // Blocks inside the selection built later keep it on the same text.
    lazy->selectAll();
    lazy->setVisibleRange(lazy->height() / 2.0, lazy->height() / 2.0 + 600);
    relayout(*lazy);
    while (lazy->buildNearby())
        relayout(*lazy);
    EXPECT_GT(lazy->builtBlockCount(), built);
    EXPECT_EQ(lazy->selectedText(), whole);
}

TEST(NearbyBlocks, AStreamedReplyBuildsItsEndAndCopiesWhole) {
    const QString text = longReply(40);
    auto view = std::make_unique<MarkdownPreview>(QString(), MarkdownTheme::light(), MarkdownConfig{});
    view->setVisibleRange(-600, 0, true);
    view->resize(700, 100);
    view->show();
    for (qsizetype at = 0; at < text.size(); at += 700) {
        view->setText(text.left(at + 700));
        relayout(*view);
        const int n = view->blockCount();
        ASSERT_TRUE(view->isBlockBuilt(n - 1)) << "the streaming end is not built at " << at;
    }
    // Blocks that came and went between two deltas were never needed.
    EXPECT_FALSE(view->isBlockBuilt(0));
    EXPECT_LT(view->builtBlockCount(), view->blockCount());
    auto eager = shown(text, std::nullopt);
    EXPECT_EQ(allText(*view), allText(*eager));
}

} // namespace
