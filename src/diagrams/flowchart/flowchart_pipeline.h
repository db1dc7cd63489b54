/*
 * Binds the generic pipeline to the flowchart source model and its laid-out model, so all three
 * stages must agree on both types.
 */
#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/flowchart/flowchart_layout_model.h"
#include "diagrams/flowchart/flowchart_model.h"

namespace quenda::diagrams {

// Flowcharts: FlowchartParser, FlowchartLayout, FlowchartRenderer.
class FlowchartPipeline : public TypedDiagramPipeline<FlowchartModel, FlowchartLayoutModel> {
public:
    FlowchartPipeline();
};

} // namespace quenda::diagrams
