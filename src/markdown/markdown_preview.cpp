/*
 * Turns a reply's text into a column of block views and keeps that column current as the text
 * grows, the width changes or the part on screen moves. setText and the setters only mark the
 * state; ensureBuilt then runs rebuild, which reparses, keeps unchanged leading blocks, grows the
 * block being written in place and creates the rest, either built at once or, after
 * setVisibleRange, as pending blocks with estimated heights. layoutFrom gives tops from the first
 * block not yet laid out, and placeBlocks positions the views after _placedBlocks. Painting and
 * most mouse handling call settle first, so they work on a current layout. The selection's items
 * follow block order, so a block's first item sits at the sum of Block::items of the blocks before
 * it.
 */
#include "markdown/markdown_preview.h"

#include "markdown/parser/block_parser.h"
#include "markdown/warm_up.h"
#include "markdown/widgets/block_estimate.h"
#include "markdown/widgets/code_block.h"
#include "markdown/widgets/flow_builder.h"
#include "markdown/widgets/flow_selection.h"
#include "markdown/widgets/markdown_builder.h"
#include "markdown/widgets/mermaid_view.h"
#include "markdown/widgets/render_cache.h"
#include "markdown/widgets/table_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

namespace quenda::markdown {

namespace {

// Blocks within this distance of the part on screen are built for the frame; those within a
// screen's height of it are built one at a time ahead of need.
constexpr qreal kNearMargin = 120;
// Lower bound on the prefetch distance in nearestPending: a part on screen 250 high still looks
// 400 around it.
constexpr qreal kMinPrefetch = 400;

} // namespace

MarkdownPreview::MarkdownPreview(QWidget* parent)
    : QWidget(parent), _theme(MarkdownTheme::light()), _selection(std::make_unique<FlowSelection>()) {
    // Lets mouseMoveEvent set the link cursor and tooltip while no button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width on, layouts ask heightForWidth, which runs the rebuild and layout.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An arriving image can change any block's height, so onImageChanged invalidates every built
    // view and lays all out again.
    connect(&ImageStore::instance(), &ImageStore::changed, this, &MarkdownPreview::onImageChanged);
    // The selection asks for a pending block's rectangle and copy text by its index in _blocks,
    // the index its placeholder item carries.
    _selection->setPending([this](int index) { return pendingRect(index); },
                           [this](int index) { return pendingText(index); });
    // The first reply of the process: what its first formula needs loads in the next idle turn.
    warmUpSoon();
}

MarkdownPreview::MarkdownPreview(const QString& text, const MarkdownTheme& theme,
                                 const MarkdownConfig& config, QWidget* parent)
    : MarkdownPreview(parent) {
    // Set before setText so the first rebuild uses them; _dirty starts true, so setText always
    // marks and nothing is parsed here.
    _theme = theme;
    _config = config;
    setText(text);
}

// Empties the selection's items, which point into block views, before the views are dropped.
MarkdownPreview::~MarkdownPreview() {
    _selection->setItems({});
    _blocks.clear();
}

void MarkdownPreview::setText(const QString& text) {
    // An unchanged text is skipped only when no rebuild is pending; parsing waits for ensureBuilt,
    // so several calls before a frame cost one rebuild.
    if (text == _text && !_dirty)
        return;
    _text = text;
    _dirty = true;
    updateGeometry();
    update();
}

void MarkdownPreview::setTheme(const MarkdownTheme& theme) {
    // Views carry the theme's styles, so a different theme drops them all; an equal one changes
    // nothing.
    if (theme == _theme)
        return;
    _theme = theme;
    rebuildAll();
}

void MarkdownPreview::setConfig(const MarkdownConfig& config) {
    // No comparison here: every call drops all views and rebuilds.
    _config = config;
    rebuildAll();
}

void MarkdownPreview::setPadding(const QMarginsF& padding) {
    // The inner width and every block's place depend on the padding, so all blocks are laid out
    // and placed again.
    _padding = padding;
    relayoutAll();
    updateGeometry();
    update();
}

void MarkdownPreview::setCodeBlockStates(const QHash<int, bool>& states) {
    // Only stores the map; no block is rebuilt here, and each builder made later receives its
    // address.
    _codeStates = states;
}

void MarkdownPreview::setOnCodeBlockToggle(ToggleAction action) {
    _onToggle = std::move(action);
}

// A width of -1 matches no real width (layoutAt clamps to at least 1), so the next layoutFrom
// starts at block 0; const because it only touches mutable layout state.
void MarkdownPreview::relayoutAll() const {
    _laidOutWidth = -1;
    _laidOut = 0;
    _placedBlocks = 0;
}

void MarkdownPreview::rebuildAll() {
    // With _blocks empty, the keep loop in rebuild stops at 0, so no view survives.
    _selection->setItems({});
    _blocks.clear();
    relayoutAll();
    _dirty = true;
    updateGeometry();
    update();
}

void MarkdownPreview::ensureBuilt() const {
    // The const_cast lets const queries such as blockCount, heightForWidth and selectedText run a
    // pending rebuild.
    if (_dirty)
        const_cast<MarkdownPreview*>(this)->rebuild();
}

void MarkdownPreview::settle() {
    ensureBuilt();
    // The inner width is clamped to 1, so a widget with no width yet still lays out.
    layoutAt(std::max<qreal>(1, width() - _padding.left() - _padding.right()));
    placeBlocks();
}

void MarkdownPreview::rebuild() {
    _dirty = false;
    static const BlockParser parser;
    // A streamed reply only grows: its leading blocks come from the previous parse.
    const QString source = _html.apply(_text);
    // E.g. a previous parse of "a\n\nb" and a new source "a\n\nbc" count as appended, so the old
    // outline goes to the parser; any other edit passes nullptr and everything is parsed afresh.
    const bool appended = !_parsedText.isEmpty() && source.startsWith(_parsedText);
    _outline = parser.parseAppended(source, appended ? &_outline : nullptr);
    _parsedText = source;
    const MdBlockList& parsed = _outline.blocks;
    // Keep the leading blocks whose Markdown is unchanged (the very same node when it was lent).
    size_t keep = 0;
    // Counts leading blocks equal by pointer (lent by the parser) or by content per sameBlock: old
    // [p, p, code] and new [p, p, code'] keep 2.
    while (keep < _blocks.size() && keep < parsed.size() &&
           (_blocks[keep].source == parsed[keep] || sameBlock(*_blocks[keep].source, *parsed[keep])))
        ++keep;
    int codeIndex = 0;
    size_t keptItems = 0;
    // Kept blocks take the new node, and their code and item counts move the running code number
    // and the kept selection prefix forward.
    for (size_t i = 0; i < keep; ++i) {
        _blocks[i].source = parsed[i];
        codeIndex += _blocks[i].codeBlocks;
        keptItems += size_t(_blocks[i].items);
    }
    // Blocks before the first changed one keep their layout and place.
    _laidOut = std::min(_laidOut, keep);
    _placedBlocks = std::min(_placedBlocks, keep);
    // The block a streamed reply is writing (growing code, a diagram whose fence is still open, a
    // table gaining rows) is updated in place.
    if (keep < _blocks.size() && keep < parsed.size() && _blocks[keep].view &&
        updateInPlace(_blocks[keep], parsed[keep])) {
        _blocks[keep].source = parsed[keep];
        codeIndex += _blocks[keep].codeBlocks;
        keptItems += size_t(_blocks[keep].items);
        ++keep;
    }
    // Reported by keptBlocks, including a block updated in place.
    _kept = int(keep);
    _blocks.resize(keep);
    // Numbering of new code blocks continues from codeIndex, so the indices used with _codeStates
    // run on from the kept blocks.
    MarkdownBuilder builder(_theme, _config, &_codeStates, _onToggle, this, codeIndex);
    // The selectables of the kept blocks stay; the new blocks add theirs.
    std::vector<Selectable> items(_selection->items().begin(),
                                  _selection->items().begin() +
                                      std::ptrdiff_t(std::min(keptItems, _selection->items().size())));
    for (size_t i = keep; i < parsed.size(); ++i) {
        Block block;
        block.source = parsed[i];
        block.firstCode = codeIndex;
        if (_lazy) {
            // Built when the part on screen comes near it; until then one selectable stands for it.
            block.codeBlocks = codeBlocksIn(*parsed[i]);
            // A divider gets no placeholder item, so its items stay 0.
            if (parsed[i]->kind() != MdKind::divider) {
                // The third field is the block's index in _blocks, which equals its position once
                // pushed below; pendingRect and pendingText receive it.
                items.push_back({nullptr, nullptr, int(_blocks.size())});
                block.items = 1;
            }
        } else {
            BlockViewPtr view = builder.buildBlock(parsed[i]);
            // In eager mode a block that builds no view is left out of _blocks altogether.
            if (!view)
                continue;
            const size_t before = items.size();
            view->collect(items);
            block.items = int(items.size() - before);
            // The number of code blocks is read from how far the builder's numbering advanced.
            block.codeBlocks = builder.nextCodeIndex() - codeIndex;
            block.view = std::move(view);
        }
        codeIndex += block.codeBlocks;
        _blocks.push_back(std::move(block));
    }
    _selection->setItems(std::move(items));
}

bool MarkdownPreview::updateInPlace(Block& block, const MdBlockPtr& now) {
    // Qualifies only for a widget-backed block of the same kind: a table whose TableWidget accepts
    // the new one, a mermaid block whose fence was still open, or another code block in the same
    // language; false sends the block to be rebuilt.
    auto* widgetBlock = dynamic_cast<WidgetBlock*>(block.view.get());
    if (!widgetBlock || !widgetBlock->widget() || now->kind() != block.source->kind())
        return false;
    QWidget* widget = widgetBlock->widget();
    if (now->kind() == MdKind::table) {
        auto* table = qobject_cast<TableWidget*>(widget);
        return table && table->updateTable(std::static_pointer_cast<const MdTable>(now));
    }
    if (now->kind() != MdKind::codeBlock)
        return false;
    const MdCodeBlock* code = now->as<MdCodeBlock>();
    const MdCodeBlock* was = block.source->as<MdCodeBlock>();
    // With the language changed, the block is built again rather than updated.
    if (code->language != was->language)
        return false;
    if (code->language == QStringLiteral("mermaid")) {
        // A diagram is drawn once its fence closes: only an open one grows in place.
        auto* diagram = qobject_cast<MermaidBlockWidget*>(widget);
        if (!diagram || was->closed)
            return false;
        diagram->setSource(code->code, code->closed);
        return true;
    }
    auto* codeWidget = qobject_cast<CodeBlockWidget*>(widget);
    if (!codeWidget)
        return false;
    // The code widget takes the whole new code, not only the added part.
    codeWidget->setCode(code->code);
    return true;
}

// Builds one pending block, swaps its placeholder item for the view's own, lays it out at width
// and records how much it changed the height above the part on screen.
void MarkdownPreview::buildBlock(size_t index, qreal width) {
    Block& b = _blocks[index];
    MarkdownBuilder builder(_theme, _config, &_codeStates, _onToggle, this, b.firstCode);
    BlockViewPtr view = builder.buildBlock(b.source);
    if (!view)
        view = std::make_unique<DividerBlock>(Qt::transparent);
    const qreal oldTop = b.top;
    const qreal oldExtent = b.height + b.spacing;
    // Judged with the old extent and against the unwidened zone, so a block reaching into the part
    // on screen is not above it.
    const bool above = oldTop + oldExtent <= visibleZone(0).first;
    std::vector<Selectable> items;
    view->collect(items);
    size_t at = 0;
    // at is the position of this block's first item: the items of all blocks before it.
    for (size_t i = 0; i < index; ++i)
        at += size_t(_blocks[i].items);
    _selection->replaceItems(at, size_t(b.items), items);
    b.items = int(items.size());
    b.view = std::move(view);
    b.height = b.view->layout(width);
    b.spacing = b.view->spacingAfter;
    // What was above the part on screen grew or shrank by this much: the list moves by it so what
    // is on screen stays.
    const qreal delta = b.height + b.spacing - oldExtent;
    // E.g. a block above grows from 50 to 200: delta 150, a top-measured range 1000–1400 moves to
    // 1150–1550 and takeShiftAbove will report 150. Measured from the end, base is _height, which
    // grows by the same amount, so the range is left alone.
    if (above && delta != 0) {
        _shiftAbove += delta;
        if (!_rangeFromEnd) {
            _rangeTop += delta;
            _rangeBottom += delta;
        }
    }
    // Its height changed, so it and every following block are laid out and placed again.
    _laidOut = std::min(_laidOut, index);
    _placedBlocks = std::min(_placedBlocks, index);
}

std::pair<qreal, qreal> MarkdownPreview::visibleZone(qreal margin) const {
    // From the end, with _height 3000, a range of -600 to 0 gives 2400 to 3000 at margin 0.
    const qreal base = _rangeFromEnd ? _height : 0;
    return {base + _rangeTop - margin, base + _rangeBottom + margin};
}

void MarkdownPreview::buildVisible(qreal width) {
    // Each block built may move the ones after it; look again after each.
    for (int guard = 0; guard < 4096; ++guard) {
        layoutFrom(width);
        const auto [top, bottom] = visibleZone(kNearMargin);
        size_t target = _blocks.size();
        for (size_t i = 0; i < _blocks.size(); ++i) {
            const Block& b = _blocks[i];
            if (b.top > bottom)
                break;
            // The first pending block reaching into the widened zone is built; tops increase, so a
            // block starting below the zone ends the scan.
            if (!b.view && b.top + b.height >= top) {
                target = i;
                break;
            }
        }
        if (target == _blocks.size())
            return;
        buildBlock(target, width);
    }
}

int MarkdownPreview::nearestPending() const {
    // The search reaches at most a screen's height, at least kMinPrefetch, away from the part on
    // screen.
    const qreal screen = std::max(kMinPrefetch, _rangeBottom - _rangeTop);
    const auto [top, bottom] = visibleZone(0);
    int best = -1;
    qreal bestDistance = screen;
    for (size_t i = 0; i < _blocks.size(); ++i) {
        const Block& b = _blocks[i];
        if (b.view)
            continue;
        const qreal end = b.top + b.height;
        // Distance is 0 for a block overlapping the part, else the gap to its nearer edge.
        const qreal distance = end < top ? top - end : b.top > bottom ? b.top - bottom : 0;
        // With <=, a later block wins a tie: for a range of 0–300, blocks ending 50 above and
        // starting 50 below give the one below.
        if (distance <= bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
        if (b.top > bottom + screen)
            break;
    }
    return best;
}

bool MarkdownPreview::setVisibleRange(qreal top, qreal bottom, bool fromEnd) {
    _lazy = true;
    _rangeTop = top;
    // An inverted range becomes an empty one at top.
    _rangeBottom = std::max(top, bottom);
    _rangeFromEnd = fromEnd;
    // While a rebuild is pending or nothing has been laid out, nothing is checked; the next layout
    // builds what is near anyway.
    if (_dirty || _laidOutWidth < 0)
        return false;
    layoutFrom(_laidOutWidth);
    const auto [zoneTop, zoneBottom] = visibleZone(kNearMargin);
    for (const Block& b : _blocks) {
        if (b.top > zoneBottom)
            break;
        if (!b.view && b.top + b.height >= zoneTop) {
            // The next layout builds it.
            updateGeometry();
            update();
            return true;
        }
    }
    return false;
}

bool MarkdownPreview::buildNearby() {
    // Does nothing until setVisibleRange has been called and a layout exists; each call builds at
    // most one block.
    if (!_lazy || _dirty || _laidOutWidth < 0)
        return false;
    // Tops are brought up to date before the distance test and again after the build, so the
    // height reported reflects the new view.
    layoutFrom(_laidOutWidth);
    const int index = nearestPending();
    if (index < 0)
        return false;
    buildBlock(size_t(index), _laidOutWidth);
    layoutFrom(_laidOutWidth);
    updateGeometry();
    update();
    return true;
}

bool MarkdownPreview::hasNearbyPending() const {
    if (!_lazy || _dirty || _laidOutWidth < 0)
        return false;
    layoutFrom(_laidOutWidth);
    return nearestPending() >= 0;
}

int MarkdownPreview::takeShiftAbove() {
    // Whole pixels are returned and the fraction kept: shifts of 10.4 and 10.4 return 10, then 11
    // (0.4 + 10.4 = 10.8).
    const int whole = int(std::lround(_shiftAbove));
    _shiftAbove -= whole;
    return whole;
}

int MarkdownPreview::builtBlockCount() const {
    ensureBuilt();
    int n = 0;
    for (const Block& b : _blocks)
        n += b.view ? 1 : 0;
    return n;
}

bool MarkdownPreview::isBlockBuilt(int index) const {
    ensureBuilt();
    return index >= 0 && index < int(_blocks.size()) && _blocks[size_t(index)].view;
}

qreal MarkdownPreview::blockTop(int index) const {
    ensureBuilt();
    // An index out of range gives 0; the result includes the top padding.
    return index >= 0 && index < int(_blocks.size()) ? _padding.top() + _blocks[size_t(index)].top : 0;
}

QRectF MarkdownPreview::pendingRect(int index) const {
    if (index < 0 || index >= int(_blocks.size()))
        return {};
    const Block& b = _blocks[size_t(index)];
    // The area a pending block takes by its estimated height, across the full inner width, in this
    // view's coordinates.
    return QRectF(_padding.left(), _padding.top() + b.top,
                  std::max<qreal>(1, width() - _padding.left() - _padding.right()), b.height);
}

QString MarkdownPreview::pendingText(int index) const {
    if (index < 0 || index >= int(_blocks.size()))
        return {};
    const Block& b = _blocks[size_t(index)];
    // What a selection over the built block copies: code and formulas are their source.
    if (const MdCodeBlock* code = b.source->as<MdCodeBlock>())
        return code->code;
    if (const MdLatexBlock* latex = b.source->as<MdLatexBlock>())
        return QStringLiteral("$$\n%1\n$$").arg(latex->latex);
    // The rest as its built view would give it, built aside and dropped.
    QWidget host;
    MarkdownBuilder builder(_theme, _config, nullptr, {}, &host, b.firstCode);
    const BlockViewPtr view = builder.buildBlock(b.source);
    if (!view)
        return {};
    std::vector<Selectable> items;
    view->collect(items);
    QStringList parts;
    for (const Selectable& item : items) {
        if (item.flow)
            parts << item.flow->plainText();
        else if (item.widget)
            parts << item.widget->copyText();
    }
    // The pieces are joined with one newline, in selection order.
    return parts.join(QLatin1Char('\n'));
}

qreal MarkdownPreview::layoutAt(qreal width) const {
    ensureBuilt();
    width = std::max<qreal>(1, width);
    // A new width invalidates all layout and placement; the result is the content height without
    // padding.
    if (width != _laidOutWidth) {
        _laidOut = 0;
        _placedBlocks = 0;
    }
    if (_lazy)
        const_cast<MarkdownPreview*>(this)->buildVisible(width);
    else
        layoutFrom(width);
    return _height;
}

void MarkdownPreview::layoutFrom(qreal width) const {
    // Nothing to do when every block is laid out at this width.
    if (width == _laidOutWidth && _laidOut == _blocks.size())
        return;
    if (width != _laidOutWidth) {
        _laidOut = 0;
        _placedBlocks = 0;
    }
    // From the end of the last block that kept its layout.
    qreal y = 0;
    if (_laidOut > 0) {
        const Block& last = _blocks[_laidOut - 1];
        y = last.top + last.height + last.spacing;
    }
    // Made only when a pending block needs a new estimate at this width.
    std::optional<BlockEstimator> estimator;
    for (size_t i = _laidOut; i < _blocks.size(); ++i) {
        Block& b = _blocks[i];
        b.top = y;
        if (b.view) {
            b.height = b.view->layout(width);
            b.spacing = b.view->spacingAfter;
        } else if (b.estimateWidth != width) {
            if (!estimator)
                estimator.emplace(_theme, _config);
            b.height = estimator->height(*b.source, width);
            b.spacing = estimator->spacingAfter(*b.source);
            b.estimateWidth = width;
        }
        y += b.height;
        // The spacing after the last block is not added, so the height ends at its bottom.
        if (i + 1 < _blocks.size())
            y += b.spacing;
    }
    // Rounded up, e.g. 812.3 gives 813.
    _height = _blocks.empty() ? 0 : std::ceil(y);
    _laidOutWidth = width;
    _laidOut = _blocks.size();
}

void MarkdownPreview::placeBlocks() {
    // Pending blocks have nothing to place; the counter passes them anyway, and buildBlock lowers
    // it again when one is built.
    for (size_t i = _placedBlocks; i < _blocks.size(); ++i)
        if (_blocks[i].view)
            _blocks[i].view->place(QPointF(_padding.left(), _padding.top() + _blocks[i].top));
    _placedBlocks = _blocks.size();
}

int MarkdownPreview::heightForWidth(int width) const {
    const qreal inner = width - _padding.left() - _padding.right();
    // Padding is taken off before layout and added back: width 600 with 16 on each side lays out
    // at 568.
    return int(std::ceil(layoutAt(inner) + _padding.top() + _padding.bottom()));
}

QSize MarkdownPreview::sizeHint() const {
    // Falls back to 600 until the widget has a real width.
    const int w = width() > 1 ? width() : 600;
    return {w, heightForWidth(w)};
}

QSize MarkdownPreview::minimumSizeHint() const {
    return {40, 16};
}

int MarkdownPreview::naturalWidth(int cap) const {
    ensureBuilt();
    const qreal inner = cap - _padding.left() - _padding.right();
    qreal w = 0;
    for (const Block& b : _blocks) {
        // A block not built yet belongs to a long reply: the full width.
        w = std::max(w, b.view ? b.view->naturalWidth(inner) : inner);
        if (w >= inner)
            break;
    }
    return int(std::ceil(std::min(inner, w) + _padding.left() + _padding.right()));
}

int MarkdownPreview::blockCount() const {
    ensureBuilt();
    return int(_blocks.size());
}

QList<MdBlockWidget*> MarkdownPreview::blockWidgets() const {
    ensureBuilt();
    QList<MdBlockWidget*> out;
    for (const Selectable& s : _selection->items())
        if (s.widget)
            out << s.widget;
    return out;
}

std::vector<TextFlow*> MarkdownPreview::flows() const {
    ensureBuilt();
    std::vector<TextFlow*> out;
    for (const Selectable& s : _selection->items())
        if (s.flow)
            out.push_back(s.flow);
    return out;
}

void MarkdownPreview::onImageChanged() {
    for (Block& b : _blocks)
        if (b.view)
            b.view->invalidate();
    relayoutAll();
    updateGeometry();
    update();
}

bool MarkdownPreview::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A block widget changed its height (a code block folded, unfolded or grew): lay out
        // again from the first block that changed.
        for (size_t i = 0; i < _laidOut; ++i)
            if (_blocks[i].view && _blocks[i].view->heightChanged()) {
                _laidOut = i;
                _placedBlocks = std::min(_placedBlocks, i);
                break;
            }
        updateGeometry();
        update();
    }
    return QWidget::event(e);
}

void MarkdownPreview::resizeEvent(QResizeEvent*) {
    settle();
}

void MarkdownPreview::paintEvent(QPaintEvent* event) {
    settle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect clip = event->rect();
    const QColor sel = selectionColor(this);
    // Gives each flow the part of it that is selected.
    const SelectionOf selection = [this](const TextFlow* flow) { return _selection->rangeOf(flow); };
    // Tops increase, so the loop stops at the first block below the clip; pending blocks are
    // skipped and their estimated area stays blank.
    for (const Block& b : _blocks) {
        const qreal top = _padding.top() + b.top;
        if (top > clip.bottom())
            break;
        if (top + b.height < clip.top() || !b.view)
            continue;
        b.view->paint(p, selection, sel);
    }
}

QString MarkdownPreview::linkAt(QPointF at) const {
    TextFlow* flow = _selection->flowAt(at);
    // The flow gets the point in its own coordinates.
    return flow ? flow->linkAt(at - flow->rect.topLeft()) : QString();
}

void MarkdownPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    settle();
    // Remembered so the release can tell a click on a link from a drag.
    _pressLink = linkAt(event->position());
    _selection->press(event->position());
    update();
}

void MarkdownPreview::mouseMoveEvent(QMouseEvent* event) {
    // Dragging extends the selection without settling; hovering settles first so links are found
    // in the current layout.
    if (event->buttons() & Qt::LeftButton) {
        _selection->extendTo(event->position());
        update();
        return;
    }
    settle();
    const QString link = linkAt(event->position());
    setCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    setToolTip(link);
}

void MarkdownPreview::mouseReleaseEvent(QMouseEvent* event) {
    // The link is followed only when no selection was made, the release is over the same link, it
    // is followable and a callback is set; a drag that starts on a link selects instead.
    if (event->button() == Qt::LeftButton && !_pressLink.isEmpty() && !_selection->hasSelection() &&
        linkAt(event->position()) == _pressLink && isFollowableLink(_pressLink) && _config.onLinkTap)
        _config.onLinkTap(_pressLink);
    _pressLink.clear();
}

void MarkdownPreview::mouseDoubleClickEvent(QMouseEvent* event) {
    settle();
    // Settled first so the point maps onto laid-out text.
    _selection->selectWordAt(event->position());
    update();
}

void MarkdownPreview::keyPressEvent(QKeyEvent* event) {
    // Copy and select-all are handled here; any other key goes to QWidget.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownPreview::contextMenuEvent(QContextMenuEvent* event) {
    // The copy action is offered with whether anything is selected.
    showCopyMenu(
        this, event->globalPos(), hasSelection(), [this] { copySelection(); }, [this] { selectAll(); });
}

QString MarkdownPreview::selectedText() const {
    ensureBuilt();
    return _selection->selectedText();
}

bool MarkdownPreview::hasSelection() const {
    return _selection->hasSelection();
}

void MarkdownPreview::selectBetween(QPointF from, QPointF to) {
    // Settled first so both points map onto laid-out text.
    settle();
    _selection->press(from);
    _selection->extendTo(to);
    update();
}

void MarkdownPreview::selectAll() {
    ensureBuilt();
    _selection->selectAll();
    update();
}

void MarkdownPreview::clearSelection() {
    _selection->clear();
    update();
}

void MarkdownPreview::copySelection() const {
    // With nothing selected the clipboard is left as it was.
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

} // namespace quenda::markdown
