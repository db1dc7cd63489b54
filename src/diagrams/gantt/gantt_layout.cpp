/*
 * Lays out a Gantt chart in one pass. It finds the earliest start and latest end, builds a
 * time-to-x mapping across the chart width, and stacks one row per task under section headers in
 * task order. It then chooses axis ticks, shades excluded days and routes dependency arrows, all
 * from the row positions already computed. Charts whose tasks carry clock times and span under two
 * days are mapped by the second and ticked by minutes; the others are mapped by whole hours and
 * ticked by days. A written tick interval is used when it fits, otherwise a step is chosen that
 * keeps labels a set spacing apart.
 */
#include "diagrams/gantt/gantt_layout.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/core/diagram_text.h"
#include "diagrams/gantt/gantt_axis_format.h"

#include <QHash>
#include <cmath>
#include <functional>

namespace quenda::diagrams {

namespace {

// Lookup key for ids, names and references: trimmed and lower-cased, so ` Build ` and `build`
// match.
QString key(const QString& text) {
    return syntax::trimmed(text).toLower();
}

// Drops every character that syntax::isSpace accepts, inner ones included, which gives a looser
// third match for references.
QString withoutSpaces(const QString& text) {
    QString result;
    for (const QChar c : text) {
        if (!syntax::isSpace(c))
            result += c;
    }
    return result;
}

// Month and day are zero-padded to two digits; monthDay drops the year and yearMonth drops the
// day.
QString tickLabel(const QDate& date, TickLabelMode mode) {
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    switch (mode) {
    case TickLabelMode::fullDate:
        return QString::number(date.year()) + u'-' + month + u'-' + day;
    case TickLabelMode::monthDay:
        return month + u'-' + day;
    case TickLabelMode::yearMonth:
        return QString::number(date.year()) + u'-' + month;
    }
    return {};
}

// The next tick after `at` for a written interval.
QDateTime nextTick(const QDateTime& at, const GanttTickInterval& interval) {
    using Unit = GanttTickInterval::Unit;
    switch (interval.unit) {
    case Unit::minute:
        // The 64-bit factor keeps large counts from overflowing int before the seconds are added.
        return at.addSecs(60LL * interval.count);
    case Unit::hour:
        return at.addSecs(3600LL * interval.count);
    case Unit::day:
        return at.addDays(interval.count);
    case Unit::week:
        return at.addDays(7LL * interval.count);
    case Unit::month:
        return at.addMonths(interval.count);
    }
    return at.addDays(1);
}

// The first tick of a written interval: on the unit's boundary at or before the start (weeks on
// the chart's first weekday, months on the first of the month).
QDateTime firstTick(const QDateTime& start, const GanttTickInterval& interval, int weekStart) {
    using Unit = GanttTickInterval::Unit;
    const QDate day = start.date();
    switch (interval.unit) {
    case Unit::minute:
        return QDateTime(day, QTime(start.time().hour(), start.time().minute()));
    case Unit::hour:
        return QDateTime(day, QTime(start.time().hour(), 0));
    case Unit::day:
        return QDateTime(day, QTime(0, 0));
    case Unit::week:
        // Steps back to the latest weekStart: from a Wednesday (3) with weekStart Sunday (7), (3 -
        // 7 + 7) % 7 = 3 days back lands on Sunday; on weekStart itself it steps back 0.
        return QDateTime(day.addDays(-((day.dayOfWeek() - weekStart + 7) % 7)), QTime(0, 0));
    case Unit::month:
        return QDateTime(QDate(day.year(), day.month(), 1), QTime(0, 0));
    }
    return QDateTime(day, QTime(0, 0));
}

// Ticks every written interval from the start's boundary to the end; when their labels would
// run into each other every second (third, ...) interval is kept. Empty when even that gives more
// than a few hundred ticks.
QList<GanttLayoutTick> intervalTicks(const QDateTime& minStart, const QDateTime& maxEnd,
                                     GanttTickInterval interval, int weekStart,
                                     const std::function<double(const QDateTime&)>& xOf,
                                     const std::function<QString(const QDateTime&)>& label,
                                     double labelWidth) {
    QList<GanttLayoutTick> ticks;
    // Tries the written interval, then 2, 4 and so on up to 64 times it, and returns the first set
    // whose neighbouring ticks are at least labelWidth apart; a set of more than 400 ticks is
    // dropped and the next doubling is tried.
    for (int stretch = 1; stretch <= 64; stretch *= 2) {
        GanttTickInterval step = interval;
        step.count = interval.count * stretch;
        ticks.clear();
        // The boundary uses the unstretched unit, but stepping uses the stretched one, so the
        // first kept tick is the first stretched step at or after minStart.
        QDateTime at = firstTick(minStart, interval, weekStart);
        while (at < minStart)
            at = nextTick(at, step);
        for (; at <= maxEnd && ticks.size() <= 400; at = nextTick(at, step))
            ticks.append(GanttLayoutTick{at, label(at), xOf(at)});
        if (ticks.size() > 400)
            continue;
        bool apart = true;
        for (qsizetype i = 1; i < ticks.size(); ++i)
            apart = apart && ticks[i].x - ticks[i - 1].x >= labelWidth;
        if (apart)
            return ticks;
    }
    // An empty result makes the caller fall back to automatic ticks.
    return {};
}

} // namespace

GanttLayoutModel GanttLayout::layout(const GanttModel& model, const DiagramConstraints& constraints,
                                     const MermaidDiagramTheme& theme) const {
    GanttLayoutModel out;
    out.title = model.title;
    // An unbounded, infinite or non-positive width falls back to the default.
    const double W =
        constraints.hasBoundedWidth() && std::isfinite(constraints.maxWidth) && constraints.maxWidth > 0
            ? constraints.maxWidth
            : kDefaultWidth;
    // Leaves 104 on the right but never less than 346: W = 900 gives 796, and any W below 450
    // gives 346.
    const double chartRight = qMax(W - 104, 346.0);
    out.chartLeft = kChartLeft;
    out.chartRight = chartRight;
    out.width = W;
    // With no tasks, only the width and the chart edges are set.
    if (model.tasks.isEmpty())
        return out;

    QDateTime minStart = model.tasks.front().start;
    QDateTime maxEnd = model.tasks.front().end;
    for (const GanttTask& t : model.tasks) {
        if (t.start < minStart)
            minStart = t.start;
        if (t.end > maxEnd)
            maxEnd = t.end;
    }
    // An empty or inverted overall range is widened to one day, so the mappings below never divide
    // by zero.
    if (maxEnd <= minStart)
        maxEnd = minStart.addSecs(24 * 3600);
    // H is the range in whole hours, at least 24: a range of 3 hours outside clock mode fills only
    // the left 3/24 of the chart.
    const qint64 H = qMax<qint64>(24, minStart.secsTo(maxEnd) / 3600);
    // A chart of clock times (a task starting or ending other than at midnight) within two days
    // is scaled by the second, with clock-time ticks; others by the hour, with date ticks.
    bool clockTimes = false;
    for (const GanttTask& t : model.tasks)
        clockTimes = clockTimes || t.start.time() != QTime(0, 0) || t.end.time() != QTime(0, 0);
    const qint64 S = minStart.secsTo(maxEnd);
    const bool clock = clockTimes && S < 2 * 24 * 3600;
    // Times are clamped to the chart range. In clock mode they are placed to the second; otherwise
    // they are cut to whole hours, so with H = 48 a moment 30.5 hours in lands at 30/48 of the
    // width past kChartLeft.
    auto xOf = [&](const QDateTime& t) {
        if (clock)
            return kChartLeft +
                   double(qBound<qint64>(0, minStart.secsTo(t), S)) / double(S) * (chartRight - kChartLeft);
        const qint64 h = qBound<qint64>(0, minStart.secsTo(t) / 3600, H);
        return kChartLeft + (double(h) / double(H)) * (chartRight - kChartLeft);
    };

    const bool hasTitle = model.title && !model.title->isEmpty();
    const double titleHeight = hasTitle ? 56 : 24;
    // The axis sits 18 below the title area (56 with a title, 24 without), and the first row
    // starts 24 below the axis.
    out.axisY = titleHeight + 18;
    double y = out.axisY + 24;
    std::optional<QString> current;
    bool open = false;
    for (const GanttTask& t : model.tasks) {
        // A header opens only when a task names a section other than the open one. A task without
        // a section stays in the open section, which grows to cover it.
        if (t.section && (!open || t.section != current)) {
            y += 18;
            out.sections.append(GanttLayoutSection{*t.section, y, y - 8, y + 16});
            open = true;
            current = t.section;
            y += 20;
        }
        GanttLayoutTask laid;
        laid.name = t.name;
        laid.id = t.id;
        laid.status = t.status;
        laid.isCritical = t.isCritical;
        laid.isMilestone = t.isMilestone;
        // Rows are 44 apart. A task's y is 15 below its row's top, and an open section's bottom is
        // pushed to 38 below that top.
        laid.y = y + 15;
        laid.startX = xOf(t.start);
        laid.endX = xOf(t.end);
        out.tasks.append(laid);
        if (open)
            out.sections.back().bottom = y + 38;
        y += 44;
    }
    // The early return for no tasks keeps back() valid here.
    out.chartBottom = out.tasks.back().y + 23;
    out.height = y + 24;

    // Ticks. A written axis format labels them and sets their spacing by its widest label; a
    // written interval places them.
    const DiagramTextStyle tickStyle = theme.labelTextStyle.withSize(kTickLabelSize);
    double formatSpacing = 0;
    if (model.axisFormat) {
        // The widest label among the range's ends and a fixed sample moment, plus 16, becomes the
        // minimum tick gap for a written format.
        for (const QDateTime& sample : {minStart, maxEnd, QDateTime(QDate(2024, 9, 25), QTime(23, 58))})
            formatSpacing = qMax(
                formatSpacing, measureTextLine(formatAxisDate(sample, *model.axisFormat), tickStyle).width());
        formatSpacing += 16;
    }
    auto labelOf = [&](const QDateTime& at, const QString& automatic) {
        return model.axisFormat ? formatAxisDate(at, *model.axisFormat) : automatic;
    };
    if (model.tickInterval) {
        // Without a format, HH:mm labels need 56 and full dates 92.
        const double spacing = model.axisFormat ? formatSpacing : (clock ? 56 : 92);
        out.ticks = intervalTicks(
            minStart, maxEnd, *model.tickInterval, model.weekStart, xOf,
            [&](const QDateTime& at) {
                return labelOf(at, clock ? at.time().toString(QStringLiteral("HH:mm"))
                                         : tickLabel(at.date(), TickLabelMode::fullDate));
            },
            spacing);
    }
    // Automatic ticks are built only when no interval is written or every doubling of it failed.
    if (!out.ticks.isEmpty()) {
        // placed by the written interval
    } else if (clock) {
        const qint64 span = qMax<qint64>(60, S);
        const double spacing = qMax(56.0, formatSpacing);
        qint64 step = 24 * 3600;
        // Takes the smallest step whose ceil(span / step) ticks still leave spacing between them.
        // With chartRight 796 (690 wide), a 6-hour span and spacing 56, steps of 1 to 15 minutes
        // fail and 30 minutes gives 12 ticks 57.5 apart. If nothing fits, the step stays one day.
        for (const qint64 minutes : {1, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720}) {
            if ((chartRight - kChartLeft) / std::ceil(double(span) / (minutes * 60)) >= spacing) {
                step = minutes * 60;
                break;
            }
        }
        const QDateTime day(minStart.date(), QTime(0, 0));
        // Rounds up to the next multiple of step since that day's midnight: with a 30-minute step
        // and minStart 09:10, (33000 + 1799) / 1800 * 1800 = 34200 seconds, which is 09:30.
        QDateTime at = day.addSecs((day.secsTo(minStart) + step - 1) / step * step);
        for (; at <= maxEnd; at = at.addSecs(step))
            out.ticks.append(
                GanttLayoutTick{at, labelOf(at, at.time().toString(QStringLiteral("HH:mm"))), xOf(at)});
    } else {
        const qint64 D = qMax<qint64>(1, minStart.daysTo(maxEnd));
        TickLabelMode mode = TickLabelMode::yearMonth;
        double spacing = 64;
        // Label detail and gap shrink as the range grows: full dates 92 apart up to 40 days,
        // month-day 56 apart up to 180 days, year-month 64 apart beyond that.
        if (D <= 40) {
            mode = TickLabelMode::fullDate;
            spacing = 92;
        } else if (D <= 180) {
            mode = TickLabelMode::monthDay;
            spacing = 56;
        }
        if (model.axisFormat)
            spacing = formatSpacing;
        int step = 90;
        // With D = 120 and spacing 56 on a 690-wide chart, steps 1 to 7 fail and 10 days gives 690
        // / 12 = 57.5, so it is taken; if none fits, 90 is kept.
        for (const int candidate : {1, 2, 3, 5, 7, 10, 14, 21, 30, 60, 90}) {
            if ((chartRight - kChartLeft) / std::ceil(double(D) / candidate) >= spacing) {
                step = candidate;
                break;
            }
        }
        // Very long ranges step further so that the tick count stays small.
        while (double(D) / step > 400)
            step *= 2;
        const QDate first = minStart.date();
        const QDate last = maxEnd.date();
        QList<GanttLayoutTick> ticks;
        for (QDate d = first; d <= last; d = d.addDays(step)) {
            const QDateTime at(d, QTime(0, 0));
            ticks.append(GanttLayoutTick{at, labelOf(at, tickLabel(d, mode)), xOf(at)});
        }
        // The last day always gets a tick, even when the step overshoots it.
        if (ticks.isEmpty() || ticks.back().date.date() != last) {
            const QDateTime at(last, QTime(0, 0));
            ticks.append(GanttLayoutTick{at, labelOf(at, tickLabel(last, mode)), xOf(at)});
        }
        // Thinning keeps the first and last ticks and each middle tick at least spacing past the
        // last kept one. The last kept middle tick is dropped when it sits closer to the end than
        // spacing - 16 (written format) or 0.72 * spacing (automatic), unless it is the first
        // tick.
        if (ticks.size() >= 3) {
            QList<GanttLayoutTick> kept{ticks.front()};
            for (qsizetype i = 1; i + 1 < ticks.size(); ++i) {
                if (ticks[i].x >= kept.back().x + spacing)
                    kept.append(ticks[i]);
            }
            if (ticks.back().x - kept.back().x < (model.axisFormat ? spacing - 16 : 0.72 * spacing) && kept.size() > 1)
                kept.removeLast();
            kept.append(ticks.back());
            ticks = kept;
        }
        out.ticks = ticks;
    }

    // Excluded days, merged into stretches, for charts of up to a few years.
    if (!model.excludes.isEmpty() && minStart.daysTo(maxEnd) <= 3 * 366) {
        for (QDate d = minStart.date(); QDateTime(d, QTime(0, 0)) < maxEnd; d = d.addDays(1)) {
            if (!model.excludes.contains(d))
                continue;
            const double from = xOf(QDateTime(d, QTime(0, 0)));
            const double to = xOf(QDateTime(d.addDays(1), QTime(0, 0)));
            if (!out.excludedRanges.isEmpty() && qAbs(out.excludedRanges.back().endX - from) < 0.01)
                out.excludedRanges.back().endX = to;
            else if (to > from)
                out.excludedRanges.append(GanttExcludedRange{from, to});
        }
    }

    // Dependency arrows.
    QHash<QString, int> byId, byName, byBare;
    // QHash::insert replaces an existing key, so a repeated id or name resolves to the last such
    // task.
    for (qsizetype i = 0; i < out.tasks.size(); ++i) {
        const GanttLayoutTask& t = out.tasks[i];
        if (t.id && !syntax::trimmed(*t.id).isEmpty())
            byId.insert(key(*t.id), int(i));
        byName.insert(key(t.name), int(i));
        byBare.insert(key(withoutSpaces(t.name)), int(i));
    }
    // An id match wins over a name match, which wins over the space-free name; -1 means no match.
    auto find = [&](const QString& ref) -> int {
        const QString k = key(ref);
        if (byId.contains(k))
            return byId.value(k);
        if (byName.contains(k))
            return byName.value(k);
        return byBare.value(key(withoutSpaces(ref)), -1);
    };
    struct Made {
        int from;
        int to;
    };
    QList<Made> made;
    // Model tasks and laid tasks share indexes, because one laid task was appended per model task.
    for (qsizetype ti = 0; ti < model.tasks.size(); ++ti) {
        const GanttTask& task = model.tasks[ti];
        if (task.dependencies.isEmpty())
            continue;
        const int self = int(ti);
        const GanttLayoutTask& dependent = out.tasks[self];
        // The arrow ends at (f, g), 2 left of the dependent's start on its row; it starts at (u,
        // v), 8 right of a milestone's start or 2 right of the later bar end.
        const double f = dependent.startX - 2;
        const double g = dependent.y;
        for (const QString& ref : task.dependencies) {
            const int pre = find(ref);
            // Unknown references and references to the task itself draw nothing.
            if (pre < 0 || pre == self)
                continue;
            const GanttLayoutTask& p = out.tasks[pre];
            const double u = p.isMilestone ? p.startX + 8 : qMax(p.startX, p.endX) + 2;
            const double v = p.y;
            int F = 0, G = 0, M = 0;
            // Earlier arrows shift the vertical lane: 10 right for each earlier arrow between the
            // same pair in either direction, 10 more for an odd count from this predecessor (F),
            // and 5 more for an odd count into this dependent (G).
            for (const Made& e : made) {
                F += e.from == pre;
                G += e.to == self;
                M += (e.from == pre && e.to == self) || (e.from == self && e.to == pre);
            }
            const double c = chartRight - 8;
            double L = c;
            // The lane starts 28 right of the later of u and f and is clamped to [u + 16, c]; u =
            // 300 and f = 400 with no earlier arrows give L = 428.
            if (c >= u + 16) {
                L = qMax(u, f) + 28 + 10 * M + (F % 2 ? 10 : 0) + (G % 2 ? 5 : 0);
                L = qBound(u + 16, L, c);
            }
            // a and b are the bends before and after the lane, each kept at least 8 left of it.
            const double a = qMin(L - 8, u + 14);
            const double b = qMin(L - 8, f - 6);
            GanttDependencyEdge edge;
            // When the six-point route has no room (lane squeezed, an end within 14 of chartRight,
            // or b not more than 2 past a), the arrow goes across at v to one lane, down to g,
            // then across to f.
            if (c < u + 16 || u >= chartRight - 14 || f >= chartRight - 14 || b <= a + 2) {
                double lane = c;
                if (c >= u + 10)
                    lane = qBound(u + 10, qMax(u + 16, f - 12), c);
                edge.xs = {u, lane, lane, f};
                edge.ys = {v, v, g, g};
            } else {
                edge.xs = {u, a, L, L, b, f};
                edge.ys = {v, v, v, g, g, g};
            }
            out.dependencyEdges.append(edge);
            // Recorded after the arrow is drawn, so the counts above see only earlier arrows.
            made.append({pre, self});
        }
    }
    return out;
}

} // namespace quenda::diagrams
