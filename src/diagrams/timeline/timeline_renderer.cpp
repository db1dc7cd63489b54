/*
 * Turns a laid-out timeline into a DiagramBox whose paint callback draws it. render prepares the
 * text blocks once in a shared Scene: the title, one block per section marker, and for each card
 * the period plus each event's lines, rewrapped into single-line blocks. paint then draws the axis
 * and markers, the title, the section pills over the axis, and finally the cards. It walks down
 * each card with the same paddings and gaps TimelineLayout used to size it.
 */
#include "diagrams/timeline/timeline_renderer.h"

#include "diagrams/core/diagram_text.h"
#include "diagrams/timeline/timeline_layout.h"

#include <QPainter>
#include <memory>

namespace quenda::diagrams {

namespace {

// Prepared text for one card, in the same order as layout.events.
struct Card {
    std::optional<DiagramTextBlock> period;
    // Per event, one block per written line, each left-aligned.
    QList<QList<DiagramTextBlock>> events;
};

// sections and cards run parallel to layout.sectionMarkers and layout.events, and paint indexes
// them by the layout's positions.
struct Scene {
    TimelineLayoutModel layout;
    MermaidDiagramTheme theme;
    std::optional<DiagramTextBlock> title;
    QList<DiagramTextBlock> sections;
    QList<Card> cards;

    void paint(QPainter& painter) const {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // With no events there is no axis or marker to draw.
        if (!layout.events.isEmpty()) {
            painter.setPen(QPen(theme.lineColor, layout.axisWidth));
            // The axis runs only from the first marker to the last, not over the full height.
            painter.drawLine(QPointF(layout.axisX, layout.events.front().markerY),
                             QPointF(layout.axisX, layout.events.back().markerY));
            for (const LayoutTimelineEvent& e : layout.events) {
                painter.setPen(QPen(theme.lineColor, layout.axisWidth));
                // The connector runs from the axis to the card edge that faces it: the right edge
                // for cards on the left, the left edge otherwise.
                painter.drawLine(QPointF(layout.axisX, e.markerY),
                                 QPointF(e.onLeft ? e.x + e.width : e.x, e.markerY));
                if (layout.markerStyle == TimelineMarkerStyle::filled) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(theme.nodeStroke);
                } else {
                    // An outlined marker is filled with the background colour, so the axis line
                    // does not show through it.
                    painter.setPen(QPen(theme.nodeStroke, 2));
                    painter.setBrush(theme.background);
                }
                painter.drawEllipse(QPointF(e.markerX, e.markerY), 5, 5);
            }
        }
        if (title)
            title->paint(painter, QPointF(16, 12), layout.width - 32);
        QColor pillOutline = theme.nodeStroke;
        // Half-transparent outline: alpha 128 of 255.
        pillOutline.setAlpha(128);
        for (qsizetype i = 0; i < layout.sectionMarkers.size(); ++i) {
            const DiagramTextBlock& text = sections[i];
            // The pill is the text plus 10 pixels on each side and 4 above and below, centred
            // horizontally on the layout width.
            const QSizeF size = text.size() + QSizeF(20, 8);
            const QRectF pill(layout.width / 2 - size.width() / 2, layout.sectionMarkers[i].y, size.width(),
                              size.height());
            painter.setPen(QPen(pillOutline, 1));
            painter.setBrush(theme.background);
            // A corner radius of half the height gives the pill round ends.
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            text.paint(painter, pill.topLeft() + QPointF(10, 4));
        }
        for (qsizetype i = 0; i < layout.events.size(); ++i) {
            const LayoutTimelineEvent& e = layout.events[i];
            const QRectF r(e.x, e.y, e.width, e.height);
            painter.setPen(QPen(theme.nodeStroke, 1.5));
            painter.setBrush(theme.nodeFill);
            painter.drawRoundedRect(r, 6, 6);
            // The walk repeats the layout's vertical sums: kCardPadY, the period height,
            // kPeriodGap, then the lines, with kEventGap between events.
            double y = r.top() + TimelineLayout::kCardPadY;
            const Card& card = cards[i];
            if (card.period) {
                card.period->paint(painter, QPointF(r.left() + TimelineLayout::kCardPadX, y));
                y += card.period->size().height() + TimelineLayout::kPeriodGap;
            }
            const bool bullets = card.events.size() > 1;
            const double textLeft =
                r.left() + TimelineLayout::kCardPadX + (bullets ? TimelineLayout::kBulletIndent : 0);
            QColor divider = theme.nodeStroke;
            divider.setAlpha(70);
            for (qsizetype k = 0; k < card.events.size(); ++k) {
                if (k > 0) {
                    // The divider sits in the middle of the kEventGap before each event after the
                    // first, spanning from the text column to the right padding.
                    const double middle = y + TimelineLayout::kEventGap / 2;
                    painter.setPen(QPen(divider, 1));
                    painter.drawLine(QPointF(textLeft, middle),
                                     QPointF(r.right() - TimelineLayout::kCardPadX, middle));
                    y += TimelineLayout::kEventGap;
                }
                // The bullet is centred on the event's first line; an event with no lines gets
                // none.
                if (bullets && !card.events[k].isEmpty()) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(theme.nodeStroke);
                    painter.drawEllipse(QPointF(r.left() + TimelineLayout::kCardPadX + 3,
                                                y + card.events[k].front().size().height() / 2),
                                        2.5, 2.5);
                }
                for (const DiagramTextBlock& line : card.events[k]) {
                    line.paint(painter, QPointF(textLeft, y));
                    y += line.size().height();
                }
            }
        }
        painter.restore();
    }
};

} // namespace

DiagramBox TimelineRenderer::render(const TimelineLayoutModel& layout,
                                    const MermaidDiagramTheme& theme) const {
    auto scene = std::make_shared<Scene>();
    scene->layout = layout;
    scene->theme = theme;
    // An empty title is treated like a missing one, matching the layout's hasTitle test.
    if (layout.title && !layout.title->isEmpty())
        scene->title = DiagramTextBlock::wrapped(
            *layout.title, theme.nodeTextStyle.withSize(16).withWeight(600), qMax(1.0, layout.width - 32), 2);
    for (const LayoutTimelineSectionMarker& s : layout.sectionMarkers)
        scene->sections.append(DiagramTextBlock::wrapped(s.section, theme.labelTextStyle.withWeight(600),
                                                         qMax(1.0, layout.width - 40), 1));
    for (const LayoutTimelineEvent& e : layout.events) {
        const double inner = qMax(1.0, e.width - 2 * TimelineLayout::kCardPadX);
        // Same text width as the layout: the inner width minus the bullet indent when the card has
        // several events.
        const double textWidth = qMax(1.0, inner - (e.events.size() > 1 ? TimelineLayout::kBulletIndent : 0));
        Card card;
        if (!e.period.isEmpty())
            card.period = DiagramTextBlock::wrapped(e.period, TimelineLayout::periodStyle(theme), inner, 1);
        // When events is empty, the joined text is treated as a single event.
        for (const QString& event : e.events.isEmpty() ? QStringList{e.text} : e.events) {
            QList<DiagramTextBlock> lines;
            // Wrapped lines are set flush left, like the written ones.
            for (const QString& line : event.split(u'\n')) {
                // Each written line is wrapped at textWidth, and every wrapped line becomes its
                // own single-line block, painted at textLeft.
                const DiagramTextBlock block =
                    DiagramTextBlock::wrapped(line, theme.labelTextStyle, textWidth, 1000);
                for (int n = 0; n < block.lineCount(); ++n)
                    lines.append(DiagramTextBlock::singleLine(block.lineText(n), theme.labelTextStyle));
            }
            card.events.append(lines);
        }
        scene->cards.append(card);
    }
    DiagramBox box;
    box.size = QSizeF(layout.width, layout.height);
    // The lambda shares ownership of the scene, so the prepared blocks outlive render.
    box.paint = [scene](QPainter& painter) { scene->paint(painter); };
    return box;
}

} // namespace quenda::diagrams
