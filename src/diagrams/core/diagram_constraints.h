#pragma once

#include <QtGlobal>
#include <limits>

namespace quenda::diagrams {

// The largest width and height offered to a diagram; either may be unbounded (infinite).
struct DiagramConstraints {
    qreal maxWidth = std::numeric_limits<qreal>::infinity();
    qreal maxHeight = std::numeric_limits<qreal>::infinity();

    bool hasBoundedWidth() const { return maxWidth < std::numeric_limits<qreal>::infinity(); }
    bool hasBoundedHeight() const { return maxHeight < std::numeric_limits<qreal>::infinity(); }

    static DiagramConstraints unbounded() { return {}; }
    bool operator==(const DiagramConstraints&) const = default;
};

} // namespace quenda::diagrams
