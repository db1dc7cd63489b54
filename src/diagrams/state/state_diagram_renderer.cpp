/*
 * Turns a laid-out state diagram into a DiagramBox whose paint callback draws it. render builds a
 * shared Scene holding copies of the layout and theme, then measures the text blocks up front:
 * node labels and descriptions through addTexts, top-level edge labels at their layout positions,
 * and note texts. The paint lambda holds the scene through a shared pointer, so the box can be
 * painted after render returns, and more than once. paint draws in layers: top-level edges, then
 * states (composite frames draw their own edges and children), then texts, labels and notes, so
 * text lands over lines and shapes.
 */
#include "diagrams/state/state_diagram_renderer.h"

#include "diagrams/core/diagram_paint.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/state/state_diagram_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <memory>

namespace quenda::diagrams {

namespace {

// A measured text block and the top-left corner it is painted at. width is passed on to
// DiagramTextBlock::paint, and is -1 for single-line edge labels inside frames.
struct PlacedText {
    DiagramTextBlock block;
    QPointF topLeft;
    double width = -1;
};

// Everything paint needs, built once by render. notes is index-aligned with layout.notes, one
// block per laid-out note, and paint relies on that pairing.
struct Scene {
    StateDiagramLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<PlacedText> texts;
    QList<std::pair<QPointF, DiagramTextBlock>> labels;
    QList<DiagramTextBlock> notes;

    void paintEdge(QPainter& painter, const LayoutStateEdge& e) const {
        // Edges with fewer than two points are skipped because the arrow head needs the final
        // segment, from the second-to-last point to the last.
        if (e.points.size() < 2)
            return;
        painter.setPen(QPen(theme.lineColor, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        paint::drawPolyline(painter, e.points);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.lineColor);
        painter.drawPolygon(paint::arrowHead(e.points[e.points.size() - 2], e.points.back()));
    }

    void paintState(QPainter& painter, const LayoutStateNode& n) const {
        const QRectF r = n.rect();
        switch (n.type) {
        case StateType::start:
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.nodeStroke);
            // Start is a solid disc with a radius of half the node width, centred in the rect.
            painter.drawEllipse(r.center(), n.width / 2, n.width / 2);
            break;
        case StateType::end:
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(r.center(), n.width / 2, n.width / 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.nodeStroke);
            // End is a ring with an inner disc whose radius is 4 smaller. For a 20-wide node that
            // is a radius-10 outline around a radius-6 dot.
            painter.drawEllipse(r.center(), n.width / 2 - 4, n.width / 2 - 4);
            break;
        case StateType::choice:
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(theme.nodeFill);
            // Choice is a diamond through the midpoints of the rect's four sides.
            painter.drawPolygon(QPolygonF{{r.center().x(), r.top()},
                                          {r.right(), r.center().y()},
                                          {r.center().x(), r.bottom()},
                                          {r.left(), r.center().y()}});
            break;
        case StateType::fork:
        case StateType::join:
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.nodeStroke);
            painter.drawRoundedRect(r, 3, 3);
            break;
        case StateType::composite: {
            // The rounded rect is filled with no pen, then its outline is stroked separately as
            // polylines taken from the path's subpath polygons.
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(r, 6, 6);
            QPainterPath outline;
            outline.addRoundedRect(r, 6, 6);
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(Qt::NoBrush);
            for (const QPolygonF& polygon : outline.toSubpathPolygons())
                paint::drawPolyline(painter, QList<QPointF>(polygon.begin(), polygon.end()), 6, 4);
            QColor separator = theme.nodeStroke;
            separator.setAlphaF(0.4f);
            painter.setPen(QPen(separator, 1));
            // A faint line kCompositeHeader below the top, inset 1 pixel at each side, separates
            // the title band from the body.
            const double y = r.top() + StateDiagramLayout::kCompositeHeader;
            painter.drawLine(QPointF(r.left() + 1, y), QPointF(r.right() - 1, y));
            // The frame's own edges and children are painted after its fill, so they lie on top of
            // it. Recursion repeats this for any composite child.
            for (const LayoutStateEdge& e : n.edges)
                paintEdge(painter, e);
            for (const LayoutStateNode& child : n.children)
                paintState(painter, child);
            break;
        }
        case StateType::simple:
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(r, 6, 6);
            break;
        }
    }

    void paint(QPainter& painter) const {
        // save and restore keep the antialiasing hint and the pen and brush changes from leaking
        // into the caller's painter.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        for (const LayoutStateEdge& e : layout.edges)
            paintEdge(painter, e);
        for (const LayoutStateNode& n : layout.nodes)
            paintState(painter, n);
        for (const PlacedText& t : texts)
            t.block.paint(painter, t.topLeft, t.width);
        for (const auto& [anchor, block] : labels)
            paint::drawLabelBox(painter, anchor, block, theme.background);
        // notes[i] is paired with layout.notes[i], which holds because render appends exactly one
        // block per layout note.
        for (qsizetype i = 0; i < layout.notes.size(); ++i)
            paint::drawNote(painter, layout.notes[i].rect(), 4, notes[i], 8, 8);
        painter.restore();
    }

    // Collects text for simple and composite nodes only. Composites also recurse into their
    // children and add their inner edge labels. Other node types get no text.
    void addTexts(const LayoutStateNode& n) {
        const QRectF r = n.rect();
        // The text width leaves 8 pixels of padding on each side, floored at 1 so very narrow
        // states still get a positive wrap width. A 100-wide state wraps at 84.
        const double width = qMax(1.0, r.width() - 16);
        if (n.type == StateType::simple) {
            const DiagramTextBlock label = DiagramTextBlock::wrapped(n.label, theme.nodeTextStyle, width, 1);
            double height = label.size().height();
            std::optional<DiagramTextBlock> description;
            if (n.description) {
                description = DiagramTextBlock::wrapped(*n.description, theme.labelTextStyle, width, 1);
                height += 2 + description->size().height();
            }
            // The label and the optional description are stacked with a 2-pixel gap and centred
            // vertically as a pair. A 20-high label plus a 16-high description makes a 38-high
            // stack that starts 19 above the centre.
            const double top = r.center().y() - height / 2;
            texts.append(PlacedText{label, QPointF(r.left() + 8, top), width});
            if (description)
                texts.append(
                    PlacedText{*description, QPointF(r.left() + 8, top + label.size().height() + 2), width});
        } else if (n.type == StateType::composite) {
            // The composite title uses weight 600 and sits 6 below the frame top, inside the
            // header band.
            texts.append(
                PlacedText{DiagramTextBlock::wrapped(n.label, theme.nodeTextStyle.withWeight(600), width, 1),
                           QPointF(r.left() + 8, r.top() + 6), width});
            for (const LayoutStateNode& child : n.children)
                addTexts(child);
            for (const LayoutStateEdge& e : n.edges) {
                if (e.label && e.points.size() >= 2) {
                    // Inside a frame the label sits beside the middle of its line.
                    const QPointF mid =
                        (e.points[e.points.size() / 2 - 1] + e.points[e.points.size() / 2]) / 2;
                    const DiagramTextBlock block =
                        DiagramTextBlock::singleLine(*e.label, theme.labelTextStyle);
                    // A line that goes round the left of the column has its label on its left.
                    const bool leftward = mid.x() < e.points.front().x() - 1;
                    // The label sits 6 pixels beside the midpoint, ending at that gap when it is
                    // on the left and starting at it when it is on the right.
                    const double left = leftward ? mid.x() - 6 - block.size().width() : mid.x() + 6;
                    texts.append(PlacedText{block, QPointF(left, mid.y() - block.size().height() / 2), -1});
                }
            }
        }
    }
};

} // namespace

DiagramBox StateDiagramRenderer::render(const StateDiagramLayoutModel& layout,
                                        const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    for (const LayoutStateNode& n : layout.nodes)
        scene->addTexts(n);
    // Top-level edge labels are drawn only when the layout gave them a position. Labels of edges
    // inside composites are placed by addTexts instead.
    for (const LayoutStateEdge& e : layout.edges) {
        if (e.label && e.labelPosition)
            scene->labels.append(
                {*e.labelPosition, DiagramTextBlock::singleLine(*e.label, theme.labelTextStyle)});
    }
    // Note text wraps within the note width minus 16, floored at 1, in the note text colour.
    for (const LayoutStateNote& n : layout.notes)
        scene->notes.append(
            DiagramTextBlock::wrapped(n.text, theme.labelTextStyle.withColor(paint::kNoteText),
                                      qMax(1.0, n.width - 16), StateDiagramLayout::kNoteLines));
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The lambda shares ownership of the scene, which keeps the copied layout and blocks alive as
    // long as any copy of the paint function exists.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
