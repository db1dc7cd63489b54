/*
 * Turns a laid-out flowchart into a DiagramBox whose paint callback draws a scene prepared once.
 * render measures and places the node labels, the visible edge labels and the subgraph titles, and
 * stores them with copies of the layout and theme in a FlowchartScene. The scene is held by a
 * shared_ptr that the callback captures, so each repaint reuses the same measurements.
 * FlowchartScene::paint draws in a fixed order: shapes and edges through FlowchartPainter, node
 * texts, edge label backdrops and texts, then frames with their titles.
 */
#include "diagrams/flowchart/flowchart_renderer.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/flowchart/flowchart_geometry.h"
#include "diagrams/flowchart/flowchart_layout.h"
#include "diagrams/flowchart/flowchart_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <memory>

namespace quenda::diagrams {

namespace {

// A measured text block and its top-left corner. Node texts set width and pass it to paint; frame
// titles leave it at -1 and are painted without it.
struct PlacedText {
    DiagramTextBlock block;
    QPointF topLeft;
    double width = -1;
};

// An edge label's backdrop rectangle, padding included, and its text, which is painted inset by
// the label padding.
struct LabelBox {
    QRectF rect;
    DiagramTextBlock block;
};

// A subgraph's rectangle; the title stays empty when the subgraph has no title text.
struct Frame {
    QRectF rect;
    std::optional<PlacedText> title;
};

// Everything the box paints, prepared once when the diagram is rendered.
struct FlowchartScene {
    // These are held by value, so the scene stays usable after render returns.
    FlowchartLayoutModel layout;
    MermaidDiagramTheme theme;
    QList<PlacedText> nodeTexts;
    QList<LabelBox> edgeLabels;
    QList<Frame> frames;

    void paint(QPainter& painter) const {
        // save and restore keep the render hints, pens and brushes set here from leaking into the
        // caller's painter.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        FlowchartPainter::paint(painter, layout, theme);
        for (const PlacedText& text : nodeTexts)
            text.block.paint(painter, text.topLeft, text.width);
        QColor backdrop = theme.background;
        backdrop.setAlpha(FlowchartRenderer::kLabelBackdropAlpha);
        for (const LabelBox& label : edgeLabels) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(backdrop);
            painter.drawRoundedRect(label.rect, FlowchartRenderer::kLabelRadius,
                                    FlowchartRenderer::kLabelRadius);
            label.block.paint(painter,
                              label.rect.topLeft() +
                                  QPointF(flowchart_geometry::kLabelPadX, flowchart_geometry::kLabelPadY),
                              label.rect.width() - 2 * flowchart_geometry::kLabelPadX);
        }
        // Frames are drawn last, so their faint fill lies over the nodes and edges they enclose.
        QColor border = theme.lineColor;
        border.setAlpha(FlowchartRenderer::kFrameBorderAlpha);
        QColor fill = theme.lineColor;
        fill.setAlpha(FlowchartRenderer::kFrameFillAlpha);
        for (const Frame& frame : frames) {
            painter.setPen(QPen(border, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(frame.rect, FlowchartRenderer::kFrameRadius,
                                    FlowchartRenderer::kFrameRadius);
            if (frame.title)
                frame.title->block.paint(painter, frame.title->topLeft);
        }
        painter.restore();
    }
};

} // namespace

DiagramBox FlowchartRenderer::render(const FlowchartLayoutModel& layout,
                                     const MermaidDiagramTheme& theme) const {
    // The scene is shared because the stored lambda and all its copies must keep one scene alive.
    auto scene = std::make_shared<FlowchartScene>();
    scene->layout = layout;
    scene->theme = theme;
    for (const LayoutNode& node : layout.nodes) {
        const QRectF rect = node.rect();
        // For example, a 14 px wide node gives 14 - 16 = -2, clamped to a width of 0.
        const double width = qMax(0.0, rect.width() - 2 * kNodeTextPad);
        PlacedText text;
        // Line limit: at least kNodeTextLines, or one more than the label's explicit line breaks.
        // A label with three newlines allows 4 lines.
        text.block = DiagramTextBlock::wrapped(node.label, theme.nodeTextStyle, width,
                                               qMax(kNodeTextLines, int(node.label.count(u'\n')) + 1),
                                               node.labelEmphases);
        // The text block is centred vertically on the node.
        text.topLeft =
            QPointF(rect.left() + kNodeTextPad, rect.center().y() - text.block.size().height() / 2);
        text.width = width;
        scene->nodeTexts.append(text);
    }
    for (const LayoutEdge& edge : layout.edges) {
        // Edges without text, without a label position from the layout, or drawn invisible get no
        // label box.
        if (!edge.label || !edge.labelPosition || edge.style == EdgeLineStyle::invisible)
            continue;
        LabelBox label;
        label.block = DiagramTextBlock::singleLine(*edge.label, theme.labelTextStyle, edge.labelEmphases);
        // The box grows by the padding on both sides; paint later subtracts the same padding to
        // place the text.
        const QSizeF size = label.block.size() +
                            QSizeF(2 * flowchart_geometry::kLabelPadX, 2 * flowchart_geometry::kLabelPadY);
        label.rect = flowchart_geometry::edgeLabelRect(*edge.labelPosition, size);
        scene->edgeLabels.append(label);
    }
    for (const LayoutSubgraph& subgraph : layout.subgraphs) {
        // A null rect means the layout gave the subgraph no area, so no frame is drawn.
        if (subgraph.rect.isNull())
            continue;
        Frame frame;
        frame.rect = subgraph.rect;
        if (!subgraph.title.isEmpty()) {
            // The title stays inside its frame; a longer one ends with an ellipsis.
            PlacedText title;
            // The text is wrapped to the frame width less kFrameTitlePadX on each side, with at
            // most one line.
            title.block = DiagramTextBlock::wrapped(
                subgraph.title, theme.labelTextStyle.withWeight(FlowchartLayout::kFrameTitleWeight),
                subgraph.rect.width() - 2 * FlowchartLayout::kFrameTitlePadX, 1);
            title.topLeft = FlowchartLayout::frameTitleRect(subgraph.rect, subgraph.title, theme).topLeft();
            frame.title = title;
        }
        scene->frames.append(frame);
    }
    DiagramBox box;
    // The box takes the layout's full size.
    box.size = QSizeF(layout.width, layout.height);
    // The capture copies the shared_ptr.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
