#pragma once

#include "formula/render/box.h"

namespace quenda::formula {

enum class VAlign { top, center, bottom };
enum class HAlign { start, center };

// Children side by side without gaps; as tall as the tallest child, each child placed at the top,
// centre or bottom. Negative widths pull what follows to the left.
BoxPtr makeRow(std::vector<BoxPtr> children, VAlign align = VAlign::center);
// Children stacked top to bottom; as wide as the widest child.
BoxPtr makeColumn(std::vector<BoxPtr> children, HAlign align = HAlign::center);
BoxPtr makePadding(BoxPtr child, qreal left, qreal top, qreal right, qreal bottom);
// Draws the child moved by (dx, dy) without changing its box (dy negative = up).
BoxPtr makeShift(BoxPtr child, qreal dx, qreal dy);
// Takes the child's space and draws nothing.
BoxPtr makeInvisible(BoxPtr child);
BoxPtr makeSpace(qreal width, qreal height = 0);
// A box sized by its child with strokes behind (or in front of) it.
BoxPtr makePainted(BoxPtr child, PainterSpec painter);
// A box of a given size with strokes only.
BoxPtr makePaintedBox(qreal width, qreal height, PainterSpec painter);

// Convenience for building child lists from move-only boxes.
template <class... Boxes> std::vector<BoxPtr> boxes(Boxes&&... items) {
    std::vector<BoxPtr> list;
    list.reserve(sizeof...(items));
    (list.push_back(std::forward<Boxes>(items)), ...);
    return list;
}

} // namespace quenda::formula
