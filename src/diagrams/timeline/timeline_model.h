/*
 * Holds the parsed timeline (events with their period, text and section, plus the side mode and
 * style) and the laid-out form the renderer reads. TimelineLayout turns each run of events that
 * share a period and section into one LayoutTimelineEvent card, and each section change into a
 * LayoutTimelineSectionMarker.
 */
#pragma once

#include "diagrams/core/diagram_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenda::diagrams {

struct TimelineEvent {
    QString period;
    QString text; // continuation lines joined with line feeds
    // Empty for events that come before any section line.
    std::optional<QString> section;

    bool operator==(const TimelineEvent&) const = default;
};

enum class TimelineSideMode { alternating, left, right };

enum class TimelineMarkerStyle { filled, outlined };

// Defaults used when no style line sets them. The parser caps cardSpacing to 0..1000 and accepts
// axisWidth above 0 up to 50.
struct TimelineStyle {
    double cardSpacing = 18;
    double axisWidth = 1.5;
    TimelineMarkerStyle marker = TimelineMarkerStyle::filled;

    bool operator==(const TimelineStyle&) const = default;
};

class TimelineModel : public DiagramModel {
public:
    std::optional<QString> title;
    QList<TimelineEvent> events;
    TimelineSideMode sideMode = TimelineSideMode::alternating;
    TimelineStyle style;
};

struct LayoutTimelineSectionMarker {
    QString section;
    double y = 0;

    bool operator==(const LayoutTimelineSectionMarker&) const = default;
};

// One card per period: the events written for it in a row (`2004 : A : B`, `: C` lines) share it.
struct LayoutTimelineEvent {
    QString period;
    QString text; // the events' texts, one per line
    QStringList events;
    // Card rectangle in diagram coordinates. The marker sits on the axis at the card's vertical
    // centre.
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double markerX = 0;
    double markerY = 0;
    // Chooses which card edge the connector from the axis reaches.
    bool onLeft = false;

    bool operator==(const LayoutTimelineEvent&) const = default;
};

class TimelineLayoutModel : public LayoutModel {
public:
    std::optional<QString> title;
    double axisX = 0;
    double axisWidth = 1.5;
    TimelineMarkerStyle markerStyle = TimelineMarkerStyle::filled;
    QList<LayoutTimelineSectionMarker> sectionMarkers;
    QList<LayoutTimelineEvent> events;

    // Compares the width and height inherited from LayoutModel along with every field of its own.
    bool operator==(const TimelineLayoutModel& o) const {
        return width == o.width && height == o.height && title == o.title && axisX == o.axisX &&
               axisWidth == o.axisWidth && markerStyle == o.markerStyle &&
               sectionMarkers == o.sectionMarkers && events == o.events;
    }
};

} // namespace quenda::diagrams
