#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/pie/pie_model.h"

namespace quenda::diagrams {

// Draws a laid-out pie: wedges in the palette's colours with separating lines, percentages on the
// larger wedges, the title and the legend.
class PieRenderer : public DiagramRenderer<PieLayoutModel> {
public:
    DiagramBox render(const PieLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
