#pragma once

#include "diagrams/core/diagram_pipeline.h"
#include "diagrams/gantt/gantt_model.h"

namespace quenda::diagrams {

// Reads the `gantt` syntax: title, date format, sections and task lines with their tags,
// id (written `id:x` or as the first item before the timing), start (a date or `after` other
// tasks) and duration or end. Tasks without a resolvable start are dropped; a chart without
// any task throws.
class GanttParser : public DiagramParser<GanttModel> {
public:
    GanttModel parse(const QString& source) const override;

    // A date in the given format, or an invalid date-time.
    static QDateTime readDate(const QString& text, const QString& format);
    // A duration in hours ("3d", "2w", "12h"), or none.
    static std::optional<qint64> readDurationHours(const QString& text);
    // A duration in seconds: as above, and also minutes and seconds ("45m", "90min", "30s").
    static std::optional<qint64> readDurationSeconds(const QString& text);
};

} // namespace quenda::diagrams
