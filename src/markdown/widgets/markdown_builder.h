// Maps each block of a parsed reply to its view: text flows for paragraphs, headings, list items,
// quotes and footnotes; code, table, formula and diagram widgets for the special blocks. One
// builder serves one build of a MarkdownPreview.
#pragma once

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/parser/ast.h"
#include "markdown/widgets/block_view.h"
#include "markdown/widgets/flow_builder.h"

#include <QHash>

namespace quenda::markdown {

class MarkdownBuilder {
public:
    using ToggleAction = std::function<void(int index, bool expanded)>;

    // Widgets are created as children of `host`; code blocks are numbered from `firstCodeIndex`.
    MarkdownBuilder(const MarkdownTheme& theme, const MarkdownConfig& config,
                    const QHash<int, bool>* codeBlockStates, ToggleAction onCodeBlockToggle, QWidget* host,
                    int firstCodeIndex = 0);

    BlockViewPtr buildBlock(const MdBlockPtr& block);
    // The next code-block index (0, 1, 2 ... in document order; diagrams are not counted).
    int nextCodeIndex() const { return _codeIndex; }

private:
    BlockViewPtr _buildParagraph(const MdParagraph& paragraph);
    BlockViewPtr _buildList(const MdList& list);
    BlockViewPtr _buildCode(const MdCodeBlock& code);
    std::unique_ptr<TextFlow> _buildInlineSpan(const MdInlineList& inlines, const MdTextStyle& base,
                                               const QString& prefix = {}) const;
    BlockViewPtr _widget(MdBlockWidget* widget);

    const MarkdownTheme& _theme;
    const MarkdownConfig& _config;
    const QHash<int, bool>* _states;
    ToggleAction _onToggle;
    QWidget* _host;
    int _codeIndex;
    FlowBuilder _flows;
};

// True when two blocks are the same Markdown (same kinds, texts and children).
bool sameBlock(const MdBlock& a, const MdBlock& b);
// Whether two table rows hold the same cells.
bool sameTableRow(const MdTableRow& a, const MdTableRow& b);

} // namespace quenda::markdown
