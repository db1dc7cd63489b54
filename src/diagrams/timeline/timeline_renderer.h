#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/timeline/timeline_model.h"

namespace quenda::diagrams {

// Draws a laid-out timeline: the axis, connectors and markers, the title, section pills and the
// event cards.
class TimelineRenderer : public DiagramRenderer<TimelineLayoutModel> {
public:
    DiagramBox render(const TimelineLayoutModel& layout, const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
