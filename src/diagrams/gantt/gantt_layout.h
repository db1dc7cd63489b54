#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/gantt/gantt_model.h"

namespace quenda::diagrams {

// Maps a Gantt chart's dates to x across the width offered (900 when unbounded), one row per
// task grouped into section bands, chooses the axis ticks and routes the dependency arrows.
class GanttLayout : public DiagramLayout<GanttModel, GanttLayoutModel> {
public:
    static constexpr double kChartLeft = 106;
    static constexpr double kDefaultWidth = 900;
    static constexpr double kTickLabelSize = 11;

    GanttLayoutModel layout(const GanttModel& model, const DiagramConstraints& constraints,
                            const MermaidDiagramTheme& theme) const override;
};

} // namespace quenda::diagrams
