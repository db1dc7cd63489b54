#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/state/state_diagram_model.h"

namespace quenda::diagrams {

// State diagrams: StateDiagramParser, StateDiagramLayout, StateDiagramRenderer.
class StateDiagramPipeline : public TypedDiagramPipeline<StateDiagramModel, StateDiagramLayoutModel> {
public:
    StateDiagramPipeline();
};

} // namespace quenda::diagrams
