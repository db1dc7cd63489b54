/*
 * Estimates block heights from the Markdown tree without laying anything out. Text is treated as a
 * character count that wraps at a width in average glyph advances, while diagrams, display
 * formulas, pictures and code chrome get fixed sizes. The constructor reads the body and code line
 * metrics from the theme once. `height` picks a rule by block kind and recurses through
 * blockquotes and lists, adding `spacingAfter` between children but not after the last one. The
 * free helpers walk inline trees through `childrenOf`, and `codeBlocksIn` counts code blocks the
 * same recursive way.
 */
#include "markdown/widgets/block_estimate.h"

#include <QFontMetricsF>

#include <cmath>

namespace quenda::markdown {

namespace {

// Rough sizes of the parts that are not text: a diagram, a formula on its own line, a picture.
constexpr qreal kDiagramHeight = 320;
constexpr qreal kDisplayFormulaHeight = 64;
constexpr qreal kImageHeight = 150;
constexpr qreal kCodeChrome = 36 + 1; // toolbar and its rule
constexpr qreal kFoldBar = 32;
constexpr qreal kMarkerWidth = 24;

// Container kinds give their children; every other kind gets one shared static empty list, so the
// recursive walkers below stop at leaves without a special case.
const MdInlineList& childrenOf(const MdInline& node) {
    static const MdInlineList none;
    switch (node.kind()) {
    case MdKind::bold:
        return node.as<MdBold>()->children;
    case MdKind::italic:
        return node.as<MdItalic>()->children;
    case MdKind::strikethrough:
        return node.as<MdStrikethrough>()->children;
    case MdKind::highlight:
        return node.as<MdHighlight>()->children;
    case MdKind::superscript:
        return node.as<MdSuperscript>()->children;
    case MdKind::subscript:
        return node.as<MdSubscript>()->children;
    case MdKind::underline:
        return node.as<MdUnderline>()->children;
    case MdKind::link:
        return node.as<MdLink>()->children;
    default:
        return none;
    }
}

// True when an image sits at any depth, inside links or emphasis too.
bool hasImage(const MdInlineList& inlines) {
    for (const MdInlinePtr& node : inlines)
        if (node && (node->kind() == MdKind::image || hasImage(childrenOf(*node))))
            return true;
    return false;
}

// Counts explicit line breaks at any depth; each one adds a whole line in inlineHeight on top of
// the wrapped lines.
int lineBreaks(const MdInlineList& inlines) {
    int n = 0;
    for (const MdInlinePtr& node : inlines)
        if (node)
            n += node->kind() == MdKind::lineBreak ? 1 : lineBreaks(childrenOf(*node));
    return n;
}

} // namespace

// Line breaks and other leaves without children add nothing here, because childrenOf gives them an
// empty list.
int inlineLength(const MdInlineList& inlines) {
    int n = 0;
    for (const MdInlinePtr& node : inlines) {
        if (!node)
            continue;
        switch (node->kind()) {
        case MdKind::text:
            n += int(node->as<MdText>()->text.size());
            break;
        case MdKind::inlineCode:
            n += int(node->as<MdInlineCode>()->code.size()) + 2;
            break;
        case MdKind::latexInline:
            // A formula is drawn narrower than its source.
            n += int(node->as<MdLatexInline>()->latex.size()) / 2 + 1;
            break;
        case MdKind::image:
            n += int(node->as<MdImage>()->alt.size());
            break;
        case MdKind::emoji:
        case MdKind::footnoteRef:
            n += 2;
            break;
        default:
            n += inlineLength(childrenOf(*node));
        }
    }
    return n;
}

// Mermaid code is drawn as a diagram and counts 0. Blockquotes and list items are searched
// recursively, and other block kinds count 0.
int codeBlocksIn(const MdBlock& block) {
    switch (block.kind()) {
    case MdKind::codeBlock: {
        const MdCodeBlock* code = block.as<MdCodeBlock>();
        return code->language && *code->language == QLatin1String("mermaid") ? 0 : 1;
    }
    case MdKind::blockquote: {
        int n = 0;
        for (const MdBlockPtr& child : block.as<MdBlockquote>()->children)
            n += child ? codeBlocksIn(*child) : 0;
        return n;
    }
    case MdKind::list: {
        int n = 0;
        for (const MdListItemPtr& item : block.as<MdList>()->items)
            for (size_t i = 0; i < item->children.size(); ++i) {
                const MdBlockPtr& child = item->children[i];
                // The item's own first paragraph is text.
                if (child && !(i == 0 && child->kind() == MdKind::paragraph))
                    n += codeBlocksIn(*child);
            }
        return n;
    }
    default:
        return 0;
    }
}

BlockEstimator::BlockEstimator(const MarkdownTheme& theme, const MarkdownConfig& config)
    : _theme(theme), _config(config) {
    const QFontMetricsF text(theme.textStyle.font());
    // The 1.1 widens the average advance so lines are taken to wrap a little sooner. The floor of
    // 1 keeps the division in inlineHeight finite.
    _charWidth = std::max<qreal>(1, text.averageCharWidth() * 1.1);
    const qreal size = theme.textStyle.sizeOr(16);
    // A theme line height is a multiple of the font size, rounded: 1.5 at size 16 gives 24.
    // Without one, the font's own height is used.
    _lineHeight = theme.textStyle.lineHeight ? std::round(*theme.textStyle.lineHeight * size) : text.height();
    const QFontMetricsF code(theme.codeBlockStyle.font());
    _codeCharWidth = std::max<qreal>(1, code.averageCharWidth());
    const qreal codeSize = theme.codeBlockStyle.sizeOr(14);
    _codeLine = theme.codeBlockStyle.lineHeight ? std::round(*theme.codeBlockStyle.lineHeight * codeSize)
                                                : code.height();
}

qreal BlockEstimator::inlineHeight(const MdInlineList& inlines, const MdTextStyle& style, qreal width) const {
    // A style larger than body text scales both the character width and the line height: a size 24
    // heading over size 16 body text gives 1.5.
    const qreal scale = style.sizeOr(16) / std::max<qreal>(1, _theme.textStyle.sizeOr(16));
    const qreal perLine = std::max<qreal>(1, std::floor(width / (_charWidth * scale)));
    const int length = inlineLength(inlines);
    // For example, 250 characters at 80 per line give ceil(3.125) = 4 lines, plus one per line
    // break. Empty content still takes one line.
    const qreal lines = std::max<qreal>(1, std::ceil(length / perLine)) + lineBreaks(inlines);
    // One fixed picture height is added however many images the content holds.
    return lines * _lineHeight * scale + (hasImage(inlines) ? kImageHeight : 0);
}

qreal BlockEstimator::listHeight(const MdList& list, qreal width) const {
    qreal h = 0;
    const qreal inner = std::max<qreal>(40, width - kMarkerWidth);
    for (const MdListItemPtr& item : list.items) {
        // An item with no blocks still takes one line for its marker.
        if (item->children.empty())
            h += _lineHeight;
        for (size_t i = 0; i < item->children.size(); ++i) {
            const MdBlockPtr& child = item->children[i];
            if (!child)
                continue;
            // The item's first paragraph sits beside the marker and gets no spacing after it.
            // Later blocks get spacing unless they are the item's last.
            if (i == 0 && child->kind() == MdKind::paragraph)
                h += inlineHeight(child->as<MdParagraph>()->children, _theme.textStyle, inner);
            else
                h += height(*child, inner) + (i + 1 < item->children.size() ? spacingAfter(*child) : 0);
        }
        // A fixed 4 is added for every item.
        h += 4;
    }
    return h;
}

qreal BlockEstimator::height(const MdBlock& block, qreal width) const {
    // Widths under 40 are treated as 40, so very narrow views still give finite line counts.
    width = std::max<qreal>(40, width);
    switch (block.kind()) {
    case MdKind::paragraph: {
        const MdParagraph* p = block.as<MdParagraph>();
        // A paragraph that is only a displayed formula.
        if (p->children.size() == 1 && p->children.front() &&
            p->children.front()->kind() == MdKind::latexInline &&
            p->children.front()->as<MdLatexInline>()->isDisplay)
            return kDisplayFormulaHeight;
        return inlineHeight(p->children, _theme.textStyle, width);
    }
    case MdKind::heading: {
        const MdHeading* h = block.as<MdHeading>();
        return inlineHeight(h->children, _theme.headingStyle(h->level), width);
    }
    case MdKind::footnoteDef:
        return inlineHeight(block.as<MdFootnoteDef>()->content, _theme.textStyle.withSize(12), width);
    case MdKind::divider:
        return 17;
    case MdKind::latexBlock:
        // One formula height plus 16 for each line feed: a three-line formula with two line feeds
        // gives 64 + 32 = 96.
        return kDisplayFormulaHeight + 16 * block.as<MdLatexBlock>()->latex.count(QLatin1Char('\n'));
    case MdKind::codeBlock: {
        const MdCodeBlock* code = block.as<MdCodeBlock>();
        if (code->language && *code->language == QLatin1String("mermaid"))
            return kDiagramHeight;
        int lines = int(code->code.count(QLatin1Char('\n'))) + 1;
        qreal extra = 0;
        // Folding keeps only the threshold's lines and adds the fold bar: with a threshold of 20,
        // a 50-line block counts as 20 lines plus 32. A threshold below 1 is taken as 1.
        if (_config.foldCodeBlocks && lines > std::max(1, _config.foldThresholdLines)) {
            lines = std::max(1, _config.foldThresholdLines);
            extra = kFoldBar;
        }
        const QMarginsF pad = _theme.codeBlockPadding;
        return kCodeChrome + lines * _codeLine + pad.top() + pad.bottom() + extra;
    }
    case MdKind::table: {
        const MdTable* table = block.as<MdTable>();
        // The column count comes from the alignments and is at least 1. A cell is never taken as
        // narrower than 60, even when the columns then exceed the width.
        const size_t columns = std::max<size_t>(1, table->alignments.size());
        const qreal cellWidth = std::max<qreal>(60, width / qreal(columns));
        const QMarginsF pad = _theme.tableCellPadding;
        // The starting 2 and the 1 added per row are counted on top of cell content and padding.
        qreal h = 2;
        for (const MdTableRow& row : table->rows) {
            // A row is at least one body line tall, even when all its cells are empty.
            qreal tallest = _lineHeight;
            for (const MdTableCell& cell : row.cells)
                tallest = std::max(tallest, inlineHeight(cell.content, _theme.textStyle,
                                                         cellWidth - pad.left() - pad.right()));
            h += tallest + pad.top() + pad.bottom() + 1;
        }
        return h;
    }
    case MdKind::blockquote: {
        const QMarginsF pad = _theme.blockquotePadding;
        const qreal inner = width - pad.left() - pad.right();
        const MdBlockList& children = block.as<MdBlockquote>()->children;
        qreal h = pad.top() + pad.bottom();
        // Spacing is added only between children, never after the last one, matching height's rule
        // of leaving out the spacing after a block.
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i])
                h += height(*children[i], inner) + (i + 1 < children.size() ? spacingAfter(*children[i]) : 0);
        return h;
    }
    case MdKind::list:
        return listHeight(*block.as<MdList>(), width);
    case MdKind::listItem:
        // A list item measured on its own counts as a single body line.
        return _lineHeight;
    default:
        return 0;
    }
}

// Headings use the theme's heading spacing, footnote definitions half the paragraph spacing,
// dividers and list items none, and every other kind the paragraph spacing.
qreal BlockEstimator::spacingAfter(const MdBlock& block) const {
    switch (block.kind()) {
    case MdKind::heading:
        return _theme.headingSpacing;
    case MdKind::divider:
    case MdKind::listItem:
        return 0;
    case MdKind::footnoteDef:
        return _theme.paragraphSpacing / 2;
    default:
        return _theme.paragraphSpacing;
    }
}

} // namespace quenda::markdown
