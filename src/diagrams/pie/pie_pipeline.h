#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/pie/pie_model.h"

namespace quenda::diagrams {

// Pie charts: PieParser, PieLayout, PieRenderer.
class PiePipeline : public TypedDiagramPipeline<PieModel, PieLayoutModel> {
public:
    PiePipeline();
};

} // namespace quenda::diagrams
