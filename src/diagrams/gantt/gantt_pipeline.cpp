/*
 * Builds the Gantt pipeline by handing a new parser, layout and renderer, each owned through
 * unique_ptr, to the typed pipeline base.
 */
#include "diagrams/gantt/gantt_pipeline.h"

#include "diagrams/gantt/gantt_layout.h"
#include "diagrams/gantt/gantt_parser.h"
#include "diagrams/gantt/gantt_renderer.h"

namespace quenda::diagrams {

GanttPipeline::GanttPipeline()
    : TypedDiagramPipeline(std::make_unique<GanttParser>(), std::make_unique<GanttLayout>(),
                           std::make_unique<GanttRenderer>()) {}

} // namespace quenda::diagrams
