#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/pie/pie_model.h"

namespace quenda::diagrams {

// Sizes the circle from the space offered (300 wide when unbounded) and cuts it into wedges from
// the top, clockwise; the legend below takes as many rows as its entries need.
class PieLayout : public DiagramLayout<PieModel, PieLayoutModel> {
public:
    PieLayoutModel layout(const PieModel& model, const DiagramConstraints& constraints,
                          const MermaidDiagramTheme& theme) const override;

    // Legend rows of the entries within the width (wrapping, 16 between entries).
    static int legendRows(const PieLayoutModel& layout, const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
