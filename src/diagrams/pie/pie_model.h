/*
 * Holds a pie chart in two forms: the parsed labels and values, and the laid-out wedges with their
 * angles, label points and the circle's centre and radius. Each struct compares field by field, so
 * tests can check whole layouts at once.
 */
#pragma once

#include "diagrams/core/diagram_model.h"

#include <QList>
#include <QString>
#include <optional>

namespace quenda::diagrams {

struct PieSection {
    QString label;
    double value = 0;

    bool operator==(const PieSection&) const = default;
};

class PieModel : public DiagramModel {
public:
    std::optional<QString> title;
    QList<PieSection> sections;
    // `showData`: the legend shows each value too.
    bool showData = false;

    // Adds the values in list order; an empty list gives 0.
    double total() const {
        double sum = 0;
        for (const PieSection& s : sections)
            sum += s.value;
        return sum;
    }
};

struct PieArc {
    QString label;
    double value = 0;
    double fraction = 0;
    // Both angles are in radians and run clockwise, because the renderer negates them when it
    // converts to Qt degrees. index picks the palette colour, and labelX/labelY is the centre of
    // the percentage label.
    double startAngle = 0;
    double sweepAngle = 0;
    int index = 0;
    double labelX = 0;
    double labelY = 0;

    bool operator==(const PieArc&) const = default;
};

class PieLayoutModel : public LayoutModel {
public:
    std::optional<QString> title;
    QList<PieArc> arcs;
    double centerX = 0;
    double centerY = 0;
    double radius = 0;
    bool showData = false;

    // Compares width and height from LayoutModel and every field of its own.
    bool operator==(const PieLayoutModel& o) const {
        return width == o.width && height == o.height && title == o.title && arcs == o.arcs &&
               centerX == o.centerX && centerY == o.centerY && radius == o.radius && showData == o.showData;
    }
};

} // namespace quenda::diagrams
