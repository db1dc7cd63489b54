/*
 * Builds the flowchart pipeline by handing TypedDiagramPipeline a freshly made parser, layout and
 * renderer, each passed as a unique_ptr.
 */
#include "diagrams/flowchart/flowchart_pipeline.h"

#include "diagrams/flowchart/flowchart_layout.h"
#include "diagrams/flowchart/flowchart_parser.h"
#include "diagrams/flowchart/flowchart_renderer.h"

namespace quenda::diagrams {

FlowchartPipeline::FlowchartPipeline()
    : TypedDiagramPipeline(std::make_unique<FlowchartParser>(), std::make_unique<FlowchartLayout>(),
                           std::make_unique<FlowchartRenderer>()) {}

} // namespace quenda::diagrams
