/*
 * Tests the gantt parser and layout. parse() adds the gantt header and a YYYY-MM-DD date format to
 * each body. The parser resolves every task's start and end from written dates, durations, "after"
 * and "until" references, the latest end so far and excluded days. The static readers for dates
 * and durations are checked directly. GanttLayout maps those times onto x between chartLeft and
 * chartRight. It chooses tick dates and spacing and formats their labels with formatAxisDate. It
 * also shades excluded days, bands sections and routes dependency arrows between the bars of
 * tasks.
 */
#include "diagrams/error/mermaid_diagram_error.h"
#include "diagrams/gantt/gantt_axis_format.h"
#include "diagrams/gantt/gantt_layout.h"
#include "diagrams/gantt/gantt_parser.h"

#include "diagrams/core/diagram_text.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

using namespace quenda::diagrams;

namespace {

GanttModel parse(const QString& body) {
    return GanttParser().parse(QStringLiteral("gantt\ndateFormat YYYY-MM-DD\n") + body);
}

QDateTime day(int y, int m, int d) {
    // Midnight of the date, matching how tasks resolve under a date-only format.
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

TEST(GanttParserTest, ResolvesStartsEndsAndDependencies) {
    // Design ends 01-04 (3 days from 01-01), so Build starts 01-04 and ends 01-09. "One day" has
    // no duration and ends a day after its start. "Next" starts at the latest end so far, Fixed's
    // 01-10. A span of 2w from 03-01 ends 14 days later, on 03-15.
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
    // The id is the first token, or the one after "done". a1 ends 30 days after 2014-01-01, on
    // 01-31. des3 starts at des1's written end, 01-08, and ends 01-13. "Both" waits for the later
    // of a1 and des3, so it starts 2024-01-13.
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

// Excluded days do not count towards a duration, and ends are midnights after the last counted
// day. In the first case Friday counts, the weekend is skipped, and Monday and Tuesday complete 3
// days, ending Wednesday 01-10.
TEST(GanttParserTest, DurationsSkipExcludedDays) {
    const struct {
        const char* body;
        QDateTime start; // of the last task
        QDateTime end;
    } cases[] = {
        // Friday, then Monday and Tuesday.
        {"excludes weekends\nA :2024-01-05, 3d", day(2024, 1, 5), day(2024, 1, 10)},
        // Monday to Friday; the next task starts on the following Monday.
        {"excludes weekends\nA :a, 2024-01-01, 5d\nB :after a, 2d", day(2024, 1, 8), day(2024, 1, 10)},
        {"excludes weekends\nA :2024-01-01, 5d\nB :2d", day(2024, 1, 8), day(2024, 1, 10)},
        {"excludes 2024-01-02\nA :2024-01-01, 2d", day(2024, 1, 1), day(2024, 1, 4)},
        {"excludes sunday, 2024-01-08\nA :2024-01-06, 2d", day(2024, 1, 6), day(2024, 1, 10)},
        {"weekend friday\nexcludes weekends\nA :2024-01-04, 2d", day(2024, 1, 4), day(2024, 1, 8)},
        // The setting counts wherever it is written.
        {"A :2024-01-05, 2d\nexcludes weekends", day(2024, 1, 5), day(2024, 1, 9)},
        {"excludes Weekends\nA :2024-01-05, 1w", day(2024, 1, 5), day(2024, 1, 16)},
        // A written end date stays as written; so does a task without exclusions.
        {"excludes weekends\nA :2024-01-05, 2024-01-08", day(2024, 1, 5), day(2024, 1, 8)},
        {"A :2024-01-05, 3d", day(2024, 1, 5), day(2024, 1, 8)},
    };
    for (const auto& c : cases) {
        const GanttModel model = parse(QString::fromUtf8(c.body));
        EXPECT_EQ(model.tasks.back().start, c.start) << c.body;
        EXPECT_EQ(model.tasks.back().end, c.end) << c.body;
    }
    // Huge durations in many tasks end quickly.
    QString many = QStringLiteral("excludes weekends, 2024-12-25");
    // 500 chained tasks of 99999999 days each, with weekends and a holiday excluded, must parse in
    // under two seconds.
    for (int i = 0; i < 500; ++i)
        many += QStringLiteral("\nT%1 :99999999d").arg(i);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(parse(QStringLiteral("A :2024-01-01, 1d\n") + many).tasks.size(), 501);
    EXPECT_LT(timer.elapsed(), 2000);
    // Every day excluded: the duration cannot be met, and the parse still ends.
    const GanttModel all = parse(QStringLiteral(
        "excludes monday, tuesday, wednesday, thursday, friday, saturday, sunday\nA :2024-01-01, 3d\nB :5d"));
    ASSERT_EQ(all.tasks.size(), 2);
    EXPECT_GT(all.tasks[1].end, all.tasks[1].start);
}

TEST(GanttParserTest, EndsATaskWhereTheOneItWaitsForStarts) {
    const struct {
        const char* body;
        QDateTime end; // of the task named B
    } cases[] = {
        {"B :2024-01-02, until c\nC :c, 2024-01-10, 1d", day(2024, 1, 10)},
        {"C :c, 2024-01-10, 1d\nB :2024-01-02, until c", day(2024, 1, 10)},
        {"B :2024-01-02, until Later task\nLater task :2024-01-08, 1d", day(2024, 1, 8)},
        {"B :2024-01-02, until nothing", day(2024, 1, 3)},
        {"C :c, 2024-01-01, 1d\nB :2024-01-05, until c", day(2024, 1, 6)},
    };
    for (const auto& c : cases) {
        const GanttModel model = parse(QString::fromUtf8(c.body));
        const auto b = std::find_if(model.tasks.cbegin(), model.tasks.cend(),
                                    [](const GanttTask& t) { return t.name == u"B"; });
        ASSERT_NE(b, model.tasks.cend()) << c.body;
        EXPECT_EQ(b->end, c.end) << c.body;
    }
}

TEST(GanttParserTest, SkipsSettingsAndFailsWithoutTasks) {
    // Setting lines such as axisFormat and todayMarker are not tasks. The first task has no date
    // and no earlier task to follow, so A is the only task kept.
    const GanttModel model =
        parse(QStringLiteral("axisFormat %m-%d\nexcludes weekends\ntodayMarker stroke-width:5px\n"
                             "First without date :5d\nA :2024-01-01, 1d"));
    ASSERT_EQ(model.tasks.size(), 1);
    EXPECT_EQ(model.tasks[0].name, QStringLiteral("A"));
    const QString source = QStringLiteral("gantt\ntitle Nothing\nOnly :5d");
    // If the parse does not throw, ADD_FAILURE marks the test failed. The error message quotes the
    // whole source after its fixed prefix.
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
    // At width 904 the chart runs from 106 to 800, that is 694 pixels for 10 days, or 69.4 per
    // day, so ticks two days apart are 138.8 apart.
    const GanttLayoutModel layout =
        GanttLayout().layout(model, DiagramConstraints{904, 1e9}, MermaidDiagramTheme::light());
    EXPECT_EQ(layout.width, 904);
    EXPECT_EQ(layout.chartRight, 800);
    EXPECT_EQ(layout.tasks[0].startX, 106);
    EXPECT_EQ(layout.tasks[0].endX, 800);
    ASSERT_GE(layout.ticks.size(), 2);
    EXPECT_EQ(layout.ticks[0].label, QStringLiteral("2024-01-01"));
    EXPECT_NEAR(layout.ticks[1].x - layout.ticks[0].x, 138.8, 0.01); // two-day steps
    // Default constraints give a width of 900, and a span of nearly two years gets ticks labelled
    // by month.
    const GanttLayoutModel wide = GanttLayout().layout(parse(QStringLiteral("A :2024-01-01, 700d")),
                                                       DiagramConstraints(), MermaidDiagramTheme::light());
    EXPECT_EQ(wide.width, 900);
    EXPECT_EQ(wide.ticks[0].label, QStringLiteral("2024-01"));
}

TEST(GanttLayoutTest, FormatsTickLabelsAsTheAxisFormatSays) {
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const struct {
        const char* format;
        const char* label;
    } cases[] = {
        {"%Y-%m-%d", "2024-03-05"},
        {"%b %e", "Mar  5"},
        {"%-d %B", "5 March"},
        {"%a %H:%M", "Tue 14:07"},
        {"%I:%M %p", "02:07 PM"},
        {"%d/%m/%y", "05/03/24"},
        {"W%V", "W10"},
        {"%U %W", "09 10"},
        {"%j", "065"},
        {"100%% %Q", "100% %Q"},
        {"%A %S", "Tuesday 09"},
        {"%m月%d日", "03月05日"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAxisDate(at, QString::fromUtf8(c.format)), QString::fromUtf8(c.label)) << c.format;

    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    // 60 days from 1 January 2024 end on 1 March (31 + 29), so the first and last ticks fall on
    // the span's ends.
    const GanttLayoutModel layout = GanttLayout().layout(
        parse(QStringLiteral("axisFormat %b %d\nA :2024-01-01, 60d")), DiagramConstraints{904, 1e9}, theme);
    ASSERT_GE(layout.ticks.size(), 3);
    EXPECT_EQ(layout.ticks[0].label, QStringLiteral("Jan 01"));
    EXPECT_EQ(layout.ticks.back().label, QStringLiteral("Mar 01"));
    // Labels of a long format stay apart.
    const GanttLayoutModel longLabels =
        GanttLayout().layout(parse(QStringLiteral("axisFormat %A, %d %B %Y\nA :2024-01-01, 20d")),
                             DiagramConstraints{904, 1e9}, theme);
    // A long sample label at size 11 sets the least distance allowed between neighbouring ticks.
    const double width =
        measureTextLine(QStringLiteral("Wednesday, 20 September 2024"), theme.labelTextStyle.withSize(11))
            .width();
    for (qsizetype i = 1; i < longLabels.ticks.size(); ++i)
        EXPECT_GE(longLabels.ticks[i].x - longLabels.ticks[i - 1].x, width) << i;
}

TEST(GanttLayoutTest, PlacesTicksAtTheWrittenInterval) {
    const MermaidDiagramTheme theme = MermaidDiagramTheme::light();
    auto ticksOf = [&](const char* body) {
        return GanttLayout()
            .layout(parse(QString::fromUtf8(body)), DiagramConstraints{1200, 1e9}, theme)
            .ticks;
    };
    // Weekly ticks on the chart's first weekday (Sunday unless `weekday` says otherwise).
    for (const auto& [body, weekday] :
         {std::pair{"tickInterval 1week\nA :2024-01-03, 60d", int(Qt::Sunday)},
          std::pair{"tickInterval 1week\nweekday monday\nA :2024-01-03, 60d", int(Qt::Monday)}}) {
        const QList<GanttLayoutTick> ticks = ticksOf(body);
        ASSERT_GE(ticks.size(), 8) << body;
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].date.date().dayOfWeek(), weekday) << body;
            if (i > 0) {
                EXPECT_EQ(ticks[i - 1].date.daysTo(ticks[i].date), 7) << body;
            }
        }
    }
    // A monthly interval puts every tick on the first of a month, even though the task starts on
    // the 10th.
    const QList<GanttLayoutTick> months = ticksOf("tickInterval 1month\nA :2024-01-10, 200d");
    ASSERT_GE(months.size(), 6);
    for (const GanttLayoutTick& t : months)
        EXPECT_EQ(t.date.date().day(), 1);
    // Daily ticks over a year would overlap: every so many days instead, still whole days apart.
    const QList<GanttLayoutTick> daily = ticksOf("tickInterval 1day\nA :2024-01-01, 365d");
    ASSERT_GE(daily.size(), 3);
    const qint64 step = daily[0].date.daysTo(daily[1].date);
    EXPECT_GT(step, 1);
    for (qsizetype i = 1; i < daily.size(); ++i) {
        EXPECT_EQ(daily[i - 1].date.daysTo(daily[i].date), step);
        EXPECT_GT(daily[i].x - daily[i - 1].x, 60);
    }
}

TEST(GanttLayoutTest, ShadesExcludedDays) {
    const GanttLayoutModel layout =
        GanttLayout().layout(parse(QStringLiteral("excludes weekends\nA :2024-01-01, 11d")),
                             DiagramConstraints{904, 1e9}, MermaidDiagramTheme::light());
    // Eleven working days from Monday the 1st end with Monday the 15th: two weekends lie inside.
    ASSERT_EQ(layout.excludedRanges.size(), 2);
    const double perDay = (layout.chartRight - layout.chartLeft) / 15;
    EXPECT_NEAR(layout.excludedRanges[0].startX, layout.chartLeft + 5 * perDay, 0.01);
    EXPECT_NEAR(layout.excludedRanges[0].endX - layout.excludedRanges[0].startX, 2 * perDay, 0.01);
    EXPECT_NEAR(layout.excludedRanges[1].startX, layout.chartLeft + 12 * perDay, 0.01);
}

TEST(GanttLayoutTest, RoutesDependenciesAndBandsSections) {
    const GanttModel model =
        parse(QStringLiteral("section One\nDesign :d, 2024-01-01, 3d\nsection Two\nBuild :after d, 5d"));
    const GanttLayoutModel layout =
        GanttLayout().layout(model, DiagramConstraints(), MermaidDiagramTheme::light());
    ASSERT_EQ(layout.sections.size(), 2);
    // The first section's band ends no more than a pixel below the top of the next band.
    EXPECT_LT(layout.sections[0].bottom, layout.sections[1].top + 1);
    ASSERT_EQ(layout.dependencyEdges.size(), 1);
    const GanttDependencyEdge& edge = layout.dependencyEdges[0];
    EXPECT_EQ(edge.xs.size(), edge.ys.size());
    // The arrow leaves 2 pixels right of Design's end on Design's row and arrives 2 pixels left of
    // Build's start on Build's row.
    EXPECT_DOUBLE_EQ(edge.xs.front(), layout.tasks[0].endX + 2);
    EXPECT_DOUBLE_EQ(edge.ys.front(), layout.tasks[0].y);
    EXPECT_DOUBLE_EQ(edge.xs.back(), layout.tasks[1].startX - 2);
    EXPECT_DOUBLE_EQ(edge.ys.back(), layout.tasks[1].y);
}

TEST(GanttLayoutTest, DrawsADayOfClockTimes) {
    // With dateFormat HH:mm, times are read on one day. 90min from 08:00 ends at 09:30. Coffee,
    // 30m after the talk, ends at 10:00, and Lab, 2h from 13:00, ends at 15:00.
    const GanttModel model = GanttParser().parse(
        QStringLiteral("gantt\ndateFormat HH:mm\naxisFormat %H:%M\nsection Morning\nTalk :a1, 08:00, 90min\n"
                       "Coffee :after a1, 30m\nsection Afternoon\nLab :13:00, 2h"));
    ASSERT_EQ(model.tasks.size(), 3);
    EXPECT_EQ(GanttParser::readDurationSeconds(QStringLiteral("45m")), 2700);
    EXPECT_EQ(GanttParser::readDurationSeconds(QStringLiteral("30s")), 30);
    // An uppercase M means months, which this reader does not turn into seconds, so it returns no
    // value.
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
    // Clock-time ticks start at 08:00 and lie more than 50 pixels apart.
    for (qsizetype i = 1; i < layout.ticks.size(); ++i)
        EXPECT_GT(layout.ticks[i].x, layout.ticks[i - 1].x + 50);
}

} // namespace
