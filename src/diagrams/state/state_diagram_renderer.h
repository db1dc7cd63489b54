#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

// Draws a laid-out state diagram: transitions, states (with composite frames and their
// children), state texts, transition labels and notes.
class StateDiagramRenderer : public DiagramRenderer<StateDiagramLayoutModel> {
public:
    DiagramBox render(const StateDiagramLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
