#pragma once

#include "diagrams/class_diagram/class_diagram_model.h"
#include "diagrams/core/diagram_pipeline.h"

namespace quenda::diagrams {

// Places class boxes in layers (the class a relation's marker points at above the other),
// routes the relations and places the notes. Always top-down.
class ClassDiagramLayout : public DiagramLayout<ClassDiagramModel, ClassDiagramLayoutModel> {
public:
    static constexpr double kHeaderPlain = 32;
    static constexpr double kHeaderStereotype = 48;
    static constexpr double kMemberLine = 20;
    static constexpr double kCompartmentPad = 12;
    static constexpr double kMinWidth = 120;
    static constexpr double kTextPad = 32;
    static constexpr double kLayerGap = 80;
    static constexpr double kNodeGap = 40;
    static constexpr double kMargin = 40;

    ClassDiagramLayoutModel layout(const ClassDiagramModel& model, const DiagramConstraints& constraints,
                                   const MermaidDiagramTheme& theme) const override;

    // Where the label box of a relation with this label would be drawn.
    static QRectF labelRect(QPointF anchor, const QString& label, const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
