#pragma once

#include <QSizeF>
#include <functional>

class QPainter;

namespace quenda::diagrams {

// A rendered diagram: a box of a fixed size in logical pixels and the function that paints it with
// its top-left corner at the painter's origin. The paint function owns everything it draws from.
struct DiagramBox {
    QSizeF size;
    std::function<void(QPainter&)> paint;

    void paintOn(QPainter& painter) const {
        if (paint) paint(painter);
    }
};

} // namespace quenda::diagrams
