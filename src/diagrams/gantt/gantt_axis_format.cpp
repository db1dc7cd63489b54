/*
 * Turns a date-time into an axis tick label by walking the format string once, copying plain
 * characters and expanding each `%` directive from the date and time parts. Month and day names
 * come from fixed tables. An optional `-`, `_` or `0` after `%` changes how numeric fields are
 * padded. Week numbers for `%U` and `%W` come from a local helper that counts from the first
 * chosen weekday of January, while `%V` uses Qt's ISO week number.
 */
#include "diagrams/gantt/gantt_axis_format.h"

#include <array>

namespace quenda::diagrams {

namespace {

// Right-aligns `value` in at least `width` characters with `fill`; longer numbers are not cut, so
// 2024 at width 2 stays 2024.
QString padded(int value, int width, QChar fill = u'0') {
    return QStringLiteral("%1").arg(value, width, 10, fill);
}

// Week of the year counting from the first `firstDay` (Qt::DayOfWeek) of January; days before it
// are in week 0.
int weekOfYear(const QDate& date, int firstDay) {
    const QDate january(date.year(), 1, 1);
    const int offset = (firstDay - january.dayOfWeek() + 7) % 7; // days until the first such day
    const int day = date.dayOfYear() - 1;
    // With 1 January a Wednesday (3) and firstDay Sunday (7), offset is (7 - 3 + 7) % 7 = 4, so
    // days 0 to 3 (1 to 4 January) give week 0 and day 4 (5 January) gives (4 - 4) / 7 + 1 = 1;
    // when 1 January is itself firstDay, week 1 starts there.
    return day < offset ? 0 : (day - offset) / 7 + 1;
}

} // namespace

QString formatAxisDate(const QDateTime& at, const QString& format) {
    // Indexed by month - 1 and by dayOfWeek - 1, where Qt numbers Monday 1 and Sunday 7.
    static const std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};
    static const std::array<const char*, 7> days = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};
    const QDate date = at.date();
    const QTime time = at.time();
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A `%` that ends the string has nothing to expand and is copied as itself.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        QChar directive = format.at(++i);
        // Padding modifiers: `%-d` unpadded, `%_d` space-padded, `%0d` zero-padded.
        QChar pad = u'0';
        bool unpadded = false;
        // A modifier counts only when a character follows it; a format ending in `%-` takes `-` as
        // the directive, which the default branch writes back as `%-`.
        if ((directive == u'-' || directive == u'_' || directive == u'0') && i + 1 < format.size()) {
            unpadded = directive == u'-';
            pad = directive == u'_' ? u' ' : u'0';
            directive = format.at(++i);
        }
        // For the fields that honour the modifiers: March gives `3` for `%-m`, ` 3` for `%_m`, and
        // `03` for `%m` and `%0m`; `%y` and `%L` call `padded` directly and ignore them.
        auto number = [&](int value, int width) {
            return unpadded ? QString::number(value) : padded(value, width, pad);
        };
        // Hours 0 and 12 both become 12, and 13 becomes 1.
        const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
        switch (directive.unicode()) {
        case 'Y':
            out += QString::number(date.year());
            break;
        case 'y':
            // Also wraps negative years into 0 to 99: year -5 gives ((-5 % 100) + 100) % 100 = 95.
            out += padded(((date.year() % 100) + 100) % 100, 2);
            break;
        case 'm':
            out += number(date.month(), 2);
            break;
        case 'd':
            out += number(date.day(), 2);
            break;
        case 'e':
            // `%e` pads with a space even after `_` or `0`, so day 5 gives ` 5`; only `%-e` drops
            // the padding.
            out += unpadded ? QString::number(date.day()) : padded(date.day(), 2, u' ');
            break;
        case 'j':
            out += number(date.dayOfYear(), 3);
            break;
        case 'b':
        case 'h':
            out += QString::fromLatin1(months[date.month() - 1]).left(3);
            break;
        case 'B':
            out += QString::fromLatin1(months[date.month() - 1]);
            break;
        case 'a':
            out += QString::fromLatin1(days[date.dayOfWeek() - 1]).left(3);
            break;
        case 'A':
            out += QString::fromLatin1(days[date.dayOfWeek() - 1]);
            break;
        case 'u':
            out += QString::number(date.dayOfWeek());
            break;
        case 'w':
            // Qt numbers Sunday 7; modulo 7 makes it 0 and leaves Monday to Saturday as 1 to 6.
            out += QString::number(date.dayOfWeek() % 7);
            break;
        case 'H':
            out += number(time.hour(), 2);
            break;
        case 'I':
            out += number(hour12, 2);
            break;
        case 'M':
            out += number(time.minute(), 2);
            break;
        case 'S':
            out += number(time.second(), 2);
            break;
        case 'L':
            out += padded(time.msec(), 3);
            break;
        case 'p':
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        case 'U':
            out += number(weekOfYear(date, Qt::Sunday), 2);
            break;
        case 'W':
            out += number(weekOfYear(date, Qt::Monday), 2);
            break;
        case 'V':
            out += number(date.weekNumber(), 2);
            break;
        case 'q':
            // Months 1 to 3 give quarter 1; November gives (11 - 1) / 3 + 1 = 4.
            out += QString::number((date.month() - 1) / 3 + 1);
            break;
        case 'x':
            out += QStringLiteral("%1/%2/%3").arg(date.month()).arg(date.day()).arg(date.year());
            break;
        case 'X':
            out += QStringLiteral("%1:%2:%3 %4")
                       .arg(hour12)
                       .arg(padded(time.minute(), 2))
                       .arg(padded(time.second(), 2))
                       .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
            break;
        case '%':
            out += u'%';
            break;
        // A padding modifier read before an unknown directive is dropped, so `%-Q` comes out as
        // `%Q`.
        default:
            out += u'%';
            out += directive;
            break;
        }
    }
    return out;
}

} // namespace quenda::diagrams
