// The Markdown view of a reply: parses the text, lays its blocks out in one column and paints the
// text itself (code, tables, display formulas and diagrams are child widgets it positions). Text
// can be selected across blocks and copied; links call the config's onLinkTap.
//
// Rebuilding from the whole text is cheap: setText() only marks the view; the next layout parses
// once, keeps the views of the leading blocks whose Markdown did not change, updates a growing
// code block in place and builds only the rest. Several setText() calls before a frame cost one
// rebuild.
//
// Inside a scrolling list, a long reply builds only what is near the part on screen: once told
// which part that is (setVisibleRange), every block keeps an estimated height until it comes
// near, and is built then (the blocks in that part at the next layout, those within a screen of it
// one at a time through buildNearby()). A block built above that part reports the height it
// added (takeShiftAbove), so the list can keep what is on screen in place. A selection that runs
// over blocks not built copies them whole, from their Markdown.
#pragma once

#include "markdown/markdown_config.h"
#include "markdown/markdown_theme.h"
#include "markdown/parser/ast.h"
#include "markdown/parser/block_parser.h"
#include "markdown/parser/html_lite.h"

#include <QHash>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quenda::markdown {

class BlockView;
class FlowSelection;
class MdBlockWidget;
class TextFlow;

class MarkdownPreview : public QWidget {
    Q_OBJECT
public:
    using ToggleAction = std::function<void(int index, bool expanded)>;

    explicit MarkdownPreview(QWidget* parent = nullptr);
    MarkdownPreview(const QString& text, const MarkdownTheme& theme, const MarkdownConfig& config,
                    QWidget* parent = nullptr);
    ~MarkdownPreview() override;

    void setText(const QString& text);
    const QString& text() const { return _text; }
    void setTheme(const MarkdownTheme& theme);
    const MarkdownTheme& theme() const { return _theme; }
    void setConfig(const MarkdownConfig& config);
    void setPadding(const QMarginsF& padding);
    // Expanded flags of code blocks by index, and the action that records a change.
    void setCodeBlockStates(const QHash<int, bool>& states);
    void setOnCodeBlockToggle(ToggleAction action);

    QString selectedText() const;
    bool hasSelection() const;
    void selectAll();
    void clearSelection();
    // Selects from the text position nearest to `from` to the one nearest to `to` (points in this
    // view's coordinates; far above or below means the start or the end).
    void selectBetween(QPointF from, QPointF to);
    void copySelection() const;

    // The widest the content wants to be, up to `cap` (text that does not fill a line hugs it).
    int naturalWidth(int cap) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Introspection (tests, benchmarks).
    int blockCount() const;
    // How many leading blocks the last rebuild kept from the one before.
    int keptBlocks() const { return _kept; }
    // The block widgets (code, tables, formulas, diagrams) in document order.
    QList<MdBlockWidget*> blockWidgets() const;
    // The text flows in document order.
    std::vector<TextFlow*> flows() const;
    // Builds and lays out now if anything is pending.
    void settle();

    // The part of this view on screen (its own coordinates; with `fromEnd`, measured from its
    // bottom edge, negative above it). From the first call on, only blocks near it are built.
    // Returns true when blocks near it wait to be built (the next layout builds them).
    bool setVisibleRange(qreal top, qreal bottom, bool fromEnd = false);
    bool buildsOnlyNearby() const { return _lazy; }
    // Builds the block nearest to the part on screen, within a screen's height of it, that is not
    // built yet; false when there is none.
    bool buildNearby();
    bool hasNearbyPending() const;
    // The height that blocks built above the part on screen added since the last call.
    int takeShiftAbove();
    int builtBlockCount() const;
    bool isBlockBuilt(int index) const;
    // The top of a block in this view's coordinates (tests).
    qreal blockTop(int index) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Block {
        MdBlockPtr source;
        std::unique_ptr<BlockView> view; // null until built
        qreal top = 0;
        qreal height = 0;  // laid out, or estimated while not built
        qreal spacing = 0; // after it
        qreal estimateWidth = -1;
        int items = 0;     // selectables it holds (one stands for a block not built)
        int firstCode = 0; // the number of its first code block
        int codeBlocks = 0;
    };

    void ensureBuilt() const;
    void rebuild();
    void rebuildAll();
    // Updates the block's view to `now` when it can grow in place; false when it must be rebuilt.
    bool updateInPlace(Block& block, const MdBlockPtr& now);
    qreal layoutAt(qreal width) const;
    // Tops and heights from the first block not laid out at `width`.
    void layoutFrom(qreal width) const;
    // Builds the blocks that are not built yet within `margin` of the part on screen.
    void buildVisible(qreal width);
    void buildBlock(size_t index, qreal width);
    // The part on screen in this view's coordinates (without the padding), widened by `margin`.
    std::pair<qreal, qreal> visibleZone(qreal margin) const;
    int nearestPending() const;
    QRectF pendingRect(int index) const;
    QString pendingText(int index) const;
    void placeBlocks();
    // Lays every block out again (the width changed, an image arrived, a widget changed height).
    void relayoutAll() const;
    QString linkAt(QPointF at) const;
    void onImageChanged();

    QString _text;
    HtmlSimplifier _html;          // README-style HTML read as Markdown
    QString _parsedText;           // the text `_outline` was parsed from
    BlockParser::Outline _outline; // lends unchanged leading blocks to the next parse
    MarkdownTheme _theme;
    MarkdownConfig _config;
    QMarginsF _padding;
    QHash<int, bool> _codeStates;
    ToggleAction _onToggle;

    mutable bool _dirty = true;
    mutable std::vector<Block> _blocks;
    mutable qreal _laidOutWidth = -1;
    mutable qreal _height = 0;
    // Leading blocks laid out at `_laidOutWidth` and placed: a delta lays out and places only
    // the blocks after them.
    mutable size_t _laidOut = 0;
    mutable size_t _placedBlocks = 0;
    std::unique_ptr<FlowSelection> _selection;
    int _kept = 0;
    QString _pressLink;
    bool _lazy = false;
    qreal _rangeTop = 0, _rangeBottom = 0;
    bool _rangeFromEnd = false;
    qreal _shiftAbove = 0;
};

} // namespace quenda::markdown
