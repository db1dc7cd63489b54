#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/er/er_diagram_model.h"

namespace quenda::diagrams {

// Places entities in layers (the entity on a relationship's left above the one on its right),
// draws each relationship as a straight line between the two borders (a loop for an entity
// related to itself) with its label clear of every entity.
class ErDiagramLayout : public DiagramLayout<ErDiagramModel, ErDiagramLayoutModel> {
public:
    static constexpr double kHeader = 32;
    static constexpr double kRow = 20;
    static constexpr double kBodyPad = 12;
    static constexpr double kMinWidth = 140;
    static constexpr double kLayerGap = 80;
    static constexpr double kNodeGap = 40;
    static constexpr double kMargin = 40;

    ErDiagramLayoutModel layout(const ErDiagramModel& model, const DiagramConstraints& constraints,
                                const MermaidDiagramTheme& theme) const override;

    // Where the ray from the centre of `rect` towards `toward` leaves it.
    static QPointF borderPoint(const QRectF& rect, QPointF toward);
};

} // namespace quenda::diagrams
