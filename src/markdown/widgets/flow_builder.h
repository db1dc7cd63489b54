// Builds the text flows of the Markdown view from inline nodes: styled runs, links, and embedded
// code boxes, formulas and images.
#pragma once

#include "markdown/markdown_theme.h"
#include "markdown/parser/ast.h"
#include "markdown/widgets/text_flow.h"

namespace quenda::markdown {

struct FlowOptions {
    // Table cells: hard breaks read as spaces, images as their alternative text, every formula
    // inline.
    bool tableCell = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool noWrap = false;
};

class FlowBuilder {
public:
    explicit FlowBuilder(const MarkdownTheme& theme) : _theme(theme) {}

    // The inline list as rich text in `base`; `prefix` is plain text in `base` before it.
    std::unique_ptr<TextFlow> build(const MdInlineList& inlines, const MdTextStyle& base,
                                    const FlowOptions& options = {}, const QString& prefix = {}) const;
    // Plain text in one style.
    static std::unique_ptr<TextFlow> plain(const QString& text, const MdTextStyle& style,
                                           const QColor& fallbackColor, bool noWrap);
    // Adds plain text in one style at the end of a flow built by plain() (a streamed code block
    // growing): only the grown end is laid out again.
    static void appendPlain(TextFlow& flow, const QString& text, const MdTextStyle& style,
                            const QColor& fallbackColor);

private:
    struct Run;
    void addInline(Run& run, const MdInline& node, const MdTextStyle& style,
                   const std::optional<QString>& link) const;
    void addList(Run& run, const MdInlineList& list, const MdTextStyle& style,
                 const std::optional<QString>& link) const;

    const MarkdownTheme& _theme;
};

// The emoji of a shortcode name, or ":name:" when the name is not known.
QString emojiFor(const QString& name);
// True for the link schemes a tap may open (web and mail).
bool isFollowableLink(const QString& url);

} // namespace quenda::markdown
