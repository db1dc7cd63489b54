#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/gantt/gantt_model.h"

namespace quenda::diagrams {

// Draws a laid-out Gantt chart: section bands, the date axis and grid, dependency arrows, task
// bars and milestones with their names placed inside or beside them without overlapping, the
// title and the section names.
class GanttRenderer : public DiagramRenderer<GanttLayoutModel> {
public:
    DiagramBox render(const GanttLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
