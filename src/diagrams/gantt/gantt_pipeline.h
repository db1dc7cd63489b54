#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/gantt/gantt_model.h"

namespace quenda::diagrams {

// Gantt charts: GanttParser, GanttLayout, GanttRenderer.
class GanttPipeline : public TypedDiagramPipeline<GanttModel, GanttLayoutModel> {
public:
    GanttPipeline();
};

} // namespace quenda::diagrams
