#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/sequence/sequence_model.h"

namespace quenda::diagrams {

// Draws a laid-out sequence diagram: lifelines, activations, block frames and messages, then the
// title, the participant headers (top and bottom), message labels, notes and block tags.
class SequenceRenderer : public DiagramRenderer<SequenceLayoutModel> {
public:
    DiagramBox render(const SequenceLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
