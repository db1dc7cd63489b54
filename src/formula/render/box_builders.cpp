/*
 * Builds container boxes from already laid-out child boxes: rows, columns, padding, shifts,
 * invisible and painted wrappers, and plain spaces. Each builder takes ownership of its children,
 * sizes the container from their widths and heights, positions each child with addChild, carries
 * over a text baseline where one applies, and calls finish once every child is added. A centred
 * makeRow first tries baselineRow, which lines up text baselines and centres the other children on
 * the math axis. When no child has a baseline, it falls back to plain top, centre or bottom
 * placement.
 */
#include "formula/render/box_builders.h"

namespace quenda::formula {

namespace {

// A centred row whose children carry text baselines lines those up (as TeX does); children
// without one (fractions, matrices, large operators, drawn boxes) are centred on the math axis,
// which is the centre of every text run. Returns null when no child has a baseline.
BoxPtr baselineRow(std::vector<BoxPtr>& children) {
    // The first child with a baseline defines the math axis. above becomes the largest baseline,
    // so every baseline child is later aligned at that depth below the provisional top.
    const Box* reference = nullptr;
    qreal above = 0;
    for (const BoxPtr& child : children) {
        if (child->textBaseline()) {
            if (!reference)
                reference = child.get();
            above = qMax(above, *child->textBaseline());
        }
    }
    if (!reference)
        return nullptr;
    // The axis lies this far above the baseline.
    const qreal axis = *reference->textBaseline() - reference->height() / 2;
    std::vector<qreal> tops;
    tops.reserve(children.size());
    qreal minTop = 0;
    qreal maxBottom = 0;
    for (const BoxPtr& child : children) {
        // Baseline children are placed so their baselines meet at y = above, and the others so
        // their centre lands on the axis at above - axis. Example: A has baseline 8 and height 10,
        // and B has no baseline and height 20. Then axis = 8 - 5 = 3, A's top is 0 and B's top is
        // 8 - 3 - 10 = -5. That gives minTop = -5 and maxBottom = 15, so the row is 20 high with
        // baseline 13 and both centres sit at 10.
        const qreal top =
            child->textBaseline() ? above - *child->textBaseline() : above - axis - child->height() / 2;
        tops.push_back(top);
        minTop = qMin(minTop, top);
        maxBottom = qMax(maxBottom, top + child->height());
    }
    qreal x = 0;
    qreal minLeft = 0;
    qreal maxRight = 0;
    std::vector<qreal> xs;
    xs.reserve(children.size());
    for (const BoxPtr& child : children) {
        xs.push_back(x);
        // Tracking both ends of each child lets a negative width move the pen back. Widths 10, -4
        // and 6 give x positions 0, 10 and 6 and a row 16 wide. If the pen ever goes below 0,
        // minLeft shifts everything right.
        minLeft = qMin(minLeft, qMin(x, x + child->width()));
        maxRight = qMax(maxRight, qMax(x, x + child->width()));
        x += child->width();
    }
    // Offsets are shifted by minLeft and minTop so that every child starts inside the container's
    // origin.
    auto row = std::make_unique<ContainerBox>(maxRight - minLeft, maxBottom - minTop);
    row->setTextBaseline(above - minTop);
    for (size_t i = 0; i < children.size(); ++i)
        row->addChild(std::move(children[i]), QPointF(xs[i] - minLeft, tops[i] - minTop));
    row->finish();
    return row;
}

} // namespace

BoxPtr makeRow(std::vector<BoxPtr> children, VAlign align) {
    // A single child is returned as it is, so alignment and baseline handling are skipped.
    if (children.size() == 1)
        return std::move(children.front());
    if (align == VAlign::center) {
        // Only centred rows try baseline alignment. A null result means no child has a baseline,
        // and the plain placement below applies.
        if (BoxPtr row = baselineRow(children))
            return row;
    }
    qreal height = 0;
    qreal x = 0;
    qreal minLeft = 0;
    qreal maxRight = 0;
    std::vector<qreal> xs;
    xs.reserve(children.size());
    for (const BoxPtr& child : children) {
        height = qMax(height, child->height());
        xs.push_back(x);
        minLeft = qMin(minLeft, qMin(x, x + child->width()));
        maxRight = qMax(maxRight, qMax(x, x + child->width()));
        x += child->width();
    }
    auto row = std::make_unique<ContainerBox>(maxRight - minLeft, height);
    for (size_t i = 0; i < children.size(); ++i) {
        const qreal h = children[i]->height();
        qreal y = 0;
        if (align == VAlign::center)
            y = (height - h) / 2;
        else if (align == VAlign::bottom)
            y = height - h;
        // The row's baseline comes from the first child that has one, at its placed offset. Later
        // children's baselines are ignored.
        if (!row->textBaseline() && children[i]->textBaseline())
            row->setTextBaseline(y + *children[i]->textBaseline());
        row->addChild(std::move(children[i]), QPointF(xs[i] - minLeft, y));
    }
    row->finish();
    return row;
}

BoxPtr makeColumn(std::vector<BoxPtr> children, HAlign align) {
    if (children.size() == 1)
        return std::move(children.front());
    qreal width = 0;
    qreal height = 0;
    for (const BoxPtr& child : children) {
        width = qMax(width, child->width());
        // Negative heights count as zero here and when advancing y. A child with negative height
        // therefore neither shrinks the column nor pulls later children up.
        height += qMax<qreal>(child->height(), 0);
    }
    auto column = std::make_unique<ContainerBox>(width, height);
    qreal y = 0;
    for (BoxPtr& child : children) {
        // HAlign::start places every child at x = 0.
        const qreal x = align == HAlign::center ? (width - child->width()) / 2 : 0;
        const qreal h = qMax<qreal>(child->height(), 0);
        column->addChild(std::move(child), QPointF(x, y));
        y += h;
    }
    column->finish();
    return column;
}

BoxPtr makePadding(BoxPtr child, qreal left, qreal top, qreal right, qreal bottom) {
    // Padding may be negative to trim the child, and the resulting size is clamped at zero. The
    // baseline moves down by top.
    auto box = std::make_unique<ContainerBox>(qMax<qreal>(child->width() + left + right, 0),
                                              qMax<qreal>(child->height() + top + bottom, 0));
    if (child->textBaseline())
        box->setTextBaseline(*child->textBaseline() + top);
    box->addChild(std::move(child), QPointF(left, top));
    box->finish();
    return box;
}

BoxPtr makeShift(BoxPtr child, qreal dx, qreal dy) {
    // The container keeps the child's size and baseline and only the child's offset changes, so
    // neighbours lay out as if nothing moved.
    auto box = std::make_unique<ContainerBox>(child->width(), child->height());
    box->setTextBaseline(child->textBaseline());
    box->addChild(std::move(child), QPointF(dx, dy));
    box->finish();
    return box;
}

BoxPtr makeInvisible(BoxPtr child) {
    auto box = std::make_unique<ContainerBox>(child->width(), child->height());
    box->setTextBaseline(child->textBaseline());
    box->addChild(std::move(child), QPointF());
    // The container keeps the child's size and baseline, so it still takes part in layout while
    // setVisible(false) suppresses drawing.
    box->setVisible(false);
    box->finish();
    return box;
}

BoxPtr makeSpace(qreal width, qreal height) {
    return std::make_unique<SpaceBox>(width, height);
}

BoxPtr makePainted(BoxPtr child, PainterSpec painter) {
    auto box = std::make_unique<ContainerBox>(child->width(), child->height());
    box->setTextBaseline(child->textBaseline());
    box->addChild(std::move(child), QPointF());
    box->setPainter(std::move(painter));
    box->finish();
    return box;
}

BoxPtr makePaintedBox(qreal width, qreal height, PainterSpec painter) {
    // There is no child and no baseline here: the box is just its size and its painter.
    auto box = std::make_unique<ContainerBox>(width, height);
    box->setPainter(std::move(painter));
    box->finish();
    return box;
}

} // namespace quenda::formula
