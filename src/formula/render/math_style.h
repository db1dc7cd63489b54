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
    // The slant imposed by \mathrm (upright) or \mathit (italic), if any.
    std::optional<bool> imposedItalic;
    // TeX's style: 0 display, 1 text, 2 script, 3 scriptscript. Decides the script shifts and
    // which spaces between atoms are set (none of the medium and thick ones in scripts).
    int level = 1;

    bool isScript() const { return level >= 2; }

    qreal em(qreal value) const { return value * size; }
    MathStyle scaled(qreal factor) const {
        MathStyle style = *this;
        style.size *= factor;
        return style;
    }
    // The style of a script: smaller, one level further down. Scriptscript is the smallest: its
    // own scripts keep its size (x^{2^{3^4}}), as in TeX.
    MathStyle script(qreal factor = 0.7) const {
        MathStyle style = scaled(level >= 3 ? 1.0 : factor);
        style.level = qMin(3, qMax(2, level + 1));
        return style;
    }
};

} // namespace quenda::formula
