/*
 * Lays out a container of boxes: children are owned and placed at fixed offsets, and an optional
 * PainterSpec draws strokes across the container's whole box. Callers add children and set the
 * painter first, then call finish() once so the ink rectangle covers everything. paint, describe
 * and collectTags each walk the children recursively, adding the child's offset to topLeft at
 * every level, so nested boxes end up in formula coordinates.
 */
#include "formula/render/box.h"

#include <QPainter>

namespace quenda::formula {

// The container takes ownership of the child. Children are painted in the order they were added,
// so a later child draws over an earlier one.
void ContainerBox::addChild(BoxPtr child, QPointF offset) {
    _children.push_back(Child{std::move(child), offset});
}

// A second call replaces the earlier painter. Any painter change after finish() is not reflected
// in the ink rectangle.
void ContainerBox::setPainter(PainterSpec painter) {
    _painter = std::make_unique<PainterSpec>(std::move(painter));
}

// The ink is the union of every child's non-null ink, shifted by that child's offset, plus the
// painter's ink. For example, child ink (0,0,5,5) at offset (10,2) adds (10,2,5,5). An invisible
// container ends with empty ink.
void ContainerBox::finish() {
    QRectF ink;
    if (_visible) {
        for (const Child& child : _children) {
            const QRectF childInk = child.box->inkRect();
            if (!childInk.isNull())
                ink = ink.united(childInk.translated(child.offset));
        }
        if (_painter) {
            // A painter without its own ink covers the box itself, with negative sizes clamped to
            // zero. A zero-size box then yields a null rect, which the check below ignores.
            const QRectF painterInk = _painter->ink.isNull()
                                          ? QRectF(0, 0, qMax<qreal>(_width, 0), qMax<qreal>(_height, 0))
                                          : _painter->ink;
            if (!painterInk.isNull())
                ink = ink.united(painterInk);
        }
    }
    _ink = ink;
}

void ContainerBox::paint(QPainter& painter, QPointF topLeft) const {
    if (!_visible)
        return;
    const QRectF box(topLeft, QSizeF(_width, _height));
    // An inFront painter draws over the children; any other painter draws first, behind them.
    if (_painter && !_painter->inFront)
        _painter->paint(painter, box);
    for (const Child& child : _children)
        child.box->paint(painter, topLeft + child.offset);
    if (_painter && _painter->inFront)
        _painter->paint(painter, box);
}

void ContainerBox::describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const {
    // Unlike paint and collectTags, describe still walks an invisible subtree, but it marks every
    // item it emits there as not visible.
    visible = visible && _visible;
    if (_painter) {
        BoxItem item;
        item.kind = BoxItem::Kind::painter;
        item.painter = _painter->name;
        item.rect = QRectF(topLeft, QSizeF(_width, _height));
        item.visible = visible;
        item.color = _painter->color;
        item.text = _painter->text;
        item.face = _painter->face;
        item.fontSize = _painter->fontSize;
        out.push_back(item);
    }
    for (const Child& child : _children)
        child.box->describe(out, topLeft + child.offset, visible);
}

void ContainerBox::collectTags(std::vector<TagMark>& out, QPointF topLeft) const {
    // Tags inside an invisible container are not reported.
    if (!_visible)
        return;
    for (const Child& child : _children)
        child.box->collectTags(out, topLeft + child.offset);
}

} // namespace quenda::formula
