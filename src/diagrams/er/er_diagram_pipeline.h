#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/er/er_diagram_model.h"

namespace quenda::diagrams {

// Entity-relationship diagrams: ErDiagramParser, ErDiagramLayout, ErDiagramRenderer.
class ErDiagramPipeline : public TypedDiagramPipeline<ErDiagramModel, ErDiagramLayoutModel> {
public:
    ErDiagramPipeline();
};

} // namespace quenda::diagrams
