#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

// Places the top-level states in rows by longest path (always top-down), composite children in a
// column inside their frame, routes the transitions and places the notes.
class StateDiagramLayout : public DiagramLayout<StateDiagramModel, StateDiagramLayoutModel> {
public:
    static constexpr double kRowGap = 80;
    static constexpr double kNodeGap = 50;
    static constexpr double kMargin = 40;
    static constexpr double kCompositeHeader = 28;
    static constexpr double kNoteTextWidth = 104;
    static constexpr int kNoteLines = 3;

    StateDiagramLayoutModel layout(const StateDiagramModel& model, const DiagramConstraints& constraints,
                                   const MermaidDiagramTheme& theme) const override;

    static QSizeF measure(const StateNode& node, const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
