/*
 * Turns a laid-out pie into a DiagramBox whose paint callback draws it. render measures and places
 * the title, the percentage labels and the legend rows once, into a shared Scene. The callback
 * captures that Scene, so painting only replays what was placed. Wedges are painted first, then
 * the title, the percentages and the legend, all clipped to the layout's size.
 */
#include "diagrams/pie/pie_renderer.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/pie/pie_parser.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <memory>

namespace quenda::diagrams {

namespace {

struct LegendEntry {
    QPointF at; // top-left of the entry
    QColor color;
    DiagramTextBlock text;
};

struct Scene {
    PieLayoutModel layout;
    MermaidDiagramTheme theme;
    std::optional<DiagramTextBlock> title;
    QList<std::pair<QPointF, DiagramTextBlock>> percents;
    QList<LegendEntry> legend;

    // Cycles through the palette by wedge index: with 6 colours, index 7 gets colour 1. An empty
    // palette gives every wedge the node stroke colour.
    QColor colour(int index) const {
        if (theme.palette.isEmpty())
            return theme.nodeStroke;
        return theme.palette[index % theme.palette.size()];
    }

    void paint(QPainter& painter) const {
        painter.save();
        painter.setClipRect(QRectF(0, 0, layout.width, layout.height));
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF circle(layout.centerX - layout.radius, layout.centerY - layout.radius, 2 * layout.radius,
                            2 * layout.radius);
        for (const PieArc& arc : layout.arcs) {
            // Zero or negative sweeps are skipped, because a wedge would collapse to a line.
            if (arc.sweepAngle <= 0)
                continue;
            QPainterPath wedge;
            wedge.moveTo(circle.center());
            // Qt counts angles anticlockwise in degrees; ours run clockwise in radians.
            wedge.arcTo(circle, -qRadiansToDegrees(arc.startAngle), -qRadiansToDegrees(arc.sweepAngle));
            wedge.closeSubpath();
            // Each wedge is painted twice: first filled without a pen, then outlined in the
            // background colour at width 2, which draws the separating lines over the fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour(arc.index));
            painter.drawPath(wedge);
            painter.setPen(QPen(theme.background, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(wedge);
        }
        if (title)
            title->paint(painter, QPointF(0, 8), layout.width);
        for (const auto& [topLeft, block] : percents)
            block.paint(painter, topLeft, 40);
        for (const LegendEntry& e : legend) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(e.color);
            const double h = e.text.size().height();
            // A 12×12 dot is centred vertically on the text block, and the text starts 16 to its
            // right.
            painter.drawEllipse(QRectF(e.at.x(), e.at.y() + (h - 12) / 2, 12, 12));
            e.text.paint(painter, e.at + QPointF(16, 0));
        }
        painter.restore();
    }
};

} // namespace

DiagramBox PieRenderer::render(const PieLayoutModel& layout, const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    // A title is built only when it is present and non-empty. It is capped at one line, and qMax
    // keeps the wrap width positive on very narrow layouts.
    if (layout.title && !layout.title->isEmpty())
        scene->title = DiagramTextBlock::wrapped(
            *layout.title, theme.nodeTextStyle.withSize(16).withWeight(600), qMax(1.0, layout.width - 16), 1);
    const DiagramTextStyle percentStyle =
        theme.labelTextStyle.withSize(11).withWeight(600).withColor(Qt::white);
    for (const PieArc& arc : layout.arcs) {
        // Wedges that sweep 0.15 rad or less get no percentage. Each label is a 40-wide box
        // centred on labelX, with its top 8 above labelY.
        if (arc.sweepAngle <= 0.15)
            continue;
        scene->percents.append({QPointF(arc.labelX - 20, arc.labelY - 8),
                                DiagramTextBlock::singleLine(piePercent(arc.fraction), percentStyle)});
    }
    // The legend: centred rows that wrap, 16 between entries and 6 between rows.
    QList<QList<LegendEntry>> rows{{}};
    QList<double> rowWidths{0};
    for (const PieArc& arc : layout.arcs) {
        LegendEntry e;
        e.color = scene->colour(arc.index);
        e.text = DiagramTextBlock::wrapped(pieLegendText(arc, layout.showData), theme.labelTextStyle,
                                           qMax(1.0, layout.width - 16), 1);
        const double w = 16 + e.text.size().width();
        // A new row starts only when the current row is non-empty, so an entry wider than the
        // layout still gets a row of its own. Example: width 300, a row already 200 wide, next
        // entry 90: 200+16+90=306 > 300, so it wraps.
        if (!rows.back().isEmpty() && rowWidths.back() + 16 + w > layout.width) {
            rows.append(QList<LegendEntry>());
            rowWidths.append(0);
        }
        rowWidths.back() += (rows.back().isEmpty() ? 0 : 16) + w;
        e.at = QPointF(w, 0); // width kept here until the row is placed
        rows.back().append(e);
    }
    // The legend starts 32 below the bottom of the circle.
    double y = layout.centerY + layout.radius + 32;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Each row is centred: width 300 and a row of 250 start at x=25.
        double x = (layout.width - rowWidths[r]) / 2;
        double h = 0;
        for (LegendEntry& e : rows[r]) {
            const double w = e.at.x();
            e.at = QPointF(x, y);
            x += w + 16;
            h = qMax(h, e.text.size().height());
            scene->legend.append(e);
        }
        // The next row starts 6 below the tallest entry of this one.
        y += h + 6;
    }
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The lambda holds the shared_ptr, so the Scene lives as long as the box's paint function.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
