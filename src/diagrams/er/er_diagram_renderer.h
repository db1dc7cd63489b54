#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/er/er_diagram_model.h"

namespace quenda::diagrams {

// Draws a laid-out ER diagram: relationship lines with crow's-foot markers, entity boxes with
// their attribute rows (keys, types, names), relationship labels.
class ErDiagramRenderer : public DiagramRenderer<ErDiagramLayoutModel> {
public:
    DiagramBox render(const ErDiagramLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
