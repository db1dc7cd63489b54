#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/gantt/gantt_layout.h"
#include "diagrams/gantt/gantt_parser.h"

#include <gtest/gtest.h>

using namespace quenda::diagrams;

namespace {

GanttModel parse(const QString& body) {
    return GanttParser().parse(QStringLiteral("gantt\ndateFormat YYYY-MM-DD\n") + body);
}

QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

TEST(GanttParserTest, ResolvesStartsEndsAndDependencies) {
    const GanttModel model =
        parse(QStringLiteral("Design :2024-01-01, 3d\nBuild :after Design, 5d\n"
                             "Fixed :2024-01-01, 2024-01-10\nOne day :2024-01-01\nNext :5d\n"
                             "Release :milestone, 2024-02-01, 0d\nFix :crit, done, 2024-01-01, 2d\n"
                             "Weeks :2024-03-01, 2w"));
    ASSERT_EQ(model.tasks.size(), 8);
    EXPECT_EQ(model.tasks[1].start, day(2024, 1, 4));
    EXPECT_EQ(model.tasks[1].end, day(2024, 1, 9));
    EXPECT_EQ(model.tasks[2].end, day(2024, 1, 10));
    EXPECT_EQ(model.tasks[3].end, day(2024, 1, 2));
    EXPECT_EQ(model.tasks[4].start, day(2024, 1, 10)); // the latest end so far
    EXPECT_TRUE(model.tasks[5].isMilestone);
    EXPECT_EQ(model.tasks[5].end, day(2024, 2, 1));
    EXPECT_EQ(model.tasks[6].status, GanttTaskStatus::done);
    EXPECT_TRUE(model.tasks[6].isCritical);
    EXPECT_EQ(model.tasks[7].end, day(2024, 3, 15));
}

TEST(GanttParserTest, ReadsThePositionalTaskId) {
    const GanttModel model =
        parse(QStringLiteral("section A\nA task :a1, 2014-01-01, 30d\nAnother :after a1, 20d\n"
                             "Design :done, des1, 2024-01-06, 2024-01-08\n"
                             "Spec :des3, after des1, 5d\n"
                             "Both :b, after a1 des3, 1d"));
    ASSERT_EQ(model.tasks.size(), 5);
    EXPECT_EQ(model.tasks[0].id, QStringLiteral("a1"));
    EXPECT_EQ(model.tasks[0].end, day(2014, 1, 31));
    EXPECT_EQ(model.tasks[1].start, day(2014, 1, 31));
    EXPECT_EQ(model.tasks[2].id, QStringLiteral("des1"));
    EXPECT_EQ(model.tasks[2].status, GanttTaskStatus::done);
    EXPECT_EQ(model.tasks[3].id, QStringLiteral("des3"));
    EXPECT_EQ(model.tasks[3].start, day(2024, 1, 8));
    EXPECT_EQ(model.tasks[4].start, day(2024, 1, 13)); // the later of the two ends
    EXPECT_EQ(model.tasks[0].section, QStringLiteral("A"));
}

TEST(GanttParserTest, SkipsSettingsAndFailsWithoutTasks) {
    const GanttModel model =
        parse(QStringLiteral("axisFormat %m-%d\nexcludes weekends\ntodayMarker stroke-width:5px\n"
                             "First without date :5d\nA :2024-01-01, 1d"));
    ASSERT_EQ(model.tasks.size(), 1);
    EXPECT_EQ(model.tasks[0].name, QStringLiteral("A"));
    const QString source = QStringLiteral("gantt\ntitle Nothing\nOnly :5d");
    try {
        GanttParser().parse(source);
        ADD_FAILURE();
    } catch (const DiagramFormatError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("No gantt tasks found in input:\n") + source);
    }
    // Other formats are read in their own tokens, with ISO dates still understood.
    EXPECT_EQ(GanttParser::readDate(QStringLiteral("15.03.2024"), QStringLiteral("DD.MM.YYYY")),
              day(2024, 3, 15));
    EXPECT_EQ(GanttParser::readDate(QStringLiteral("03/15/2024"), QStringLiteral("MM/DD/YYYY")),
              day(2024, 3, 15));
    EXPECT_EQ(GanttParser::readDate(QStringLiteral("2024-01-01"), QStringLiteral("DD.MM.YYYY")),
              day(2024, 1, 1));
    EXPECT_FALSE(GanttParser::readDate(QStringLiteral("32.01.2024"), QStringLiteral("DD.MM.YYYY")).isValid());
    EXPECT_FALSE(GanttParser::readDate(QStringLiteral("soon"), QStringLiteral("DD.MM.YYYY")).isValid());
}

TEST(GanttLayoutTest, MapsDatesAndChoosesTicks) {
    const GanttModel model = parse(QStringLiteral("A :2024-01-01, 10d"));
    const GanttLayoutModel layout =
        GanttLayout().layout(model, DiagramConstraints{904, 1e9}, MermaidDiagramTheme::light());
    EXPECT_EQ(layout.width, 904);
    EXPECT_EQ(layout.chartRight, 800);
    EXPECT_EQ(layout.tasks[0].startX, 106);
    EXPECT_EQ(layout.tasks[0].endX, 800);
    ASSERT_GE(layout.ticks.size(), 2);
    EXPECT_EQ(layout.ticks[0].label, QStringLiteral("2024-01-01"));
    EXPECT_NEAR(layout.ticks[1].x - layout.ticks[0].x, 138.8, 0.01); // two-day steps
    const GanttLayoutModel wide = GanttLayout().layout(parse(QStringLiteral("A :2024-01-01, 700d")),
                                                       DiagramConstraints(), MermaidDiagramTheme::light());
    EXPECT_EQ(wide.width, 900);
    EXPECT_EQ(wide.ticks[0].label, QStringLiteral("2024-01"));
}

TEST(GanttLayoutTest, RoutesDependenciesAndBandsSections) {
    const GanttModel model =
        parse(QStringLiteral("section One\nDesign :d, 2024-01-01, 3d\nsection Two\nBuild :after d, 5d"));
    const GanttLayoutModel layout =
        GanttLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    ASSERT_EQ(layout.sections.size(), 2);
    EXPECT_LT(layout.sections[0].bottom, layout.sections[1].top + 1);
    ASSERT_EQ(layout.dependencyEdges.size(), 1);
    const GanttDependencyEdge& edge = layout.dependencyEdges[0];
    EXPECT_EQ(edge.xs.size(), edge.ys.size());
    EXPECT_DOUBLE_EQ(edge.xs.front(), layout.tasks[0].endX + 2);
    EXPECT_DOUBLE_EQ(edge.ys.front(), layout.tasks[0].y);
    EXPECT_DOUBLE_EQ(edge.xs.back(), layout.tasks[1].startX - 2);
    EXPECT_DOUBLE_EQ(edge.ys.back(), layout.tasks[1].y);
}

TEST(GanttLayoutTest, DrawsADayOfClockTimes) {
    const GanttModel model = GanttParser().parse(
        QStringLiteral("gantt\ndateFormat HH:mm\naxisFormat %H:%M\nsection Morning\nTalk :a1, 08:00, 90min\n"
                       "Coffee :after a1, 30m\nsection Afternoon\nLab :13:00, 2h"));
    ASSERT_EQ(model.tasks.size(), 3);
    EXPECT_EQ(GanttParser::readDurationSeconds(QStringLiteral("45m")), 2700);
    EXPECT_EQ(GanttParser::readDurationSeconds(QStringLiteral("30s")), 30);
    EXPECT_EQ(GanttParser::readDurationSeconds(QStringLiteral("1M")), std::nullopt); // a month, not a minute
    EXPECT_EQ(model.tasks[0].end.time(), QTime(9, 30));
    EXPECT_EQ(model.tasks[1].start.time(), QTime(9, 30));
    EXPECT_EQ(model.tasks[1].end.time(), QTime(10, 0));
    EXPECT_EQ(model.tasks[2].end.time(), QTime(15, 0));
    const GanttLayoutModel layout =
        GanttLayout().layout(model, DiagramConstraints{904, 1e9}, MermaidDiagramTheme::light());
    // 08:00 to 15:00 spans the chart; a 30-minute task is a fourteenth of it.
    const double chart = layout.chartRight - layout.chartLeft;
    EXPECT_NEAR(layout.tasks[0].startX, layout.chartLeft, 0.01);
    EXPECT_NEAR(layout.tasks[2].endX, layout.chartRight, 0.01);
    EXPECT_NEAR(layout.tasks[1].endX - layout.tasks[1].startX, chart / 14, 0.01);
    ASSERT_GE(layout.ticks.size(), 4);
    EXPECT_EQ(layout.ticks.front().label, QStringLiteral("08:00"));
    for (qsizetype i = 1; i < layout.ticks.size(); ++i)
        EXPECT_GT(layout.ticks[i].x, layout.ticks[i - 1].x + 50);
}

} // namespace
