/*
 * render does all text measuring and placement once, up front. It copies the layout and theme into
 * a Scene held by a shared_ptr and precomputes every text block with its position. It then returns
 * a DiagramBox whose paint closure captures that pointer, so the scene outlives render and is
 * reused on every paint. Scene::paint draws edges with their end markers first, then the entity
 * boxes, then the texts, and finally the edge labels, so labels sit on top of everything.
 */
#include "diagrams/er/er_diagram_renderer.h"

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"

#include <QLineF>
#include <QPainter>
#include <memory>

namespace quenda::diagrams {

namespace {

// Entity titles carry the entity's width here, while attribute pieces keep -1. The value is passed
// straight to DiagramTextBlock::paint.
struct PlacedText {
    DiagramTextBlock block;
    QPointF topLeft;
    double width = -1;
};

struct Scene {
    ErDiagramLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<PlacedText> texts;
    QList<std::pair<QPointF, DiagramTextBlock>> labels;

    // `u` is the unit step from the end toward the neighbouring point and `n` its perpendicular.
    // Each distance `d` is measured from the end along `u`. exactlyOne draws bars at 6 and 10.
    // zeroOrOne draws a bar at 6 and a ring centred at 12. oneOrMore draws a foot reaching 14 in
    // plus a bar at 18, and zeroOrMore draws the foot plus a ring at 22. Every bar is 16 wide (±8
    // along `n`). A zero-length first segment draws nothing.
    void marker(QPainter& painter, QPointF end, QPointF toward, Cardinality c) const {
        const double length = QLineF(end, toward).length();
        if (length <= 0)
            return;
        const QPointF u = (toward - end) / length;
        const QPointF n(-u.y(), u.x());
        auto bar = [&](double d) { painter.drawLine(end + d * u - 8 * n, end + d * u + 8 * n); };
        auto ring = [&](double d) {
            // The ring is filled with the background colour so the edge line does not show through
            // it. The brush is then reset for the lines that follow.
            painter.setBrush(theme.background);
            painter.drawEllipse(end + d * u, 4, 4);
            painter.setBrush(Qt::NoBrush);
        };
        auto foot = [&]() {
            const QPointF base = end + 14 * u;
            painter.drawLine(base, end - 8 * n);
            painter.drawLine(base, end + 8 * n);
            painter.drawLine(base, end);
        };
        painter.setPen(QPen(theme.lineColor, 1.5));
        painter.setBrush(Qt::NoBrush);
        switch (c) {
        case Cardinality::exactlyOne:
            bar(6);
            bar(10);
            break;
        case Cardinality::zeroOrOne:
            bar(6);
            ring(12);
            break;
        case Cardinality::oneOrMore:
            bar(18);
            foot();
            break;
        case Cardinality::zeroOrMore:
            ring(22);
            foot();
            break;
        }
    }

    void paint(QPainter& painter) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const LayoutErEdge& e : layout.edges) {
            if (e.points.size() < 2)
                continue;
            // The pen is set again for every edge because marker replaces it with a pen that lacks
            // the flat cap and mitre join.
            painter.setPen(QPen(theme.lineColor, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            paint::drawPolyline(painter, e.points, e.lineStyle == ErLineStyle::dashed ? 6 : 0, 4);
            // Each marker is oriented by the first or the last segment of the polyline.
            marker(painter, e.points.front(), e.points[1], e.fromCardinality);
            marker(painter, e.points.back(), e.points[e.points.size() - 2], e.toCardinality);
        }
        QColor separator = theme.nodeStroke;
        separator.setAlphaF(0.5f);
        for (const LayoutErEntity& n : layout.entities) {
            const QRectF r = n.rect();
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(r, 6, 6);
            // The header separator is drawn only when there are attribute rows below it.
            if (!n.attributes.isEmpty()) {
                painter.setPen(QPen(separator, 1));
                painter.drawLine(QPointF(r.left(), r.top() + n.headerHeight),
                                 QPointF(r.right(), r.top() + n.headerHeight));
            }
        }
        for (const PlacedText& t : texts)
            t.block.paint(painter, t.topLeft, t.width);
        for (const auto& [anchor, block] : labels)
            paint::drawLabelBox(painter, anchor, block, theme.background);
        painter.restore();
    }
};

} // namespace

DiagramBox ErDiagramRenderer::render(const ErDiagramLayoutModel& layout,
                                     const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    // Keys in blue and types in purple, lighter shades on a dark theme so they read on its fill.
    const bool darkTheme = theme.nodeFill.lightness() < 128;
    const DiagramTextStyle keyStyle = theme.labelTextStyle.withWeight(600).withSize(10).withColor(
        darkTheme ? QColor(0x90CAF9) : QColor(0x1565C0));
    const DiagramTextStyle typeStyle =
        theme.labelTextStyle.withColor(darkTheme ? QColor(0xCE93D8) : QColor(0x6A1B9A));
    for (const LayoutErEntity& n : layout.entities) {
        const QRectF r = n.rect();
        const DiagramTextBlock title = DiagramTextBlock::wrapped(n.label, theme.nodeTextStyle.withWeight(600),
                                                                 qMax(1.0, r.width() - 16), 1);
        scene->texts.append(PlacedText{
            title, QPointF(r.left(), r.top() + (n.headerHeight - title.size().height()) / 2), r.width()});
        // The rows start 6 below the header line, and each row is 20 high.
        double y = r.top() + n.headerHeight + 4 + 2;
        for (const ErAttribute& a : n.attributes) {
            double x = r.left() + 8;
            const double right = r.right() - 8;
            // Lays out one row's pieces from left to right inside an 8-pixel inset. Each piece is
            // wrapped to the room still left and centred in the 20-high row. Once `x` reaches the
            // right limit, later pieces of that row are dropped.
            auto add = [&](const QString& text, const DiagramTextStyle& style, double after) {
                if (x >= right)
                    return;
                const DiagramTextBlock block =
                    DiagramTextBlock::wrapped(text, style, qMax(1.0, right - x), 1);
                scene->texts.append(PlacedText{block, QPointF(x, y + (20 - block.size().height()) / 2), -1});
                x += block.size().width() + after;
            };
            if (!a.constraints.isEmpty())
                add(erConstraintText(a.constraints), keyStyle, 4);
            // The gap after the type is the width of one space in the type style. The gap after
            // the keys is a fixed 4.
            add(a.type, typeStyle, measureTextLine(QStringLiteral(" "), typeStyle).width());
            add(a.name, theme.labelTextStyle, 0);
            y += 20;
        }
    }
    for (const LayoutErEdge& e : layout.edges) {
        // A label is drawn only when the edge has both text and a position.
        if (e.label && e.labelPosition)
            scene->labels.append(
                {*e.labelPosition, DiagramTextBlock::singleLine(*e.label, theme.labelTextStyle)});
    }
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The closure captures the shared_ptr by value, and that copy keeps the scene alive for as
    // long as the box exists.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
