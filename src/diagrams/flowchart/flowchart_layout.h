#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/flowchart/flowchart_layout_model.h"
#include "diagrams/flowchart/flowchart_model.h"

namespace quenda::diagrams {

// Places a flowchart's nodes in layers (measure, back edges, layers, barycentre ordering,
// positions), routes the edges, places the edge labels clear of the nodes, normalises the drawing
// to its margins and frames the subgraphs. The drawing has its natural size: the constraints are
// not used.
class FlowchartLayout : public DiagramLayout<FlowchartModel, FlowchartLayoutModel> {
public:
    // Lengths in logical pixels.
    static constexpr double kNodeGap = 40;
    static constexpr double kLayerGap = 80;
    static constexpr double kMargin = 40;
    static constexpr double kTextPadX = 48;
    static constexpr double kTextPadY = 24;
    static constexpr double kMinWidth = 60;
    static constexpr double kMinHeight = 36;
    static constexpr double kWideScale = 1.4;
    static constexpr double kWideMinWidth = 84;
    static constexpr double kWideMinHeight = 50.4;
    static constexpr double kFramePad = 16;
    static constexpr double kFrameTitle = 20;
    static constexpr double kFrameTitlePadX = 8;
    static constexpr double kFrameTitlePadY = 4;
    static constexpr int kFrameTitleWeight = 600;

    FlowchartLayoutModel layout(const FlowchartModel& model, const DiagramConstraints& constraints,
                                const MermaidDiagramTheme& theme) const override;

    // The size of a node with this label and shape in the theme's node text style.
    static QSizeF measureNode(const QString& label, NodeShape shape, const MermaidDiagramTheme& theme,
                              const TextEmphases& emphases = {});
    // Where a frame's title is drawn: at its top-left corner, inside the frame.
    static QRectF frameTitleRect(const QRectF& frame, const QString& title, const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
