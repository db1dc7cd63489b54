#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/timeline/timeline_model.h"

namespace quenda::diagrams {

// Reads the `timeline` syntax: title, side and style settings, sections and `period : event`
// lines. "2021 : A : B" gives two events for 2021, as does a following line ": B"; an indented
// line without a colon continues the event before it.
class TimelineParser : public DiagramParser<TimelineModel> {
public:
    TimelineModel parse(const QString& source) const override;

    static void applyStyle(const QString& text, TimelineStyle* style);
};

} // namespace quenda::diagrams
