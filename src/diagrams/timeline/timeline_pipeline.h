/*
 * Declares the pipeline type that carries a TimelineModel through layout into a
 * TimelineLayoutModel and on to rendering.
 */
#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/timeline/timeline_model.h"

namespace quenda::diagrams {

// Timelines: TimelineParser, TimelineLayout, TimelineRenderer.
class TimelinePipeline : public TypedDiagramPipeline<TimelineModel, TimelineLayoutModel> {
public:
    TimelinePipeline();
};

} // namespace quenda::diagrams
