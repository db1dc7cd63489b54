/*
 * Places timeline cards in one column running down the page, on alternating sides of a central
 * axis unless the model fixes a side. Each card's height comes from measuring its period and event
 * texts with the same styles and widths the renderer later uses. Section headings take their own
 * 46-pixel rows when the section changes. The total height is the running y after the last card
 * and its spacing, plus a 24-pixel margin.
 */
#include "diagrams/timeline/timeline_layout.h"

#include "diagrams/core/diagram_text.h"

#include <cmath>

namespace quenda::diagrams {

// Shared with the renderer so period text is measured and drawn at the same weight.
DiagramTextStyle TimelineLayout::periodStyle(const MermaidDiagramTheme& theme) {
    return theme.nodeTextStyle.withWeight(600);
}

TimelineLayoutModel TimelineLayout::layout(const TimelineModel& model, const DiagramConstraints& constraints,
                                           const MermaidDiagramTheme& theme) const {
    TimelineLayoutModel out;
    out.title = model.title;
    out.axisWidth = model.style.axisWidth;
    out.markerStyle = model.style.marker;
    // Unbounded, infinite or non-positive widths fall back to kDefaultWidth.
    const double W =
        constraints.hasBoundedWidth() && std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0
            ? constraints.maxWidth
            : kDefaultWidth;
    const double A = W / 2;
    // Card width is 36% of the width, but no more than the half-width minus 52, then clamped to
    // 140..260. At W=800: 0.36W=288 and A-52=348, so 288 is kept and then clamped to 260.
    const double CW = qMin(qMax(qMin(0.36 * W, A - 52), 140.0), 260.0);
    out.width = W;
    out.axisX = A;
    const bool hasTitle = model.title && !model.title->isEmpty();
    // Cards start lower when a non-empty title needs room above them.
    double y = hasTitle ? 78 : 44;
    std::optional<QString> lastSection;
    bool anyMarker = false;
    const double innerWidth = CW - 2 * kCardPadX;
    int card = 0;
    for (qsizetype i = 0; i < model.events.size();) {
        const TimelineEvent& e = model.events[i];
        // A heading is added when a sectioned event's section differs from the last heading's.
        // Unsectioned events never add one, and a section that reappears after a different one
        // gets a new heading.
        if (e.section && (!anyMarker || e.section != lastSection)) {
            out.sectionMarkers.append(LayoutTimelineSectionMarker{*e.section, y});
            lastSection = e.section;
            anyMarker = true;
            y += 46;
        }
        // The events of a period written in a row share its card.
        QStringList events;
        // Consumes the run of consecutive events that share the period and section. i advances
        // here, which is why the outer loop has no increment.
        for (; i < model.events.size() && model.events[i].period == e.period &&
               model.events[i].section == e.section;
             ++i)
            events.append(model.events[i].text);
        const double textWidth = qMax(1.0, innerWidth - (events.size() > 1 ? kBulletIndent : 0));
        // Content height is the period text, then kPeriodGap, then one kEventGap between each pair
        // of events, plus every written line of every event wrapped at textWidth.
        double content =
            DiagramTextBlock::wrapped(e.period, periodStyle(theme), innerWidth, 1).size().height() +
            kPeriodGap + kEventGap * (events.size() - 1);
        for (const QString& text : std::as_const(events)) {
            for (const QString& line : text.split(u'\n'))
                content +=
                    DiagramTextBlock::wrapped(line, theme.labelTextStyle, textWidth, 1000).size().height();
        }
        // Rounded up, padded by kCardPadY above and below plus 4, and at least 56. Content of 30
        // gives ceil(30+20)+4 = 54, which becomes 56.
        const double h = qMax(std::ceil(content + 2 * kCardPadY) + 4, 56.0);
        // Even-numbered cards go left in alternating mode; left and right modes override that for
        // every card.
        bool onLeft = card % 2 == 0;
        if (model.sideMode == TimelineSideMode::left)
            onLeft = true;
        if (model.sideMode == TimelineSideMode::right)
            onLeft = false;
        LayoutTimelineEvent laid;
        laid.period = e.period;
        laid.text = events.join(u'\n');
        laid.events = events;
        // Cards sit 28 pixels from the axis on their side.
        laid.x = onLeft ? A - 28 - CW : A + 28;
        laid.y = y;
        laid.width = CW;
        laid.height = h;
        laid.markerX = A;
        // The marker is centred vertically on its card.
        laid.markerY = y + h / 2;
        laid.onLeft = onLeft;
        out.events.append(laid);
        y += h + model.style.cardSpacing;
        ++card;
    }
    out.height = y + 24;
    return out;
}

} // namespace quenda::diagrams
