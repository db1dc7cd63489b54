/*
 * Builds the timeline pipeline from a new parser, layout and renderer, each handed to the typed
 * base as an owning unique pointer.
 */
#include "diagrams/timeline/timeline_pipeline.h"

#include "diagrams/timeline/timeline_layout.h"
#include "diagrams/timeline/timeline_parser.h"
#include "diagrams/timeline/timeline_renderer.h"

namespace quenda::diagrams {

TimelinePipeline::TimelinePipeline()
    : TypedDiagramPipeline(std::make_unique<TimelineParser>(), std::make_unique<TimelineLayout>(),
                           std::make_unique<TimelineRenderer>()) {}

} // namespace quenda::diagrams
