/*
 * Formats date-times as ISO-8601 text with milliseconds, in local time or in UTC, and parses
 * ISO-8601 text back into a local QDateTime. Parsing runs one regular expression, then checks its
 * captures as a date, a time and an optional zone designator, in that order.
 */
#include "utils/date_time.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace quenda {

QString formatLocalIso(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString formatUtcIso(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int ms = 0;
    // The fraction is padded with zeros and cut to three digits, so ".5" gives 500 ms and ".12345"
    // gives 123 ms; finer digits are dropped, not rounded.
    if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    int dayCarry = 0;
    // 24:00:00.000 is the midnight that ends the day, so 2024-05-01T24:00 becomes
    // 2024-05-02T00:00; any other hour 24 fails QTime's check below.
    if (hour == 24 && minute == 0 && second == 0 && ms == 0) {
        hour = 0;
        dayCarry = 1;
    }
    const QTime time(hour, minute, second, ms);
    if (!time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) return QDateTime(date.addDays(dayCarry), time);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        // An offset of "-05:30" gives digits "0530", and so (5 * 3600 + 30 * 60) * -1 = -19800
        // seconds.
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime withZone(date.addDays(dayCarry), time, QTimeZone(offsetSeconds));
    return withZone.toLocalTime();
}

} // namespace quenda
