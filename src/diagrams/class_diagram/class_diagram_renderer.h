#pragma once

#include "diagrams/class_diagram/class_diagram_model.h"
#include "diagrams/core/diagram_pipeline.h"

#include <QRectF>
#include <QSizeF>

namespace quenda::diagrams {

// Draws a laid-out class diagram: relations with their UML markers, class boxes with their three
// compartments, relation labels, cardinalities and notes.
class ClassDiagramRenderer : public DiagramRenderer<ClassDiagramLayoutModel> {
public:
    DiagramBox render(const ClassDiagramLayoutModel& layout, const MermaidDiagramTheme& theme) const override;

    // Where a cardinality of `size` goes at the `from` (or `to`) end of an edge: beside the line
    // just past the end's marker, on the side away from the relation's label when the usual side
    // would run into it.
    static QRectF cardinalityRect(const LayoutClassEdge& edge, bool atFrom, QSizeF size,
                                  const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
