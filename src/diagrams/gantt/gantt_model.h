/*
 * Holds a parsed Gantt chart and the positions laid out from it. GanttModel carries the tasks,
 * with their start and end moments, sections and dependency references, plus chart-wide settings
 * such as title, axis format, tick interval, excluded days and week start. The layout reads these
 * and fills a GanttLayoutModel with one laid task per task in the same order, plus section bands,
 * ticks, excluded ranges and dependency polylines. Defaulted equality on the value types lets
 * whole layouts be compared field by field.
 */
#pragma once

#include "diagrams/core/diagram_model.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenda::diagrams {

enum class GanttTaskStatus { normal, done, active, crit };

struct GanttTask {
    QString name;
    // A blank id is not indexed, so dependencies can reach that task only by name.
    std::optional<QString> id;
    // A task without a section joins the section opened before it, if any.
    std::optional<QString> section;
    // The chart range runs from the earliest start to the latest end; a non-midnight time makes a
    // range under two days clock-based.
    QDateTime start;
    QDateTime end;
    // Arrows leaving a milestone start 8 right of its start rather than after its end.
    bool isMilestone = false;
    GanttTaskStatus status = GanttTaskStatus::normal;
    // `crit` written together with `done` or `active`: drawn with the critical outline.
    bool isCritical = false;
    // References are matched case-insensitively against ids, then names, then names without
    // spaces.
    QStringList dependencies;

    bool operator==(const GanttTask&) const = default;
};

// `tickInterval 1week`: one tick every `count` units.
struct GanttTickInterval {
    enum class Unit { minute, hour, day, week, month };
    // `2day` ticks every second day; the layout doubles it, up to 64 times, while labels crowd.
    int count = 1;
    Unit unit = Unit::day;

    bool operator==(const GanttTickInterval&) const = default;
};

// `excludes weekends, 2024-12-25, friday`: days that durations skip.
struct GanttExcludes {
    QSet<int> weekdays; // Qt::DayOfWeek values
    QSet<QDate> dates;

    bool isEmpty() const { return weekdays.isEmpty() && dates.isEmpty(); }
    // A date is excluded when either its weekday or the exact date is listed.
    bool contains(const QDate& date) const {
        return weekdays.contains(date.dayOfWeek()) || dates.contains(date);
    }
    bool operator==(const GanttExcludes&) const = default;
};

class GanttModel : public DiagramModel {
public:
    std::optional<QString> title;
    QList<GanttTask> tasks;
    // `axisFormat %b %d`: the tick labels in strftime-style directives.
    std::optional<QString> axisFormat;
    std::optional<GanttTickInterval> tickInterval;
    GanttExcludes excludes;
    // `weekday monday`: the day weekly ticks fall on.
    int weekStart = Qt::Sunday;
};

enum class TickLabelMode { fullDate, monthDay, yearMonth };

struct GanttLayoutTask {
    QString name;
    std::optional<QString> id;
    GanttTaskStatus status = GanttTaskStatus::normal;
    bool isCritical = false;
    bool isMilestone = false;
    // 15 below the top of the task's 44-high row.
    double y = 0;
    // Both x values are clamped to the chart's time range.
    double startX = 0;
    double endX = 0;

    bool operator==(const GanttLayoutTask&) const = default;
};

struct GanttLayoutSection {
    QString name;
    // The header's y; top is 8 above it, and bottom grows to cover the section's last row.
    double labelTop = 0;
    double top = 0;
    double bottom = 0;

    bool operator==(const GanttLayoutSection&) const = default;
};

struct GanttLayoutTick {
    QDateTime date;
    QString label;
    double x = 0;

    bool operator==(const GanttLayoutTick&) const = default;
};

// An excluded stretch of days, shaded behind the bars.
struct GanttExcludedRange {
    double startX = 0;
    double endX = 0;

    bool operator==(const GanttExcludedRange&) const = default;
};

struct GanttDependencyEdge {
    // Parallel lists: point i is (xs[i], ys[i]), four or six points per arrow.
    QList<double> xs;
    QList<double> ys;

    bool operator==(const GanttDependencyEdge&) const = default;
};

class GanttLayoutModel : public LayoutModel {
public:
    std::optional<QString> title;
    double chartLeft = 106;
    double chartRight = 0;
    double axisY = 0;
    double chartBottom = 0;
    QList<GanttLayoutTick> ticks;
    QList<GanttLayoutSection> sections;
    QList<GanttLayoutTask> tasks;
    QList<GanttDependencyEdge> dependencyEdges;
    QList<GanttExcludedRange> excludedRanges;

    // Compares the base's width and height and every field here except chartLeft.
    bool operator==(const GanttLayoutModel& o) const {
        return width == o.width && height == o.height && title == o.title && chartRight == o.chartRight &&
               axisY == o.axisY && chartBottom == o.chartBottom && ticks == o.ticks &&
               sections == o.sections && tasks == o.tasks && dependencyEdges == o.dependencyEdges &&
               excludedRanges == o.excludedRanges;
    }
};

} // namespace quenda::diagrams
