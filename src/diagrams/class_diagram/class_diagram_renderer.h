#pragma once

#include "diagrams/class_diagram/class_diagram_model.h"
#include "diagrams/core/diagram_pipeline.h"

namespace quenda::diagrams {

// Draws a laid-out class diagram: relations with their UML markers, class boxes with their three
// compartments, relation labels, cardinalities and notes.
class ClassDiagramRenderer : public DiagramRenderer<ClassDiagramLayoutModel> {
public:
    DiagramBox render(const ClassDiagramLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
