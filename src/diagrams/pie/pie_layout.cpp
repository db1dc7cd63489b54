/*
 * Lays out a pie chart. Each section becomes an arc sized by its share of the total, in section
 * order from the top of the circle and turning clockwise on screen. legendRows simulates wrapping
 * the legend with measured text widths to find how many rows to reserve. The radius then comes
 * from the width and height left after the title, legend and padding, and the total height is
 * built from the same parts.
 */
#include "diagrams/pie/pie_layout.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/pie/pie_parser.h"

#include <QtMath>
#include <cmath>

namespace quenda::diagrams {

// Each entry is a 12 px swatch, a 4 px gap and its text, with 16 px between entries. Example at
// width 300 with 120 px entries: 120, then 256, then 392 > 300, so a second row. An entry wider
// than the width still gets a row of its own.
int PieLayout::legendRows(const PieLayoutModel& layout, const MermaidDiagramTheme& theme) {
    int rows = layout.arcs.isEmpty() ? 0 : 1;
    double x = 0;
    for (const PieArc& arc : layout.arcs) {
        const double w =
            12 + 4 + measureTextLine(pieLegendText(arc, layout.showData), theme.labelTextStyle).width();
        if (x > 0 && x + 16 + w > layout.width) {
            ++rows;
            x = w;
        } else {
            x += (x > 0 ? 16 : 0) + w;
        }
    }
    return rows;
}

PieLayoutModel PieLayout::layout(const PieModel& model, const DiagramConstraints& constraints,
                                 const MermaidDiagramTheme& theme) const {
    PieLayoutModel out;
    out.title = model.title;
    out.showData = model.showData;
    const bool hasTitle = model.title && !model.title->isEmpty();
    const double titleHeight = hasTitle ? 56 : 24;
    // Without a finite positive width bound, the width falls back to 300.
    const double W =
        constraints.hasBoundedWidth() && std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0
            ? constraints.maxWidth
            : 300;
    out.width = W;
    const double total = model.total();
    double angle = -M_PI / 2;
    for (qsizetype i = 0; i < model.sections.size(); ++i) {
        const PieSection& s = model.sections[i];
        PieArc arc;
        arc.label = s.label;
        arc.value = s.value;
        // When the total is zero or less, every arc gets a zero fraction and zero sweep.
        arc.fraction = total > 0 ? s.value / total : 0;
        arc.startAngle = angle;
        arc.sweepAngle = arc.fraction * 2 * M_PI;
        arc.index = int(i);
        angle += arc.sweepAngle;
        out.arcs.append(arc);
    }
    // Legend rows: the real entry widths decide how many fit on a row.
    const int R = legendRows(out, theme);
    const double Hgt = constraints.hasBoundedHeight() && std::isfinite(constraints.maxHeight)
                           ? constraints.maxHeight
                           : W + titleHeight + 24 * R + 48;
    // Example: W = 300 with no title (24), one legend row and unbounded height gives Hgt = 396.
    // That makes min(252, 292, 220) = 220, so the radius is 110. The radius stays between 40 and
    // 110, so the height can exceed a small bound.
    out.radius = qMax(40.0, qMin(qMin(W - 48, Hgt - titleHeight - 24 * R - 32 - 24), 220.0) / 2);
    out.centerX = W / 2;
    out.centerY = titleHeight + out.radius;
    for (PieArc& arc : out.arcs) {
        const double mid = arc.startAngle + arc.sweepAngle / 2;
        // Labels sit at 65% of the radius on each arc's middle angle. In y-down coordinates,
        // adding the sine moves them clockwise.
        arc.labelX = out.centerX + 0.65 * out.radius * std::cos(mid);
        arc.labelY = out.centerY + 0.65 * out.radius * std::sin(mid);
    }
    // Continuing the example: 24 + 220 + 32 + 24 + 24 gives a height of 324.
    out.height = titleHeight + 2 * out.radius + 32 + 24 * R + 24;
    return out;
}

} // namespace quenda::diagrams
