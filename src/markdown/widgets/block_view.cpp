/*
 * Lays out, positions and paints the blocks of a Markdown view. Each block's layout(width)
 * computes and stores its height. place(origin) then positions it, moving a flow's rect or a child
 * widget to match, and paint draws whatever the view draws itself. Text blocks hand this work to
 * their TextFlow, and widget blocks only size and move their widget. Quote and list blocks stack
 * their children vertically and record per-child offsets in layout that place reads later, so
 * layout must run before place. collect, naturalWidth, heightChanged and invalidate recurse
 * through quote and list children, so the view sees nested content as one document-ordered
 * sequence.
 */
#include "markdown/widgets/block_view.h"

#include "markdown/widgets/md_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

namespace quenda::markdown {

// ---------------------------------------------------------------- text

qreal FlowBlock::layout(qreal width) {
    // The width is kept so place can size the flow's rect; the height is whatever the flow's own
    // layout returns at this width.
    _width = width;
    _height = _flow->layout(width);
    return _height;
}

void FlowBlock::place(QPointF origin) {
    _origin = origin;
    // The flow's rect is set in view coordinates from the last layout's width and height, so place
    // before any layout would give it a stale or zero size.
    _flow->rect = QRectF(origin, QSizeF(_width, _height));
}

void FlowBlock::paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const {
    // The callback maps this flow to its selected character range, which the flow paints in
    // selColor.
    const auto [from, to] = selection(_flow.get());
    _flow->paint(painter, _origin, from, to, selColor);
}

void FlowBlock::invalidate() {
    // Only the flow drops its state; _width and _height keep their last values until the next
    // layout.
    _flow->invalidate();
}

// ---------------------------------------------------------------- divider

qreal DividerBlock::layout(qreal width) {
    _width = width;
    // The fixed height of 33 leaves 16 pixels above the 1-pixel rule and 16 below it.
    _height = 33;
    return _height;
}

void DividerBlock::paint(QPainter& painter, const SelectionOf&, const QColor&) const {
    // The rule is 1 pixel high across the whole laid-out width, at offset 16 from the block's top.
    painter.fillRect(QRectF(_origin.x(), _origin.y() + 16, _width, 1), _color);
}

// ---------------------------------------------------------------- widgets

WidgetBlock::~WidgetBlock() {
    // deleteLater defers destruction to the event loop, so a widget still inside one of its own
    // handlers is not deleted under itself; the QPointer is null if the widget is already gone.
    if (_widget)
        _widget->deleteLater();
    // Hidden at once so it disappears before the deferred deletion runs.
    if (_widget)
        _widget->hide();
}

qreal WidgetBlock::layout(qreal width) {
    // A widget that no longer exists takes no space.
    if (!_widget)
        return 0;
    // Asked every time: a widget's height changes on its own (a code block unfolded).
    _width = width;
    // heightForWidth returns -1 for widgets without height-for-width, and then the size hint's
    // height is used; for example, a hint of 600x120 gives 120 at any width.
    _height = _widget->heightForWidth(int(width));
    if (_height < 0)
        _height = _widget->sizeHint().height();
    return _height;
}

bool WidgetBlock::heightChanged() const {
    // _width is -1 before the first layout and after invalidate, when there is no laid-out height
    // to compare against.
    if (!_widget || _width < 0)
        return false;
    // This is the same query as layout, at the last laid-out width; a code block unfolding from
    // 200 to 500 pixels makes the result differ and the method return true.
    int h = _widget->heightForWidth(int(_width));
    if (h < 0)
        h = _widget->sizeHint().height();
    return h != int(_height);
}

void WidgetBlock::place(QPointF origin) {
    _origin = origin;
    if (!_widget)
        return;
    // Rounded to integer pixels because widget geometry is integral.
    const QRect r(origin.toPoint(), QSize(int(_width), int(_height)));
    // Compared first so an unchanged placement sends the widget no move or resize events.
    if (_widget->geometry() != r)
        _widget->setGeometry(r);
    // Shown only once it has a geometry, so it never appears at a stale position.
    if (_widget->isHidden())
        _widget->show();
}

// ---------------------------------------------------------------- quote

QuoteBlock::QuoteBlock(std::vector<BlockViewPtr> children, const MarkdownTheme& theme)
    : _children(std::move(children)), _background(theme.blockquoteBackground),
      _bar(theme.blockquoteBorderColor), _padding(theme.blockquotePadding), _radius(theme.blockquoteRadius) {
    // Code-block counts of nested blocks are summed, so the quote reports how many indexes its
    // whole subtree uses.
    for (const auto& c : _children)
        codeBlocks += c->codeBlocks;
}

qreal QuoteBlock::layout(qreal width) {
    _width = width;
    // The 4 is the left bar's width, and the clamp to at least 1 keeps a very narrow quote valid
    // for its children; for example, width 300 with 12 pixels of padding per side gives 300 - 4 -
    // 24 = 272.
    const qreal inner = std::max<qreal>(1, width - 4 - _padding.left() - _padding.right());
    qreal y = _padding.top();
    _offsets.clear();
    for (size_t i = 0; i < _children.size(); ++i) {
        // Offsets are relative to the quote's top and read by place; spacingAfter is added after
        // every child, the last included, before the bottom padding.
        _offsets.push_back(y);
        y += _children[i]->layout(inner);
        y += _children[i]->spacingAfter;
    }
    // Rounded up so the block after it starts on a whole pixel.
    _height = std::ceil(y + _padding.bottom());
    return _height;
}

void QuoteBlock::place(QPointF origin) {
    _origin = origin;
    for (size_t i = 0; i < _children.size(); ++i)
        _children[i]->place(origin + QPointF(4 + _padding.left(), _offsets[i]));
}

void QuoteBlock::paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const {
    // save and restore confine the antialiasing and clip path to the background, so children paint
    // afterwards without clipping.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r(_origin, QSizeF(_width, _height));
    QPainterPath path;
    path.addRoundedRect(r, _radius, _radius);
    painter.fillPath(path, _background);
    // Clipping to the rounded shape lets the plain rectangle of the bar follow the rounded left
    // corners.
    painter.setClipPath(path);
    painter.fillRect(QRectF(r.left(), r.top(), 4, r.height()), _bar);
    painter.restore();
    for (const auto& c : _children)
        c->paint(painter, selection, selColor);
}

void QuoteBlock::collect(std::vector<Selectable>& out) {
    for (const auto& c : _children)
        c->collect(out);
}

qreal QuoteBlock::naturalWidth(qreal cap) {
    // The bar and horizontal padding are taken from the cap before the children are asked, then
    // added back, and the result never exceeds cap.
    const qreal extra = 4 + _padding.left() + _padding.right();
    qreal w = 0;
    for (const auto& c : _children)
        w = std::max(w, c->naturalWidth(cap - extra));
    return std::min(cap, w + extra);
}

bool QuoteBlock::heightChanged() const {
    for (const auto& c : _children)
        if (c->heightChanged())
            return true;
    return false;
}

void QuoteBlock::invalidate() {
    // Forces a fresh layout next time, and the children drop their own laid-out state too.
    _width = -1;
    for (const auto& c : _children)
        c->invalidate();
}

// ---------------------------------------------------------------- list

std::optional<qreal> ListBlock::firstBaseline(const Item& item) {
    // The baseline of the item's first line of text, from the item's top.
    if (item.children.empty() || item.offsets.empty())
        return std::nullopt;
    // Only a leading text flow yields a baseline; a widget or nested block as first child gives
    // nullopt, and paint falls back to a centred estimate.
    const auto* flowBlock = dynamic_cast<const FlowBlock*>(item.children.front().get());
    if (!flowBlock || !flowBlock->flow())
        return std::nullopt;
    const QTextBlock first = flowBlock->flow()->document()->firstBlock();
    const QTextLayout* layout = first.layout();
    if (!layout || layout->lineCount() == 0)
        return std::nullopt;
    const QTextLine line = layout->lineAt(0);
    // Sums the child's offset in the item, the first text block's position in its document, and
    // the first line's top plus ascent, giving a baseline measured from the item's top.
    return item.offsets.front() + layout->position().y() + line.y() + line.ascent();
}

ListBlock::ListBlock(std::vector<Item> items, const MarkdownTheme& theme)
    : _items(std::move(items)), _bulletColor(theme.unorderedListMarkerColor),
      _numberColor(theme.orderedListMarkerColor), _checkColor(theme.checkboxActiveColor) {
    // Numbers use the body text font so their baselines match the item text; the fallback line
    // height is 1.6 times the font size, or 16 if unset, which gives 25.6.
    _numberFont = theme.textStyle.font();
    _numberLineHeight = theme.textStyle.sizeOr(16) * 1.6;
    const QFontMetricsF fm(_numberFont);
    for (Item& item : _items) {
        // Marker column widths: a number is as wide as its text measures, rounded up, a checkbox
        // takes 20 and a bullet 16.
        if (item.marker == Item::Marker::number)
            item.markerWidth = std::ceil(fm.horizontalAdvance(item.number));
        else if (item.marker == Item::Marker::checkbox)
            item.markerWidth = 20;
        else
            item.markerWidth = 16;
        for (const auto& c : item.children)
            codeBlocks += c->codeBlocks;
    }
}

qreal ListBlock::layout(qreal width) {
    _width = width;
    qreal y = 0;
    for (Item& item : _items) {
        item.top = y;
        // This leaves a 24-pixel indent, the marker column and an 8-pixel gap; a bullet item at
        // width 400 gets 400 - 24 - 16 - 8 = 352 for its content.
        const qreal content = std::max<qreal>(1, width - 24 - item.markerWidth - 8);
        qreal h = 0;
        item.offsets.clear();
        for (size_t i = 0; i < item.children.size(); ++i) {
            // nestedList is indexed by child position, so it needs an entry for every child.
            if (item.nestedList[i])
                h += 2;
            item.offsets.push_back(h);
            h += item.children[i]->layout(content);
            // Unlike QuoteBlock, spacing is added only between children, never after the last one.
            if (i + 1 < item.children.size())
                h += item.children[i]->spacingAfter;
        }
        // The marker box may be taller than a short first line.
        h = std::max(h, item.marker == Item::Marker::checkbox ? 22.0 : 0.0);
        item.height = h;
        // Items are 4 pixels apart, with 4 also added after the last item.
        y += h + 4;
    }
    _height = std::ceil(y);
    return _height;
}

void ListBlock::place(QPointF origin) {
    _origin = origin;
    for (Item& item : _items) {
        // Must match the x offset implied by layout's content width, or children would be laid out
        // and placed at different widths.
        const qreal x = 24 + item.markerWidth + 8;
        for (size_t i = 0; i < item.children.size(); ++i)
            item.children[i]->place(origin + QPointF(x, item.top + item.offsets[i]));
    }
}

void ListBlock::paint(QPainter& painter, const SelectionOf& selection, const QColor& selColor) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Item& item : _items) {
        // Markers start at the 24-pixel indent, 2 pixels below the item's top.
        const QPointF at = _origin + QPointF(24, item.top + 2);
        switch (item.marker) {
        case Item::Marker::checkbox: {
            // The unchecked outline is inset 1 pixel into the 20x20 cell, so its 2-pixel pen stays
            // inside the cell.
            const QRectF box(at.x() + 1, at.y() + 1, 18, 18);
            if (item.checked) {
                QPainterPath path;
                path.addRoundedRect(QRectF(at, QSizeF(20, 20)), 4, 4);
                painter.fillPath(path, _checkColor);
                icons::draw(painter, QRectF(at, QSizeF(20, 20)), icons::check, Qt::white, 16);
            } else {
                painter.setPen(QPen(QColor(0x9E9E9E), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(box, 3, 3);
            }
            break;
        }
        case Item::Marker::bullet: {
            // A disc on the middle of the first line's small letters, where a browser puts it
            // (a centred "•" glyph sits above the text).
            const QFontMetricsF text(_numberFont);
            // With no text baseline, a single line of _numberLineHeight with the text centred in
            // it is assumed.
            const qreal baseline =
                firstBaseline(item).value_or((_numberLineHeight - text.height()) / 2 + text.ascent());
            // The disc's diameter is three quarters of the x-height, at least 5 pixels, and it is
            // centred 8 pixels into the marker column, half an x-height above the baseline.
            const qreal d = std::max<qreal>(5, std::round(text.xHeight() * 0.75));
            const QPointF centre(at.x() + 8, _origin.y() + item.top + baseline - text.xHeight() / 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(_bulletColor);
            painter.drawEllipse(centre, d / 2, d / 2);
            break;
        }
        case Item::Marker::number: {
            painter.setFont(_numberFont);
            painter.setPen(_numberColor);
            // On the first line's baseline.
            const QFontMetricsF text(_numberFont);
            const qreal baseline =
                firstBaseline(item).value_or((_numberLineHeight - text.height()) / 2 + text.ascent());
            // The number is drawn on the same baseline as the item's first text line.
            painter.drawText(QPointF(at.x(), _origin.y() + item.top + baseline), item.number);
            break;
        }
        }
    }
    // Markers are painted before children, with the painter restored first so children get its
    // untouched state.
    painter.restore();
    for (const Item& item : _items)
        for (const auto& c : item.children)
            c->paint(painter, selection, selColor);
}

void ListBlock::collect(std::vector<Selectable>& out) {
    for (const Item& item : _items)
        for (const auto& c : item.children)
            c->collect(out);
}

qreal ListBlock::naturalWidth(qreal cap) {
    qreal w = 0;
    for (const Item& item : _items) {
        const qreal extra = 24 + item.markerWidth + 8;
        for (const auto& c : item.children)
            w = std::max(w, c->naturalWidth(cap - extra) + extra);
    }
    return std::min(cap, w);
}

bool ListBlock::heightChanged() const {
    for (const Item& item : _items)
        for (const auto& c : item.children)
            if (c->heightChanged())
                return true;
    return false;
}

void ListBlock::invalidate() {
    _width = -1;
    for (const Item& item : _items)
        for (const auto& c : item.children)
            c->invalidate();
}

} // namespace quenda::markdown
