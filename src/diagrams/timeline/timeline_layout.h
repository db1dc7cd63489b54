#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/timeline/timeline_model.h"

namespace quenda::diagrams {

// A vertical axis down the middle of the width offered (800 when unbounded), one card per event
// beside it, section headings across the axis.
class TimelineLayout : public DiagramLayout<TimelineModel, TimelineLayoutModel> {
public:
    static constexpr double kDefaultWidth = 800;
    static constexpr double kCardPadX = 12;
    static constexpr double kCardPadY = 10;
    static constexpr double kPeriodGap = 6;
    // Between the events of one card (a divider runs in the middle) and the indent of their
    // bullets when a card holds several.
    static constexpr double kEventGap = 9;
    static constexpr double kBulletIndent = 12;

    TimelineLayoutModel layout(const TimelineModel& model, const DiagramConstraints& constraints,
                               const MermaidDiagramTheme& theme) const override;

    static DiagramTextStyle periodStyle(const MermaidDiagramTheme& theme);
};

} // namespace quenda::diagrams
