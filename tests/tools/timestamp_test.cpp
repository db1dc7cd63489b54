// Time stamps of listings, converted with the time zone read once, against Qt's own local time.

#include "services/tool_result.h"
#include "support/scoped_env.h"
#include "utils/date_time.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace quenda;

namespace {

TEST(ToolTimestamps, ListingTimeStampsAgreeWithLocalTimeAcrossZonesAndTransitions) {
    const qint64 hour = 3600 * 1000;
    // Around the 2024 transitions of New York (March 10, November 3), London (March 31), Lord Howe
    // (half-hour shifts: April 7, October 6), far past and future, and the epoch.
    const QDateTime anchors[] = {
        QDateTime(QDate(2024, 3, 10), QTime(7, 0), Qt::UTC),
        QDateTime(QDate(2024, 11, 3), QTime(6, 0), Qt::UTC),
        QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC),
        QDateTime(QDate(2024, 4, 6), QTime(15, 0), Qt::UTC),
        QDateTime(QDate(2024, 10, 5), QTime(15, 30), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59), Qt::UTC),
        QDateTime(QDate(1901, 6, 1), QTime(12, 0), Qt::UTC),
        QDateTime(QDate(2100, 2, 28), QTime(23, 0), Qt::UTC),
    };
    for (const char* zone :
         {"UTC", "America/New_York", "Europe/London", "Asia/Kolkata", "Australia/Lord_Howe"}) {
        test::ScopedEnv tz("TZ", zone);
        tzset();
        const TimestampFormatter formatter;
        if (std::string(zone) == "America/New_York") { // the zone is really in force
            EXPECT_EQ(formatter.format(anchors[0].toMSecsSinceEpoch()), "2024-03-10T03:00:00.000");
        }
        for (const QDateTime& anchor : anchors) {
            for (qint64 step = -3; step <= 3; ++step) {
                const qint64 ms = anchor.toMSecsSinceEpoch() + step * hour / 2 + 123;
                EXPECT_EQ(formatter.format(ms),
                          formatLocalIso(QDateTime::fromMSecsSinceEpoch(ms)).toStdString())
                    << zone << " " << ms;
            }
        }
    }
    tzset();
}

} // namespace
