#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/flowchart/flowchart_layout_model.h"

namespace quenda::diagrams {

// Draws a laid-out flowchart as a box of the layout's size, from bottom to top: edges and node
// shapes (FlowchartPainter), node labels, edge labels, subgraph frames. Nothing is clipped.
class FlowchartRenderer : public DiagramRenderer<FlowchartLayoutModel> {
public:
    static constexpr double kNodeTextPad = 8;
    static constexpr int kNodeTextLines = 2;
    static constexpr int kLabelBackdropAlpha = 217;
    static constexpr double kLabelRadius = 3;
    static constexpr double kFrameRadius = 4;
    static constexpr int kFrameBorderAlpha = 102;
    static constexpr int kFrameFillAlpha = 10;

    DiagramBox render(const FlowchartLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
