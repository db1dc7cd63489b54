/*
 * Builds, writes and trims the JSON result texts of the agent's tools. toolSuccess and toolFailure
 * start every result with "success", and resultText writes it out. When a text is too long,
 * capToolResult uses leadingSuccess to carry the success flag into a smaller wrapper.
 * TimestampFormatter turns epoch milliseconds into local time using one cached zone and its own
 * calendar arithmetic. It falls back to formatLocalIso without a valid zone or outside the years 0
 * to 9999.
 */
#include "services/tool_result.h"

#include "utils/date_time.h"

namespace quenda {

ToolError::ToolError(const QString& message)
    : std::runtime_error(toStd(QStringLiteral("Exception: ") + message)) {}

Json toolFailure(const QString& error) {
    Json result = Json::object();
    result["success"] = false;
    result["error"] = toStd(error);
    return result;
}

Json toolSuccess() {
    Json result = Json::object();
    result["success"] = true;
    return result;
}

QString resultText(const Json& result) {
    // -1 means no indentation, and false leaves non-ASCII characters as they are instead of
    // escaping them.
    return toQ(result.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Whitespace may sit between the tokens: "{ \"success\" : true" passes, but
// {"ok":1,"success":true} fails because "success" is not first.
bool leadingSuccess(QStringView result) {
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < result.size() &&
               (result[i] == u' ' || result[i] == u'\n' || result[i] == u'\r' || result[i] == u'\t'))
            ++i;
    };
    // take moves i past the word only when it matches; the && chain stops at the first mismatch.
    const auto take = [&](QLatin1String word) {
        skipSpace();
        if (!result.mid(i).startsWith(word))
            return false;
        i += word.size();
        return true;
    };
    return take(QLatin1String("{")) && take(QLatin1String("\"success\"")) &&
           take(QLatin1String(":")) && take(QLatin1String("true"));
}

QString capToolResult(const QString& result, qsizetype limit) {
    if (result.size() <= limit)
        return result;
    qsizetype kept = limit;
    if (kept > 0 && result[kept - 1].isHighSurrogate())
        --kept; // never half a character
    const bool success = leadingSuccess(result);
    QString text;
    // The kept text is escaped once more inside "content"; keep less until the whole fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Json capped = Json::object();
        capped["success"] = success;
        capped["truncated"] = true;
        capped["message"] =
            toStd(QStringLiteral("Tool result is larger than %1 characters; only the first %2 "
                                 "characters of its text are kept")
                      .arg(limit)
                      .arg(kept));
        capped["content"] = toStd(result.left(kept));
        text = resultText(capped);
        // The 512 characters of slack cover the wrapper's other members.
        if (text.size() <= limit + 512 || kept == 0)
            break;
        // Shrinks kept in proportion to the overshoot, with a 2% margin: for limit 1000, kept 1000
        // and a text of 1600 characters, kept becomes 1000 * 1000 / 1600 * 0.98 = 612.
        kept = static_cast<qsizetype>(double(kept) * limit / text.size() * 0.98);
        if (kept > 0 && result[kept - 1].isHighSurrogate())
            --kept;
    }
    // After four attempts the last text built is returned, whatever its size.
    return text;
}

QString exceptionText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString toolTimestamp(const QDateTime& time) {
    // A time the file system could not tell (a broken link) shows as the start of the epoch.
    return formatLocalIso(time.isValid() ? time : QDateTime::fromMSecsSinceEpoch(0));
}

TimestampFormatter::TimestampFormatter() : _zone(QTimeZone::systemTimeZone()) {}

std::string TimestampFormatter::format(qint64 msecsSinceEpoch) const {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC);
    if (!_zone.isValid())
        return toStd(formatLocalIso(utc));
    // The offset is looked up at this instant, so daylight saving applies per time stamp.
    const qint64 local = msecsSinceEpoch + qint64(_zone.offsetFromUtc(utc)) * 1000;
    // Civil date of a day count (days since 1970-01-01), proleptic Gregorian.
    constexpr qint64 msPerDay = 86400000;
    // Division cuts toward zero, so before 1970 the remainder is negative; it is moved into [0,
    // day) and the day count lowered. For example, -1 ms gives day -1 at 86399999 ms.
    qint64 days = local / msPerDay;
    qint64 msOfDay = local % msPerDay;
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    // Moves the epoch to 0000-03-01, so each era spans 400 years (146097 days) and the leap day
    // ends the year. For day 0, z is 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which
    // gives 1970-01-01.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Only four-digit years fit the fixed layout; others are left to formatLocalIso.
    if (year < 0 || year > 9999)
        return toStd(formatLocalIso(utc));
    // Written digit by digit: a listing formats thousands of these.
    char text[23];
    // Writes value into width digits, zero-padded from the right end, and drops any higher digits.
    // The 23-character buffer has no terminator, so the string is built with an explicit length.
    const auto put = [&text](int at, qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    put(11, msOfDay / 3600000, 2);
    text[13] = ':';
    put(14, msOfDay / 60000 % 60, 2);
    text[16] = ':';
    put(17, msOfDay / 1000 % 60, 2);
    text[19] = '.';
    put(20, msOfDay % 1000, 3);
    return std::string(text, sizeof text);
}

} // namespace quenda
