#include "diagrams/timeline/timeline_layout.h"

#include "diagrams/core/diagram_text.h"

#include <cmath>

namespace quenda::diagrams {

DiagramTextStyle TimelineLayout::periodStyle(const MermaidDiagramTheme& theme) {
    return theme.nodeTextStyle.withWeight(600);
}

TimelineLayoutModel TimelineLayout::layout(const TimelineModel& model, const DiagramConstraints& constraints,
                                           const MermaidDiagramTheme& theme) const {
    TimelineLayoutModel out;
    out.title = model.title;
    out.axisWidth = model.style.axisWidth;
    out.markerStyle = model.style.marker;
    const double W =
        constraints.hasBoundedWidth() && std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0
            ? constraints.maxWidth
            : kDefaultWidth;
    const double A = W / 2;
    const double CW = qMin(qMax(qMin(0.36 * W, A - 52), 140.0), 260.0);
    out.width = W;
    out.axisX = A;
    const bool hasTitle = model.title && !model.title->isEmpty();
    double y = hasTitle ? 78 : 44;
    std::optional<QString> lastSection;
    bool anyMarker = false;
    const double innerWidth = CW - 2 * kCardPadX;
    for (qsizetype i = 0; i < model.events.size(); ++i) {
        const TimelineEvent& e = model.events[i];
        if (e.section && (!anyMarker || e.section != lastSection)) {
            out.sectionMarkers.append(LayoutTimelineSectionMarker{*e.section, y});
            lastSection = e.section;
            anyMarker = true;
            y += 46;
        }
        // Further events of the same period (and section) show only their text.
        const bool samePeriod =
            i > 0 && model.events[i - 1].period == e.period && model.events[i - 1].section == e.section;
        const QString period = samePeriod ? QString() : e.period;
        const DiagramTextBlock text =
            DiagramTextBlock::wrapped(e.text, theme.labelTextStyle, innerWidth, 1000);
        double content = text.size().height();
        if (!period.isEmpty())
            content += DiagramTextBlock::wrapped(period, periodStyle(theme), innerWidth, 1).size().height() +
                       kPeriodGap;
        const double h = qMax(std::ceil(content + 2 * kCardPadY) + 4, 56.0);
        bool onLeft = i % 2 == 0;
        if (model.sideMode == TimelineSideMode::left)
            onLeft = true;
        if (model.sideMode == TimelineSideMode::right)
            onLeft = false;
        LayoutTimelineEvent laid;
        laid.period = period;
        laid.text = e.text;
        laid.x = onLeft ? A - 28 - CW : A + 28;
        laid.y = y;
        laid.width = CW;
        laid.height = h;
        laid.markerX = A;
        laid.markerY = y + h / 2;
        laid.onLeft = onLeft;
        out.events.append(laid);
        y += h + model.style.cardSpacing;
    }
    out.height = y + 24;
    return out;
}

} // namespace quenda::diagrams
