// What a block not built yet is taken to need: its height at a width, guessed from its Markdown
// and the theme's measures without laying anything out, and the code-block numbers it uses.
#pragma once

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/parser/ast.h"

namespace quenda::markdown {

class BlockEstimator {
public:
    BlockEstimator(const MarkdownTheme& theme, const MarkdownConfig& config);

    // The block's height at `width` (without the spacing after it).
    qreal height(const MdBlock& block, qreal width) const;
    // The spacing after the block, as its view will have it.
    qreal spacingAfter(const MdBlock& block) const;

private:
    qreal inlineHeight(const MdInlineList& inlines, const MdTextStyle& style, qreal width) const;
    qreal listHeight(const MdList& list, qreal width) const;

    const MarkdownTheme& _theme;
    const MarkdownConfig& _config;
    qreal _charWidth;     // average advance of body text
    qreal _lineHeight;    // of body text
    qreal _codeLine;      // of code
    qreal _codeCharWidth; // of code
};

// How many numbered code blocks (code that is not a diagram) the block holds, nested ones too.
int codeBlocksIn(const MdBlock& block);

// The plain length of inline content (what a flow of it holds, formulas by their source).
int inlineLength(const MdInlineList& inlines);

} // namespace quenda::markdown
