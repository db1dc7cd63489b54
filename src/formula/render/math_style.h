#pragma once

#include "formula/render/katex_fonts.h"

#include <QColor>

#include <optional>

namespace quenda::formula {

// The style passed down the formula tree while it is laid out.
struct MathStyle {
    qreal size = 14;          // pixel size; "em" values are multiples of it
    QColor color = Qt::black; // the ink colour
    bool bold = false;        // weight 700
    bool italic = false;      // the slant of the surrounding text
    // The family imposed by the nearest enclosing font node (\mathbb, \mathcal, ...), if any.
    std::optional<MathFamily> imposedFamily;

    qreal em(qreal value) const { return value * size; }
    MathStyle scaled(qreal factor) const {
        MathStyle style = *this;
        style.size *= factor;
        return style;
    }
};

} // namespace quenda::formula
