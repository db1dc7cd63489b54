/*
 * Turns a Gantt layout into a DiagramBox. render measures and places every text block up front and
 * stores them with the layout and theme in a shared Scene. The box's paint callback captures that
 * Scene and draws it later in a fixed order, so later items cover earlier ones. Label placement
 * keeps a list of occupied rectangles, starting with the tick labels. Each task name is then tried
 * inside its bar, to the right and to the left, with forced fallbacks when every place is taken.
 */
#include "diagrams/gantt/gantt_renderer.h"

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/gantt/gantt_layout.h"

#include <QLineF>
#include <QPainter>
#include <memory>

namespace quenda::diagrams {

namespace {

// Returns a copy of the colour with its alpha replaced, so the theme colour passed in is left
// unchanged.
QColor alpha(QColor color, double opacity) {
    color.setAlphaF(float(opacity));
    return color;
}

struct PlacedText {
    DiagramTextBlock block;
    QPointF topLeft;
    // A negative width means no width is passed when painting. Only the title sets one.
    double width = -1;
};

struct Scene {
    GanttLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<PlacedText> tickLabels;
    // Indexed in parallel with layout.tasks, because render appends exactly one entry per task.
    QList<PlacedText> taskLabels; // one per task, drawn right after it
    std::optional<PlacedText> title;
    QList<PlacedText> sectionNames;

    void paint(QPainter& painter) const {
        painter.save();
        // Clipping to the box keeps anything placed outside it, such as a forced label, from
        // spilling past the chart.
        painter.setClipRect(QRectF(0, 0, layout.width, layout.height));
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (qsizetype i = 0; i < layout.sections.size(); ++i) {
            const GanttLayoutSection& s = layout.sections[i];
            QColor fill = theme.nodeFill;
            // Bands alternate between alpha 46 and 26, so neighbouring sections stay
            // distinguishable.
            fill.setAlpha(i % 2 == 0 ? 46 : 26);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRect(QRectF(QPointF(16, s.top), QPointF(layout.chartRight - 12, s.bottom)));
        }
        // Excluded days (`excludes weekends`) are shaded across the rows.
        painter.setPen(Qt::NoPen);
        painter.setBrush(alpha(theme.lineColor, 0.1));
        for (const GanttExcludedRange& r : layout.excludedRanges)
            painter.drawRect(QRectF(QPointF(r.startX, layout.axisY), QPointF(r.endX, layout.chartBottom)));
        painter.setPen(QPen(theme.lineColor, 1.2));
        painter.drawLine(QPointF(layout.chartLeft, layout.axisY), QPointF(layout.chartRight, layout.axisY));
        painter.setPen(QPen(alpha(theme.lineColor, 0.35), 1));
        for (const GanttLayoutTick& t : layout.ticks)
            painter.drawLine(QPointF(t.x, layout.axisY), QPointF(t.x, layout.chartBottom));
        for (const PlacedText& t : tickLabels)
            t.block.paint(painter, t.topLeft);
        const QColor arrow = alpha(theme.lineColor, 0.78);
        for (const GanttDependencyEdge& e : layout.dependencyEdges) {
            // Edges whose coordinate lists differ in length or hold fewer than two points cannot
            // form a line and are skipped.
            if (e.xs.size() != e.ys.size() || e.xs.size() < 2)
                continue;
            QPolygonF line;
            for (qsizetype i = 0; i < e.xs.size(); ++i)
                line << QPointF(e.xs[i], e.ys[i]);
            painter.setPen(QPen(arrow, 1.1));
            painter.setBrush(Qt::NoBrush);
            paint::drawPolyline(painter, QList<QPointF>(line.cbegin(), line.cend()));
            const QPointF tip = line.back();
            const QPointF prev = line[line.size() - 2];
            // The arrowhead follows the last segment. A zero-length segment has no direction, so
            // the head is left out rather than dividing by zero. The head is 6 px long and 6.6 px
            // wide.
            const double length = QLineF(prev, tip).length();
            if (length > 0) {
                const QPointF u = (tip - prev) / length;
                const QPointF n(-u.y(), u.x());
                painter.setPen(Qt::NoPen);
                painter.setBrush(arrow);
                painter.drawPolygon(QPolygonF{tip, tip - 6 * u - 3.3 * n, tip - 6 * u + 3.3 * n});
            }
        }
        const QColor N = theme.nodeStroke;
        for (qsizetype i = 0; i < layout.tasks.size(); ++i) {
            const GanttLayoutTask& t = layout.tasks[i];
            QColor fill = alpha(N, 0.26);
            QColor outline = alpha(N, 0.88);
            switch (t.status) {
            case GanttTaskStatus::crit:
                // Critical tasks use fixed pale and red colours, not theme colours.
                fill = QColor(0xFDECEA);
                outline = QColor(0xE53935);
                break;
            case GanttTaskStatus::active:
                fill = alpha(N, 0.72);
                outline = alpha(N, 0.95);
                break;
            case GanttTaskStatus::done:
                fill = alpha(N, 0.38);
                outline = alpha(N, 0.62);
                break;
            case GanttTaskStatus::normal:
                break;
            }
            // A critical task with another status, such as "crit, done", keeps that status fill
            // but gets the red outline.
            if (t.isCritical && t.status != GanttTaskStatus::crit)
                outline = QColor(0xE53935);
            painter.setPen(QPen(outline, 1.2));
            painter.setBrush(fill);
            if (t.isMilestone) {
                const double x = t.startX;
                // The diamond is centred on the start with a half-diagonal of 8 px. The 12 px
                // label gap in render clears it.
                painter.drawPolygon(QPolygonF{{x, t.y - 8}, {x + 8, t.y}, {x, t.y + 8}, {x - 8, t.y}});
            } else {
                // A bar of zero or negative length is drawn 6 px wide so it stays visible.
                const double end = t.endX > t.startX ? t.endX : t.startX + 6;
                painter.drawRoundedRect(QRectF(QPointF(t.startX, t.y - 10), QPointF(end, t.y + 10)), 6, 6);
            }
            const PlacedText& label = taskLabels[i];
            if (!label.block.isEmpty())
                label.block.paint(painter, label.topLeft);
        }
        if (title)
            title->block.paint(painter, title->topLeft, title->width);
        for (const PlacedText& t : sectionNames)
            t.block.paint(painter, t.topLeft);
        painter.restore();
    }
};

// Strict comparisons mean rectangles that only touch along an edge do not count as colliding.
bool collides(const QRectF& r, const QList<QRectF>& occupied) {
    for (const QRectF& o : occupied) {
        if (r.left() < o.right() && o.left() < r.right() && r.top() < o.bottom() && o.top() < r.bottom())
            return true;
    }
    return false;
}

} // namespace

DiagramBox GanttRenderer::render(const GanttLayoutModel& layout, const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    const double W = layout.width;
    QList<QRectF> occupied;
    // Tick labels are centred on their tick 8 px below the axis and are always kept. They go into
    // `occupied` first, so task names avoid them.
    const DiagramTextStyle tickStyle = theme.labelTextStyle.withSize(GanttLayout::kTickLabelSize);
    for (const GanttLayoutTick& t : layout.ticks) {
        const DiagramTextBlock block = DiagramTextBlock::singleLine(t.label, tickStyle);
        const QPointF topLeft(t.x - block.size().width() / 2, layout.axisY + 8);
        scene->tickLabels.append(PlacedText{block, topLeft, -1});
        occupied.append(QRectF(topLeft, block.size()).adjusted(-2, -2, 2, 2));
    }
    // Names in the theme's text colour (light on a dark theme); inside a bar, a colour that reads on
    // its fill: white on the strong fill of an active task, dark on the pale one of a critical task.
    const DiagramTextStyle nameStyle = theme.nodeTextStyle.withSize(11).withWeight(500).withColor(
        theme.nodeTextStyle.color.isValid() ? theme.nodeTextStyle.color : QColor(0x212121));
    const QColor white(Qt::white);
    const QColor dark(0x212121);
    for (const GanttLayoutTask& t : layout.tasks) {
        // A null colour keeps nameStyle's own colour. This applies to normal and done bars inside,
        // and to every label outside a bar.
        const QColor* inside = t.status == GanttTaskStatus::active ? &white
                               : t.status == GanttTaskStatus::crit ? &dark
                                                                   : nullptr;
        auto at = [&](double maxWidth, const QColor* color) {
            DiagramTextStyle style = nameStyle;
            if (color)
                style = style.withColor(*color);
            return DiagramTextBlock::wrapped(t.name, style, qMax(1.0, maxWidth), 1);
        };
        PlacedText chosen;
        bool placed = false;
        // Inside the bar when the whole name fits there; a longer name goes beside the bar when
        // there is room, and is shortened inside it only when there is none.
        const double room = (t.endX - t.startX) - 12;
        const bool fitsInside = measureTextLine(t.name, nameStyle).width() <= room;
        if (!t.isMilestone && room >= 44 && fitsInside) {
            const DiagramTextBlock block = at((t.endX - t.startX) - 12, inside);
            const QRectF r(QPointF(t.startX + 6, t.y - block.size().height() / 2), block.size());
            if (!collides(r, occupied)) {
                chosen = PlacedText{block, r.topLeft(), -1};
                occupied.append(r.adjusted(-1.5, -1.5, 1.5, 1.5));
                placed = true;
            }
        }
        if (!placed) {
            // For a bar, the label goes after its end with a 6 px gap. For a milestone it goes
            // after the diamond's centre with a 12 px gap. The width limit is at least 40 px, so
            // rightFits can still fail near the edge.
            const double x = t.isMilestone ? t.startX : t.endX;
            const double gapRight = t.isMilestone ? 12 : 6;
            const double rightLimit = t.isMilestone ? W - 8 : W - 4;
            const DiagramTextBlock rightBlock = at(qMax(40.0, W - x - (t.isMilestone ? 14 : 10)), nullptr);
            const QRectF rightRect(QPointF(x + gapRight, t.y - rightBlock.size().height() / 2),
                                   rightBlock.size());
            const bool rightFits = rightRect.right() <= rightLimit;
            if (rightFits && !collides(rightRect, occupied)) {
                chosen = PlacedText{rightBlock, rightRect.topLeft(), -1};
                occupied.append(rightRect.adjusted(-2, -2, 2, 2));
            } else {
                // Left placement ends 6 px before the bar, or 12 px before the diamond centre,
                // with the block's right edge at that point.
                const double leftEdge = t.isMilestone ? t.startX - 12 : t.startX - 6;
                const DiagramTextBlock leftBlock =
                    at(qMax(40.0, t.startX - (t.isMilestone ? 14 : 10)), nullptr);
                const QRectF leftRect(
                    QPointF(leftEdge - leftBlock.size().width(), t.y - leftBlock.size().height() / 2),
                    leftBlock.size());
                if (!collides(leftRect, occupied)) {
                    chosen = PlacedText{leftBlock, leftRect.topLeft(), -1};
                    occupied.append(leftRect.adjusted(-2, -2, 2, 2));
                } else if (!t.isMilestone && room >= 44) {
                    const DiagramTextBlock block = at(room, inside);
                    const QRectF r(QPointF(t.startX + 6, t.y - block.size().height() / 2), block.size());
                    chosen = PlacedText{block, r.topLeft(), -1};
                    occupied.append(r.adjusted(-1.5, -1.5, 1.5, 1.5));
                } else if (rightFits) {
                    chosen = PlacedText{rightBlock, rightRect.topLeft(), -1};
                    occupied.append(rightRect.adjusted(-1, -1, 1, 1));
                } else {
                    chosen = PlacedText{leftBlock, leftRect.topLeft(), -1};
                    occupied.append(leftRect.adjusted(-1, -1, 1, 1));
                }
            }
        }
        scene->taskLabels.append(chosen);
    }
    // The title is wrapped to the width less 16 px on each side and placed at (16, 10). The layout
    // is trusted to have left room for it.
    if (layout.title && !layout.title->isEmpty()) {
        const DiagramTextBlock block = DiagramTextBlock::wrapped(
            *layout.title, theme.nodeTextStyle.withSize(16).withWeight(600), qMax(1.0, W - 32), 1);
        scene->title = PlacedText{block, QPointF(16, 10), W - 32};
    }
    // Section names start at x = 20 with a width of 78 px, inside the bands that begin at x = 16.
    for (const GanttLayoutSection& s : layout.sections)
        scene->sectionNames.append(
            PlacedText{DiagramTextBlock::wrapped(s.name, theme.labelTextStyle.withWeight(600), 78, 1),
                       QPointF(20, s.labelTop), -1});
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The lambda holds its own shared_ptr copy, so the Scene lives as long as the box's paint
    // callback.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
