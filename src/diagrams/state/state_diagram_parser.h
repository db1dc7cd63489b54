#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

// Reads the `stateDiagram` / `stateDiagram-v2` syntax: transitions, descriptions, named states,
// choice / fork / join, composite states (nested ones read into the outermost), notes (one line
// or a `note ... end note` block). A source without any state throws.
class StateDiagramParser : public DiagramParser<StateDiagramModel> {
public:
    StateDiagramModel parse(const QString& source) const override;
};

} // namespace quenda::diagrams
