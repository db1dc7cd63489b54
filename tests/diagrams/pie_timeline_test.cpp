/*
 * Tests the pie and timeline pipelines: parsers turn source into models, layouts turn models and
 * default constraints into positioned geometry, and one timeline test paints the result and reads
 * pixels back. Pie tests cover title, showData, section filtering, wedge angles, legend
 * percentages and an all-zero total. Timeline tests cover grouping events under periods,
 * continuation lines, sections, side and style directives, card sizes and placement around a
 * central axis. The expected numbers come from default DiagramConstraints and the light theme.
 */
#include "diagrams/core/diagram_text.h"
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/pie/pie_layout.h"
#include "diagrams/pie/pie_parser.h"
#include "diagrams/timeline/timeline_layout.h"
#include "diagrams/timeline/timeline_parser.h"
#include "diagrams/timeline/timeline_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtMath>

using namespace quenda::diagrams;

namespace {

// The "A" with value -5 and the unquoted A line are left out of the sections, while "Iron" with
// extra spaces after the colon is kept with value 5.
TEST(PieTest, ReadsTitleSectionsAndShowData) {
    const PieModel model =
        PieParser().parse(QStringLiteral("pie showData title Key elements\n\"Calcium\" : 42.96\n"
                                         "\"A\" : -5\nA : 5\n\"Iron\" :  5"));
    EXPECT_EQ(model.title, QStringLiteral("Key elements"));
    EXPECT_TRUE(model.showData);
    EXPECT_EQ(model.sections, (QList<PieSection>{{"Calcium", 42.96}, {"Iron", 5}}));
    const PieModel plain =
        PieParser().parse(QStringLiteral("pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15"));
    EXPECT_EQ(plain.title, QStringLiteral("Pets"));
    EXPECT_FALSE(plain.showData);
    // "1..2" is no number, and a pie with a title but no sections has nothing to draw; both throw
    // DiagramFormatError.
    EXPECT_THROW(PieParser().parse(QStringLiteral("pie\n\"A\" : 1..2")), DiagramFormatError);
    EXPECT_THROW(PieParser().parse(QStringLiteral("pie title Empty")), DiagramFormatError);
}

// Total is 386 + 85 + 15 = 486; Dogs takes 386 / 486 = 79.4%, and each wedge starts where the
// previous one ended.
TEST(PieTest, CutsWedgesFromTheTopClockwise) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    const PieModel model =
        PieParser().parse(QStringLiteral("pie title Pets\n\"Dogs\" : 386\n\"Cats\" : 85\n\"Rats\" : 15"));
    const PieLayoutModel layout = PieLayout().layout(model, DiagramConstraints(), theme);
    EXPECT_EQ(layout.width, 300);
    EXPECT_EQ(layout.radius, 110);
    ASSERT_EQ(layout.arcs.size(), 3);
    EXPECT_DOUBLE_EQ(layout.arcs[0].startAngle, -M_PI / 2);
    // Rats sweeps 15 / 486 of a full turn, about 0.194 radians, above the 0.15 lower bound checked
    // next.
    EXPECT_NEAR(layout.arcs[2].sweepAngle, 15.0 / 486 * 2 * M_PI, 1e-9);
    EXPECT_GT(layout.arcs[2].sweepAngle, 0.15);
    // The second argument adds the raw value in brackets before the percentage.
    EXPECT_EQ(pieLegendText(layout.arcs[0], false), QStringLiteral("Dogs (79.4%)"));
    EXPECT_EQ(pieLegendText(layout.arcs[0], true), QStringLiteral("Dogs [386] (79.4%)"));
    // With a zero total every wedge sweep must be exactly 0 rather than the result of dividing by
    // zero.
    const PieLayoutModel zero = PieLayout().layout(
        PieParser().parse(QStringLiteral("pie\n\"A\" : 0\n\"B\" : 0")), DiagramConstraints(), theme);
    for (const PieArc& arc : zero.arcs)
        EXPECT_EQ(arc.sweepAngle, 0);
}

// Prepends the header line so each test writes only the body.
TimelineModel timeline(const QString& body) {
    return TimelineParser().parse(QStringLiteral("timeline\n") + body);
}

TEST(TimelineTest, ReadsEventsOfAPeriod) {
    // "2021 : A : B" gives two events for one period, a line starting with a colon adds Beta to
    // 2022, the deeper-indented line is appended to Beta after a newline, and the line indented by
    // a single space is not turned into an event.
    const TimelineModel model =
        timeline(QStringLiteral("title History\n2021 : A : B\n2022 : Launch\n     : Beta\n"
                                "  more detail\n"
                                " single-space line\n"
                                "section Later\n2023 : C"));
    EXPECT_EQ(model.title, QStringLiteral("History"));
    QStringList events;
    for (const TimelineEvent& e : model.events)
        events.append(e.period + u'=' + e.text);
    EXPECT_EQ(events, (QStringList{"2021=A", "2021=B", "2022=Launch", "2022=Beta\nmore detail", "2023=C"}));
    EXPECT_EQ(model.events.back().section, QStringLiteral("Later"));
    // Without the "timeline" header the parser throws.
    EXPECT_THROW(TimelineParser().parse(QStringLiteral("2021 : A")), DiagramFormatError);
}

TEST(TimelineTest, AppliesSideAndStyle) {
    TimelineModel model =
        timeline(QStringLiteral("side LEFT\nstyle cardSpacing=30, marker=outlined; axisWidth=0\na : b"));
    EXPECT_EQ(model.sideMode, TimelineSideMode::left);
    EXPECT_EQ(model.style.cardSpacing, 30);
    EXPECT_EQ(model.style.marker, TimelineMarkerStyle::outlined);
    // axisWidth=0 is not applied; the width stays 1.5.
    EXPECT_EQ(model.style.axisWidth, 1.5);
}

TEST(TimelineTest, GivesAPeriodWithSeveralEventsOneTallerCard) {
    // Three periods: 2004 with three events over two lines, 2005 with one, and 2006 with Twitter
    // plus an event continued on a more deeply indented line.
    const TimelineLayoutModel layout = TimelineLayout().layout(
        timeline(QStringLiteral("2004 : Facebook : Google\n     : Gmail\n2005 : YouTube\n2006 : Twitter\n"
                                "     : a first line\n         continued")),
        DiagramConstraints(), MermaidDiagramTheme::light());
    ASSERT_EQ(layout.events.size(), 3);
    EXPECT_EQ(layout.events[0].events, (QStringList{"Facebook", "Google", "Gmail"}));
    EXPECT_EQ(layout.events[2].events, (QStringList{"Twitter", "a first line\ncontinued"}));
    // Three events take more room than one; each card keeps its period.
    EXPECT_GT(layout.events[0].height, layout.events[1].height + 30);
    for (const LayoutTimelineEvent& e : layout.events)
        EXPECT_FALSE(e.period.isEmpty());
    // Drawn: the card of 2004 shows ink on three text rows, and the bullets mark each event.
    const DiagramBox box = TimelineRenderer().render(layout, MermaidDiagramTheme::light());
    // The image is filled white first so the gray threshold below separates ink from background.
    QImage image(qCeil(box.size.width()), qCeil(box.size.height()), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    box.paintOn(painter);
    painter.end();
    const LayoutTimelineEvent& card = layout.events[0];
    int inkRows = 0;
    bool inInk = false;
    // Scans one column 3 pixels inside the card's left padding, where each event's bullet is
    // drawn.
    const int bulletX = qRound(card.x + TimelineLayout::kCardPadX + 3);
    const double periodBottom =
        card.y + TimelineLayout::kCardPadY +
        measureTextLine(card.period, TimelineLayout::periodStyle(MermaidDiagramTheme::light())).height();
    // Starts just under the period text and stops 2 pixels above the card's bottom, so only event
    // rows are counted.
    for (int y = qCeil(periodBottom) + 1; y < qRound(card.y + card.height) - 2; ++y) {
        const bool ink = qGray(image.pixel(bulletX, y)) < 160;
        // Counts transitions from background to ink, so each bullet counts once however many pixel
        // rows it spans; three events give 3.
        inkRows += ink && !inInk;
        inInk = ink;
    }
    EXPECT_EQ(inkRows, 3);
}

TEST(TimelineTest, LaysCardsBesideTheAxis) {
    // Q1 appears twice in a row, and Q2 has no events before Q3 begins.
    const TimelineModel model = timeline(
        QStringLiteral("section Q1\n2021 : A : B\nsection Q1\n2022 : C\nsection Q2\nsection Q3\n2023 : D"));
    const TimelineLayoutModel layout =
        TimelineLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    // Default constraints give an 800-wide layout with the axis at its middle, 400.
    EXPECT_EQ(layout.width, 800);
    EXPECT_EQ(layout.axisX, 400);
    ASSERT_EQ(layout.events.size(), 3);
    EXPECT_EQ(layout.events[0].width, 260);
    // Cards alternate sides, starting on the left.
    EXPECT_TRUE(layout.events[0].onLeft);
    EXPECT_FALSE(layout.events[1].onLeft);
    EXPECT_TRUE(layout.events[2].onLeft);
    // A left card ends 28 pixels before the axis: 400 - 28 - 260 = 112.
    EXPECT_EQ(layout.events[0].x, 400 - 28 - 260);
    // The two events of 2021 share its card, under its period.
    EXPECT_EQ(layout.events[0].period, QStringLiteral("2021"));
    EXPECT_EQ(layout.events[0].events, (QStringList{"A", "B"}));
    EXPECT_EQ(layout.events[1].period, QStringLiteral("2022"));
    EXPECT_EQ(layout.events[1].events, QStringList{"C"});
    // One heading for the two Q1 sections in a row; none for Q2, which has no event.
    QStringList headings;
    for (const LayoutTimelineSectionMarker& m : layout.sectionMarkers)
        headings.append(m.section);
    EXPECT_EQ(headings, (QStringList{"Q1", "Q3"}));
    // Each card starts no higher than the bottom of the previous one, so cards on opposite sides
    // still never share a vertical span.
    for (qsizetype i = 1; i < layout.events.size(); ++i)
        EXPECT_GE(layout.events[i].y, layout.events[i - 1].y + layout.events[i - 1].height);
}

} // namespace
