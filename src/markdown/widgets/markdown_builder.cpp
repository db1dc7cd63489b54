/*
 * Turns parsed Markdown blocks into block views for the reply layout and compares parsed trees
 * field by field. buildBlock dispatches on the block kind and recurses into quotes and list items.
 * Text goes into flow blocks, while tables, formulas, Mermaid diagrams and code become hidden
 * widgets under the host. A running counter numbers the non-Mermaid code blocks, starting at the
 * index the caller gives, and uses that index to look up each block's saved expanded state and to
 * report toggles. sameBlock and its helpers walk two trees in parallel.
 */
#include "markdown/widgets/markdown_builder.h"

#include "markdown/widgets/code_block.h"
#include "markdown/widgets/latex_view.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/table_view.h"

namespace quenda::markdown {

// codeBlockStates may be null and is only read. The first code block built gets firstCodeIndex.
MarkdownBuilder::MarkdownBuilder(const MarkdownTheme& theme, const MarkdownConfig& config,
                                 const QHash<int, bool>* codeBlockStates, ToggleAction onCodeBlockToggle,
                                 QWidget* host, int firstCodeIndex)
    : _theme(theme), _config(config), _states(codeBlockStates), _onToggle(std::move(onCodeBlockToggle)),
      _host(host), _codeIndex(firstCodeIndex), _flows(theme) {}

std::unique_ptr<TextFlow> MarkdownBuilder::_buildInlineSpan(const MdInlineList& inlines,
                                                            const MdTextStyle& base,
                                                            const QString& prefix) const {
    return _flows.build(inlines, base, {}, prefix);
}

BlockViewPtr MarkdownBuilder::_widget(MdBlockWidget* widget) {
    widget->hide(); // shown once the view places it
    return std::make_unique<WidgetBlock>(widget);
}

BlockViewPtr MarkdownBuilder::buildBlock(const MdBlockPtr& block) {
    // A null block, or a kind with no case, returns null; the quote and list builders skip null
    // results.
    if (!block)
        return nullptr;
    BlockViewPtr view;
    qreal spacing = _theme.paragraphSpacing;
    // codeBlocks counts the code blocks numbered while building this block, nested ones included.
    // A quote holding two code blocks, built with the counter at 3, ends at 5 and records 2.
    const int codeBefore = _codeIndex;
    switch (block->kind()) {
    case MdKind::paragraph:
        view = _buildParagraph(*block->as<MdParagraph>());
        break;
    case MdKind::heading: {
        const MdHeading* h = block->as<MdHeading>();
        view = std::make_unique<FlowBlock>(_buildInlineSpan(h->children, _theme.headingStyle(h->level)));
        spacing = _theme.headingSpacing;
        break;
    }
    case MdKind::divider:
        view = std::make_unique<DividerBlock>(_theme.dividerColor);
        spacing = 0;
        break;
    case MdKind::blockquote: {
        std::vector<BlockViewPtr> children;
        for (const MdBlockPtr& child : block->as<MdBlockquote>()->children)
            if (BlockViewPtr v = buildBlock(child))
                children.push_back(std::move(v));
        // The last block's spacing stays inside the quote's own padding.
        if (!children.empty())
            children.back()->spacingAfter = 0;
        view = std::make_unique<QuoteBlock>(std::move(children), _theme);
        break;
    }
    case MdKind::list:
        view = _buildList(*block->as<MdList>());
        break;
    case MdKind::listItem:
        // An item outside a list builds an empty box.
        view = std::make_unique<FlowBlock>(_buildInlineSpan({}, _theme.textStyle));
        spacing = 0;
        break;
    case MdKind::codeBlock:
        view = _buildCode(*block->as<MdCodeBlock>());
        break;
    case MdKind::table:
        view =
            _widget(new TableWidget(std::static_pointer_cast<const MdTable>(block), _theme, _config, _host));
        break;
    case MdKind::latexBlock:
        view = _widget(new LatexWidget(block->as<MdLatexBlock>()->latex, true, _theme, _host));
        break;
    case MdKind::footnoteDef: {
        const MdFootnoteDef* f = block->as<MdFootnoteDef>();
        // A footnote definition is 12 px text after a "[id]: " prefix, with half the paragraph
        // spacing.
        view = std::make_unique<FlowBlock>(_buildInlineSpan(
            f->content, _theme.textStyle.withSize(12), QLatin1Char('[') + f->id + QStringLiteral("]: ")));
        spacing = _theme.paragraphSpacing / 2;
        break;
    }
    default:
        return nullptr;
    }
    // Spacing is chosen per kind: paragraph spacing by default, heading spacing for headings, or
    // 0.
    view->spacingAfter = spacing;
    view->codeBlocks = _codeIndex - codeBefore;
    return view;
}

BlockViewPtr MarkdownBuilder::_buildParagraph(const MdParagraph& paragraph) {
    // A paragraph that is only a display formula becomes a display formula block (full width,
    // scrolling sideways when wider).
    const MdLatexInline* display = nullptr;
    bool only = true;
    // Whitespace-only text is ignored and the first display formula is kept. Anything else ends
    // the search, including a second display formula, an inline formula or other text. So "$$x$$"
    // followed by a space becomes a LatexWidget, while "$$a$$ $$b$$" stays a flow.
    for (const MdInlinePtr& node : paragraph.children) {
        if (const MdLatexInline* f = node->as<MdLatexInline>(); f && f->isDisplay && !display) {
            display = f;
        } else if (const MdText* t = node->as<MdText>(); t && t->text.trimmed().isEmpty()) {
        } else {
            only = false;
            break;
        }
    }
    if (display && only)
        return _widget(new LatexWidget(display->latex, true, _theme, _host));
    return std::make_unique<FlowBlock>(_buildInlineSpan(paragraph.children, _theme.textStyle));
}

BlockViewPtr MarkdownBuilder::_buildList(const MdList& list) {
    std::vector<ListBlock::Item> items;
    // The counter advances for every item, task items included. An ordered list starting at 3 with
    // a task item second numbers its third item 5.
    qint64 number = list.start;
    for (const MdListItemPtr& source : list.items) {
        ListBlock::Item item;
        // A checkbox takes precedence over a number. Other unordered items keep the Item's default
        // marker.
        if (source->checked) {
            item.marker = ListBlock::Item::Marker::checkbox;
            item.checked = *source->checked;
        } else if (list.ordered) {
            item.marker = ListBlock::Item::Marker::number;
            item.number = QString::number(number) + QLatin1Char('.');
        }
        ++number;
        for (size_t i = 0; i < source->children.size(); ++i) {
            const MdBlockPtr& child = source->children[i];
            // A leading paragraph becomes a flow with no spacing after it and bypasses buildBlock,
            // so even a lone display formula there stays in the flow. nestedList runs parallel to
            // children and marks which of them are nested lists.
            if (i == 0 && child->kind() == MdKind::paragraph) {
                auto v = std::make_unique<FlowBlock>(
                    _buildInlineSpan(child->as<MdParagraph>()->children, _theme.textStyle));
                v->spacingAfter = 0;
                item.children.push_back(std::move(v));
                item.nestedList.push_back(false);
                continue;
            }
            if (BlockViewPtr v = buildBlock(child)) {
                item.children.push_back(std::move(v));
                item.nestedList.push_back(child->kind() == MdKind::list);
            }
        }
        items.push_back(std::move(item));
    }
    return std::make_unique<ListBlock>(std::move(items), _theme);
}

BlockViewPtr MarkdownBuilder::_buildCode(const MdCodeBlock& code) {
    // Mermaid blocks take no index, so they do not shift the indexes of the code blocks after
    // them.
    if (code.language && *code.language == QLatin1String("mermaid"))
        return _widget(new MermaidBlockWidget(code.code, _theme, _config, _host, code.closed));
    const int index = _codeIndex++;
    std::optional<bool> expanded;
    // A code block with no saved state starts collapsed.
    if (_states) {
        const auto it = _states->constFind(index);
        if (it != _states->constEnd())
            expanded = *it;
    }
    // The toggle is copied into the callback together with this block's index. The callback
    // reports that index, and does nothing when no toggle was given.
    ToggleAction toggle = _onToggle;
    auto* widget = new CodeBlockWidget(
        code.code, code.language, _theme, _config, expanded.value_or(false),
        [toggle, index](bool now) {
            if (toggle)
                toggle(index, now);
        },
        _host);
    return _widget(widget);
}

// ---------------------------------------------------------------- comparison

namespace {

bool sameInlines(const MdInlineList& a, const MdInlineList& b);

// The same object is equal to itself, and nodes of different kinds never are. Kinds without a case
// compare unequal, even to an identical copy. A line break has nothing to compare.
bool sameInline(const MdInline& a, const MdInline& b) {
    if (&a == &b)
        return true;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case MdKind::text:
        return a.as<MdText>()->text == b.as<MdText>()->text;
    case MdKind::bold:
        return sameInlines(a.as<MdBold>()->children, b.as<MdBold>()->children);
    case MdKind::italic:
        return sameInlines(a.as<MdItalic>()->children, b.as<MdItalic>()->children);
    case MdKind::strikethrough:
        return sameInlines(a.as<MdStrikethrough>()->children, b.as<MdStrikethrough>()->children);
    case MdKind::highlight:
        return sameInlines(a.as<MdHighlight>()->children, b.as<MdHighlight>()->children);
    case MdKind::superscript:
        return sameInlines(a.as<MdSuperscript>()->children, b.as<MdSuperscript>()->children);
    case MdKind::subscript:
        return sameInlines(a.as<MdSubscript>()->children, b.as<MdSubscript>()->children);
    case MdKind::underline:
        return sameInlines(a.as<MdUnderline>()->children, b.as<MdUnderline>()->children);
    case MdKind::inlineCode:
        return a.as<MdInlineCode>()->code == b.as<MdInlineCode>()->code;
    case MdKind::link:
        return a.as<MdLink>()->url == b.as<MdLink>()->url &&
               sameInlines(a.as<MdLink>()->children, b.as<MdLink>()->children);
    case MdKind::image:
        return a.as<MdImage>()->url == b.as<MdImage>()->url && a.as<MdImage>()->alt == b.as<MdImage>()->alt;
    case MdKind::latexInline:
        return a.as<MdLatexInline>()->latex == b.as<MdLatexInline>()->latex &&
               a.as<MdLatexInline>()->isDisplay == b.as<MdLatexInline>()->isDisplay;
    case MdKind::emoji:
        return a.as<MdEmoji>()->name == b.as<MdEmoji>()->name;
    case MdKind::footnoteRef:
        return a.as<MdFootnoteRef>()->id == b.as<MdFootnoteRef>()->id;
    case MdKind::lineBreak:
        return true;
    default:
        return false;
    }
}

// Lists of different lengths differ; otherwise each pair must match in order.
bool sameInlines(const MdInlineList& a, const MdInlineList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameInline(*a[i], *b[i]))
            return false;
    return true;
}

bool sameBlocks(const MdBlockList& a, const MdBlockList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameBlock(*a[i], *b[i]))
            return false;
    return true;
}

} // namespace

// Headings also compare their level. Code blocks also compare the language and the closed flag.
bool sameBlock(const MdBlock& a, const MdBlock& b) {
    if (&a == &b)
        return true;
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case MdKind::heading:
        return a.as<MdHeading>()->level == b.as<MdHeading>()->level &&
               sameInlines(a.as<MdHeading>()->children, b.as<MdHeading>()->children);
    case MdKind::paragraph:
        return sameInlines(a.as<MdParagraph>()->children, b.as<MdParagraph>()->children);
    case MdKind::codeBlock:
        return a.as<MdCodeBlock>()->code == b.as<MdCodeBlock>()->code &&
               a.as<MdCodeBlock>()->language == b.as<MdCodeBlock>()->language &&
               a.as<MdCodeBlock>()->closed == b.as<MdCodeBlock>()->closed;
    case MdKind::latexBlock:
        return a.as<MdLatexBlock>()->latex == b.as<MdLatexBlock>()->latex;
    case MdKind::blockquote:
        return sameBlocks(a.as<MdBlockquote>()->children, b.as<MdBlockquote>()->children);
    case MdKind::list: {
        const MdList* x = a.as<MdList>();
        const MdList* y = b.as<MdList>();
        // Lists must agree in the ordered flag, start and item count. Each item is then compared
        // as a list-item block, which checks the checkbox state and the children.
        if (x->ordered != y->ordered || x->start != y->start || x->items.size() != y->items.size())
            return false;
        for (size_t i = 0; i < x->items.size(); ++i)
            if (!sameBlock(*x->items[i], *y->items[i]))
                return false;
        return true;
    }
    case MdKind::listItem:
        return a.as<MdListItem>()->checked == b.as<MdListItem>()->checked &&
               sameBlocks(a.as<MdListItem>()->children, b.as<MdListItem>()->children);
    case MdKind::table: {
        const MdTable* x = a.as<MdTable>();
        const MdTable* y = b.as<MdTable>();
        // Tables compare their column alignments, then, row by row, the header flag and the cell
        // contents.
        if (x->alignments != y->alignments || x->rows.size() != y->rows.size())
            return false;
        for (size_t r = 0; r < x->rows.size(); ++r)
            if (x->rows[r].isHeader != y->rows[r].isHeader || !sameTableRow(x->rows[r], y->rows[r]))
                return false;
        return true;
    }
    case MdKind::divider:
        return true;
    case MdKind::footnoteDef:
        return a.as<MdFootnoteDef>()->id == b.as<MdFootnoteDef>()->id &&
               sameInlines(a.as<MdFootnoteDef>()->content, b.as<MdFootnoteDef>()->content);
    default:
        return false;
    }
}

bool sameTableRow(const MdTableRow& a, const MdTableRow& b) {
    // Rows with different cell counts differ; cells compare by inline content only.
    if (a.cells.size() != b.cells.size())
        return false;
    for (size_t c = 0; c < a.cells.size(); ++c)
        if (!sameInlines(a.cells[c].content, b.cells[c].content))
            return false;
    return true;
}

} // namespace quenda::markdown
