/*
 * Turns `gantt` source text into a GanttModel. The first pass strips `%%` comments, drops blank
 * lines and anything up to and including the header line, and collects the rest. readCalendar then
 * reads the calendar settings from every line, so durations honour `excludes` wherever it is
 * written. The main loop reads the other settings in order and builds tasks. Each task's start
 * comes from its own date, from the `after` tasks already indexed in TaskIndex, or from the latest
 * end so far. A last pass resolves `until` ends against all tasks, and an empty result throws.
 */
#include "diagrams/gantt/gantt_parser.h"

#include "diagrams/core/diagram_syntax.h"
#include "diagrams/error/mermaid_diagram_error.h"

#include <QHash>

namespace quenda::diagrams {

namespace {

using syntax::ecmaRegex;

// Compiled expressions shared by every parse. The task-line patterns are anchored to the whole
// trimmed line, and the value patterns to a whole item. `\d{1,4}` keeps a tick count at 9999 or
// below.
struct Patterns {
    QRegularExpression header = ecmaRegex(R"re(^\s*gantt\b)re", true);
    QRegularExpression title = ecmaRegex(R"re(^\s*title\s+(.+?)\s*$)re", true);
    QRegularExpression dateFormat = ecmaRegex(R"re(^\s*dateFormat\s+(.+?)\s*$)re", true);
    QRegularExpression section = ecmaRegex(R"re(^\s*section\s+(.+?)\s*$)re", true);
    QRegularExpression axisFormat = ecmaRegex(R"re(^\s*axisFormat\s+(.+?)\s*$)re", true);
    QRegularExpression tickInterval =
        ecmaRegex(R"re(^\s*tickInterval\s+(\d{1,4})\s*(minute|hour|day|week|month)s?\s*$)re", true);
    QRegularExpression excludes = ecmaRegex(R"re(^\s*excludes\s+(.+?)\s*$)re", true);
    QRegularExpression weekend = ecmaRegex(R"re(^\s*weekend\s+(friday|saturday)\s*$)re", true);
    QRegularExpression weekday = ecmaRegex(R"re(^\s*weekday\s+(\w+)\s*$)re", true);
    // Settings that are no tasks even when they hold a colon.
    QRegularExpression directive = ecmaRegex(
        R"re(^\s*(axisFormat|tickInterval|excludes|includes|todayMarker|weekday|weekend|inclusiveEndDates|topAxis|displayMode|click|accTitle|accDescr)\b)re",
        true);
    QRegularExpression isoDate = ecmaRegex(R"re(^(\d{4})-(\d{2})-(\d{2})$)re");
    QRegularExpression slashDate = ecmaRegex(R"re(^(\d{4})/(\d{2})/(\d{2})$)re");
    QRegularExpression days = ecmaRegex(R"re(^(\d+(?:\.\d+)?)d$)re");
    QRegularExpression weeks = ecmaRegex(R"re(^(\d+(?:\.\d+)?)w$)re");
    QRegularExpression hours = ecmaRegex(R"re(^(\d+(?:\.\d+)?)h$)re");
    // The alternation still matches "90min": `m` fails at `$`, so the engine backtracks to `min`.
    QRegularExpression minutes = ecmaRegex(R"re(^(\d+(?:\.\d+)?)(?:m|min)$)re");
    QRegularExpression seconds = ecmaRegex(R"re(^(\d+(?:\.\d+)?)s$)re");
};

// A function-local static is built on the first call, with thread-safe initialisation, and reused
// afterwards, so the expressions compile once per process.
const Patterns& patterns() {
    static const Patterns instance;
    return instance;
}

// Normalised lookup key: trimmed and lower-cased, so ids, names and references match whatever
// their case or surrounding spaces.
QString key(const QString& text) {
    return syntax::trimmed(text).toLower();
}

QString withoutSpaces(const QString& text) {
    QString result;
    for (const QChar c : text) {
        if (!syntax::isSpace(c))
            result += c;
    }
    return result;
}

// Example: dayOf(2024, 2, 30) goes from 1 January to 1 February, then 29 days on, giving 1 March,
// since 2024 is a leap year. A month of 00 steps back into December of the year before.
QDateTime dayOf(int year, int month, int day) {
    // Out-of-range months and days roll over into the following ones.
    QDate date(year, 1, 1);
    date = date.addMonths(month - 1).addDays(day - 1);
    return QDateTime(date, QTime(0, 0));
}

// The end times of the tasks read so far, found by id, by name or by name with spaces removed.
// Only earlier tasks are present, so `after` cannot point forward. A repeated key keeps the last
// task added, because QHash::insert replaces.
class TaskIndex {
public:
    void add(const GanttTask& task) {
        // A blank or whitespace-only id is not indexed, which keeps an empty key from matching an
        // empty reference.
        if (task.id && !syntax::trimmed(*task.id).isEmpty())
            _byId.insert(key(*task.id), task.end);
        _byName.insert(key(task.name), task.end);
        _byBareName.insert(key(withoutSpaces(task.name)), task.end);
        if (!_latest.isValid() || task.end > _latest)
            _latest = task.end;
    }
    // Lookup order is id, then exact name, then spaceless name. For example, "designdoc" finds a
    // task named "Design Doc" only when no id or exact name matches first.
    std::optional<QDateTime> endOf(const QString& reference) const {
        const QString k = key(reference);
        if (_byId.contains(k))
            return _byId.value(k);
        if (_byName.contains(k))
            return _byName.value(k);
        const QString bare = key(withoutSpaces(reference));
        if (_byBareName.contains(bare))
            return _byBareName.value(bare);
        return std::nullopt;
    }
    bool knows(const QString& reference) const { return endOf(reference).has_value(); }
    QDateTime latest() const { return _latest; }

private:
    QHash<QString, QDateTime> _byId;
    QHash<QString, QDateTime> _byName;
    QHash<QString, QDateTime> _byBareName;
    QDateTime _latest;
};

// The Qt date-time format for a format written in the reference grammar's tokens (YYYY, YY,
// MM, M, DD, D, HH, H, mm, ss), literal separators kept; empty when it has other letters. A
// time-only format (`HH:mm`) reads times of one day (1 January 1900 in Qt's reading).
QString qtDateFormat(const QString& format) {
    // Tokens are tried in list order, longer before shorter (YYYY before YY, MM before M), so
    // "YYYY" is never read as two "YY". startsWith is case-sensitive, which keeps MM (month) apart
    // from mm (minute). Example: "DD/MM/YYYY" becomes "dd/MM/yyyy".
    static const QList<std::pair<QString, QString>> tokens = {
        {QStringLiteral("YYYY"), QStringLiteral("yyyy")}, {QStringLiteral("YY"), QStringLiteral("yy")},
        {QStringLiteral("MM"), QStringLiteral("MM")},     {QStringLiteral("M"), QStringLiteral("M")},
        {QStringLiteral("DD"), QStringLiteral("dd")},     {QStringLiteral("D"), QStringLiteral("d")},
        {QStringLiteral("HH"), QStringLiteral("HH")},     {QStringLiteral("H"), QStringLiteral("H")},
        {QStringLiteral("mm"), QStringLiteral("mm")},     {QStringLiteral("ss"), QStringLiteral("ss")},
    };
    QString out;
    bool anyToken = false;
    for (qsizetype i = 0; i < format.size();) {
        bool matched = false;
        for (const auto& [token, qt] : tokens) {
            if (QStringView(format).mid(i).startsWith(token)) {
                out += qt;
                anyToken = true;
                i += token.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // Any other letter, such as the T in "YYYY-MM-DDTHH", makes the format unsupported.
        // readDate then falls back to ISO parsing.
        if (format.at(i).isLetter())
            return {};
        // A quote starts literal text in Qt formats, so a literal quote is doubled to stay a plain
        // character.
        out += format.at(i) == u'\'' ? QStringLiteral("''") : QString(format.at(i));
        ++i;
    }
    return anyToken ? out : QString();
}

// Monday is 1 through Sunday 7, the same numbering as Qt::DayOfWeek, and the match ignores case.
int weekdayNumber(const QString& name) {
    static const QStringList names = {"monday", "tuesday",  "wednesday", "thursday",
                                      "friday", "saturday", "sunday"};
    return int(names.indexOf(name.toLower())) + 1; // 0 when no weekday
}

// The settings that change how durations count, read before the tasks whatever their place:
// `excludes` (weekends, weekday names, dates), `weekend friday` and `weekday monday`.
void readCalendar(const QStringList& lines, GanttModel* model) {
    const Patterns& p = patterns();
    QString format = QStringLiteral("YYYY-MM-DD");
    // Qt::Saturday is 6. Without a `weekend` line, `excludes weekends` means Saturday and Sunday.
    int weekendStart = Qt::Saturday;
    bool weekends = false;
    QRegularExpressionMatch m;
    for (const QString& line : lines) {
        if ((m = p.dateFormat.match(line)).hasMatch()) {
            format = m.captured(1);
        } else if ((m = p.weekend.match(line)).hasMatch()) {
            // The pattern accepts only friday or saturday, so this is always 5 or 6, never 0.
            weekendStart = weekdayNumber(m.captured(1));
        } else if ((m = p.weekday.match(line)).hasMatch()) {
            // An unknown day name leaves the week start as it was. When several `weekday` lines
            // appear, the last valid one wins.
            if (const int day = weekdayNumber(m.captured(1)))
                model->weekStart = day;
        } else if ((m = p.excludes.match(line)).hasMatch()) {
            static const QRegularExpression separators(QStringLiteral(R"re([\s,]+)re"));
            for (const QString& item : m.captured(1).split(separators, Qt::SkipEmptyParts)) {
                const QString lower = item.toLower();
                if (lower == u"weekends" || lower == u"weekend")
                    weekends = true;
                else if (const int day = weekdayNumber(lower.endsWith(u's') ? lower.chopped(1) : lower))
                    model->excludes.weekdays.insert(day);
                else if (const QDateTime date = GanttParser::readDate(item, format); date.isValid())
                    model->excludes.dates.insert(date.date());
            }
        }
    }
    // The weekend is applied after the loop, so a `weekend` line below `excludes` still takes
    // effect. Saturday (6) adds 6 and 7, and Friday (5) adds 5 and 6.
    if (weekends) {
        model->excludes.weekdays.insert(weekendStart);
        model->excludes.weekdays.insert(weekendStart % 7 + 1);
    }
}

// The end of a stretch of working time that starts at `start`: excluded days do not count and
// are passed over whole. A year of excluded days in a row ends the search.
QDateTime addWorkingTime(const QDateTime& start, qint64 seconds, const GanttExcludes& excludes) {
    // Stretches of more than ten years are counted in calendar time: walking them day by day
    // would let a hostile chart take seconds.
    if (seconds > 3660LL * 24 * 3600)
        return start.addSecs(seconds);
    // Each pass either skips a whole excluded day or uses up the rest of the current working day.
    // Example: starting Friday at 00:00 with two days and weekends excluded, Friday uses 86400 s,
    // Saturday and Sunday are skipped, and Monday uses the rest, ending Tuesday at 00:00.
    QDateTime at = start;
    int skipped = 0;
    // `skipped` counts excluded days in a row and resets on each working day. After 366 in a row
    // the loop stops and returns the point reached, with the remaining time not counted.
    while (seconds > 0 && skipped < 366) {
        const QDateTime nextDay(at.date().addDays(1), QTime(0, 0));
        if (excludes.contains(at.date())) {
            at = nextDay;
            ++skipped;
            continue;
        }
        skipped = 0;
        const qint64 step = qMin(seconds, at.secsTo(nextDay));
        at = at.addSecs(step);
        seconds -= step;
    }
    return at;
}

// The first working moment at or after `at`.
QDateTime skipExcluded(QDateTime at, const GanttExcludes& excludes) {
    // A time on a working day is returned unchanged, time of day included. Otherwise it moves to
    // midnight of the next day, for at most 366 days.
    for (int i = 0; i < 366 && excludes.contains(at.date()); ++i)
        at = QDateTime(at.date().addDays(1), QTime(0, 0));
    return at;
}

} // namespace

// The two default formats take a strict regex path and return invalid on any mismatch, with no ISO
// fallback. Out-of-range parts roll over through dayOf, so 2024-02-30 reads as 1 March.
QDateTime GanttParser::readDate(const QString& text, const QString& format) {
    const Patterns& p = patterns();
    const QString t = syntax::trimmed(text);
    QRegularExpressionMatch m;
    if (format == u"YYYY-MM-DD" || format == u"YYYY/MM/DD") {
        m = (format == u"YYYY-MM-DD" ? p.isoDate : p.slashDate).match(t);
        if (!m.hasMatch())
            return {};
        return dayOf(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    // Other formats in the tokens of the reference grammar (`DD/MM/YYYY`, `YYYY-MM-DD HH:mm`,
    // `MM-DD-YYYY`), read through the matching Qt format.
    if (const QString qtFormat = qtDateFormat(format); !qtFormat.isEmpty()) {
        const QDateTime read = QDateTime::fromString(t, qtFormat);
        if (read.isValid())
            return read;
    }
    // The fallback tries a full ISO date-time first, then an ISO date alone at midnight.
    QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (!iso.isValid()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid())
            iso = QDateTime(date, QTime(0, 0));
    }
    return iso;
}

// The text goes through key(), so "3D" and "3d" both count. Fractions are scaled, then truncated:
// "1.5d" gives 36 hours.
std::optional<qint64> GanttParser::readDurationHours(const QString& text) {
    const Patterns& p = patterns();
    const QString t = key(text);
    QRegularExpressionMatch m;
    // Very long durations are capped at about 27 centuries.
    auto hoursOf = [](double value, double scale) { return qint64(qMin(value * scale, 24.0 * 366 * 2700)); };
    if ((m = p.days.match(t)).hasMatch())
        return hoursOf(m.captured(1).toDouble(), 24);
    if ((m = p.weeks.match(t)).hasMatch())
        return hoursOf(m.captured(1).toDouble(), 24 * 7);
    if ((m = p.hours.match(t)).hasMatch())
        return hoursOf(m.captured(1).toDouble(), 1);
    return std::nullopt;
}

// Day, week and hour units are tried first, scaled to seconds, then minutes and seconds. Example:
// "90min" gives 5400 and "30s" gives 30.
std::optional<qint64> GanttParser::readDurationSeconds(const QString& text) {
    if (const std::optional<qint64> hours = readDurationHours(text))
        return *hours * 3600;
    const Patterns& p = patterns();
    const QString t = syntax::trimmed(text); // `m` minutes, not `M` months
    QRegularExpressionMatch m;
    if ((m = p.minutes.match(t)).hasMatch())
        return qint64(qMin(m.captured(1).toDouble() * 60, 3600.0 * 24 * 366 * 2700));
    if ((m = p.seconds.match(t)).hasMatch())
        return qint64(qMin(m.captured(1).toDouble(), 3600.0 * 24 * 366 * 2700));
    return std::nullopt;
}

GanttModel GanttParser::parse(const QString& source) const {
    const Patterns& p = patterns();
    GanttModel model;
    QString format = QStringLiteral("YYYY-MM-DD");
    std::optional<QString> section;
    TaskIndex index;
    bool header = false;
    QRegularExpressionMatch m;
    // The source is cleaned before any line is read.
    const QString text = syntax::withValidSurrogates(source);
    QStringList lines;
    for (const QStringView raw : QStringView(text).split(u'\n')) {
        QStringView view = raw;
        // Everything after the first `%%` on a line is dropped, even text inside a task name.
        const qsizetype comment = view.indexOf(QStringLiteral("%%"));
        if (comment >= 0)
            view = view.left(comment);
        const QString line = syntax::trimmed(view).toString();
        if (line.isEmpty())
            continue;
        // Lines before the header are discarded, and so is the header line itself. If no header is
        // found, no lines are collected and the parse ends by throwing.
        if (!header) {
            header = p.header.match(line).hasMatch();
            continue;
        }
        lines.append(line);
    }
    // Calendar settings are read over all lines before any task, so a task above its `excludes`
    // line is counted with those exclusions.
    readCalendar(lines, &model);
    // untilOf[i] belongs to model.tasks[i]. Both are appended together at the end of the loop, so
    // a dropped task adds to neither and they stay in step.
    QStringList untilOf; // beside model.tasks
    const GanttExcludes& excludes = model.excludes;
    for (const QString& line : std::as_const(lines)) {
        if ((m = p.axisFormat.match(line)).hasMatch()) {
            model.axisFormat = m.captured(1);
            continue;
        }
        // Checks run in this order: axis, tick, title, date format and section lines are consumed
        // before the directive and task tests.
        if ((m = p.tickInterval.match(line)).hasMatch()) {
            using Unit = GanttTickInterval::Unit;
            static const QHash<QString, Unit> units = {{"minute", Unit::minute},
                                                       {"hour", Unit::hour},
                                                       {"day", Unit::day},
                                                       {"week", Unit::week},
                                                       {"month", Unit::month}};
            const int count = m.captured(1).toInt();
            // A count of 0 is ignored. The regex allows an optional plural, and the lower-cased
            // unit name picks the enum value.
            if (count > 0)
                model.tickInterval = GanttTickInterval{count, units.value(m.captured(2).toLower())};
            continue;
        }
        if ((m = p.title.match(line)).hasMatch()) {
            model.title = syntax::trimmed(m.captured(1));
            continue;
        }
        if ((m = p.dateFormat.match(line)).hasMatch()) {
            // Dates on later task lines are read in this format. Lines above keep the format that
            // was in force when they were read.
            format = m.captured(1);
            continue;
        }
        if ((m = p.section.match(line)).hasMatch()) {
            section = m.captured(1);
            continue;
        }
        // Setting lines are dropped even when malformed (such as `tickInterval 0day`) or already
        // handled by readCalendar, so a colon in them never makes a task.
        if (p.directive.match(line).hasMatch())
            continue;
        const qsizetype colon = line.indexOf(u':');
        // A line with no colon, nothing before the first colon, or nothing after it is not a task.
        // The name ends at the first colon, so names cannot contain one.
        if (colon <= 0 || colon == line.size() - 1)
            continue;
        GanttTask task;
        task.name = syntax::trimmed(line.left(colon));
        task.section = section;
        QStringList timing;
        QStringList items;
        for (const QString& item : line.mid(colon + 1).split(u',')) {
            const QString t = syntax::trimmed(item);
            if (!t.isEmpty())
                items.append(t);
        }
        if (task.name.isEmpty() || items.isEmpty())
            continue;
        bool wasCritical = false;
        // `until other`: the task ends where the other one starts (resolved once all are read).
        QString until;
        // Tags may appear in any order, and the last status tag wins. isCritical stays set, so
        // "crit, done" gives status done with isCritical true. Unknown items go to timing.
        for (const QString& item : items) {
            const QString lower = item.toLower();
            if (lower == u"done") {
                task.status = GanttTaskStatus::done;
            } else if (lower == u"active") {
                task.status = GanttTaskStatus::active;
            } else if (lower == u"crit" || lower == u"critical") {
                task.status = GanttTaskStatus::crit;
                wasCritical = true;
            } else if (lower == u"milestone") {
                task.isMilestone = true;
            } else if (lower.startsWith(u"id:")) {
                const QString id = syntax::trimmed(item.mid(3));
                if (!id.isEmpty())
                    task.id = id;
            } else if (lower.startsWith(u"after ")) {
                // "after a b & c" yields the references a, b and c. Spaces separate references, so
                // a multi-word name must be written without spaces and is then matched through the
                // spaceless key.
                static const QRegularExpression separators(QStringLiteral(R"re([\s&]+)re"));
                for (const QString& ref : item.mid(6).split(separators, Qt::SkipEmptyParts))
                    task.dependencies.append(ref);
            } else if (lower.startsWith(u"until ")) {
                until = syntax::trimmed(item.mid(6));
            } else {
                timing.append(item);
            }
        }
        task.isCritical = wasCritical;

        // An id written as the first item (`:a1, 2024-01-01, 30d`, `:des3, after des2, 5d`):
        // neither a date nor a duration, with the timing after it.
        const bool hasAfter = !task.dependencies.isEmpty();
        // Example: ":a1, 2024-01-01, 30d" takes a1 as id. In ":des3, after des2, 5d" the `after`
        // item has already left timing, leaving [des3, 5d]. A single item is taken only when
        // `after` supplies the start, so a lone ":5d" or ":foo" is left as timing.
        if (!timing.isEmpty() && !task.id && !readDate(timing[0], format).isValid() &&
            !readDurationSeconds(timing[0]) && (timing.size() >= 2 || hasAfter)) {
            task.id = timing.takeFirst();
        }

        QDateTime start;
        std::optional<qint64> durationSeconds;
        QDateTime end;
        // Accepted shapes are date; date plus duration; date plus end date; duration; and duration
        // plus date. Items past the second are ignored.
        if (!timing.isEmpty()) {
            const QDateTime first = readDate(timing[0], format);
            if (first.isValid()) {
                start = first;
                if (timing.size() >= 2) {
                    durationSeconds = readDurationSeconds(timing[1]);
                    if (!durationSeconds)
                        end = readDate(timing[1], format);
                }
            } else {
                durationSeconds = readDurationSeconds(timing[0]);
                if (timing.size() >= 2)
                    start = readDate(timing[1], format);
            }
        }
        // This records whether the start was written on the line before it is filled in. Only
        // derived starts are moved off excluded days.
        const bool derivedStart = !start.isValid();
        // The task starts at the latest end among the references that resolve, and unresolved
        // references are ignored.
        if (!start.isValid() && hasAfter) {
            for (const QString& ref : std::as_const(task.dependencies)) {
                if (const std::optional<QDateTime> refEnd = index.endOf(ref)) {
                    if (!start.isValid() || *refEnd > start)
                        start = *refEnd;
                }
            }
        }
        // With no written or resolvable start, the task follows the latest end of any earlier
        // task. A first task without a date is dropped by the next check.
        if (!start.isValid())
            start = index.latest();
        if (!start.isValid())
            continue;
        // A task that follows another starts on the next working day.
        if (derivedStart && !excludes.isEmpty() && !task.isMilestone)
            start = skipExcluded(start, excludes);
        task.start = start;
        // A milestone ends at its start whatever duration it gives. Other tasks use the end date,
        // or else the duration, which defaults to one day (86400 s). It is counted in working time
        // only when there are exclusions.
        if (task.isMilestone)
            task.end = start;
        else if (end.isValid())
            task.end = end;
        else
            task.end = excludes.isEmpty()
                           ? start.addSecs(durationSeconds.value_or(24 * 3600))
                           : addWorkingTime(start, durationSeconds.value_or(24 * 3600), excludes);
        // This clamps an end date written earlier than the start, so no task has negative length.
        if (task.end < task.start)
            task.end = task.start;
        model.tasks.append(task);
        // The task is indexed only after it is finished, so tasks below can use `after` on it but
        // tasks above cannot.
        index.add(task);
        untilOf.append(until);
    }
    // Ends written as `until other`: the start of that task, read before or after this one.
    for (qsizetype i = 0; i < model.tasks.size(); ++i) {
        // Any task may be the target, earlier or later, even the task itself, and the first one in
        // list order that matches wins. The end moves only forward to a later start. Dependents
        // whose starts were already taken from the old end are not moved.
        if (untilOf[i].isEmpty())
            continue;
        const QString ref = key(untilOf[i]);
        for (const GanttTask& other : std::as_const(model.tasks)) {
            const bool named = (other.id && key(*other.id) == ref) || key(other.name) == ref ||
                               key(withoutSpaces(other.name)) == key(withoutSpaces(ref));
            if (named) {
                GanttTask& task = model.tasks[i];
                if (!task.isMilestone && other.start > task.start)
                    task.end = other.start;
                break;
            }
        }
    }
    // The error message includes the whole source text.
    if (model.tasks.isEmpty())
        throw DiagramFormatError(QStringLiteral("No gantt tasks found in input:\n") + source);
    return model;
}

} // namespace quenda::diagrams
