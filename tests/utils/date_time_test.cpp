/*
 * Checks the ISO 8601 helpers. Local times are written with milliseconds and no zone, and UTC
 * times end in Z. The parser accepts several ISO forms, turns zoned input into local time, and
 * refuses impossible dates and hours. A UTC time that is formatted and then parsed again must keep
 * the same instant.
 */
#include "utils/date_time.h"

#include <gtest/gtest.h>

using namespace quenda;

TEST(DateTime, LocalFormatHasMillisecondsAndNoZone) {
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 30, 0, 123));
    EXPECT_EQ(formatLocalIso(t), "2024-05-01T09:30:00.123");
    // A time built without milliseconds still prints three zero digits, so the output always has
    // the same width.
    EXPECT_EQ(formatLocalIso(QDateTime(QDate(2024, 5, 1), QTime(9, 30))), "2024-05-01T09:30:00.000");
}

TEST(DateTime, ReadsAnyIsoForm) {
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const QDate d(2024, 5, 1);
    // Digits past the millisecond are dropped, not rounded, so .123456 reads as 123 ms. Zoned
    // cases are built in UTC and then converted to local time, so the test holds in any machine
    // zone. For example, 09:30+02:00 is 07:30 UTC.
    const Case cases[] = {
        {"2024-05-01T09:30:00.123", QDateTime(d, QTime(9, 30, 0, 123))},
        {"2024-05-01T09:30:00.123456", QDateTime(d, QTime(9, 30, 0, 123))},
        {"2024-05-01T09:30:00", QDateTime(d, QTime(9, 30))},
        {"2024-05-01 09:30", QDateTime(d, QTime(9, 30))},
        {"2024-05-01", QDateTime(d, QTime(0, 0))},
        {"20240501T093000", QDateTime(d, QTime(9, 30))},
        {"2024-05-01T09:30:00.5Z", QDateTime(d, QTime(9, 30, 0, 500), Qt::UTC).toLocalTime()},
        {"2024-05-01T09:30:00+02:00", QDateTime(d, QTime(7, 30), Qt::UTC).toLocalTime()},
    };
    for (const Case& c : cases) {
        const auto parsed = parseIsoDateTime(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // Comparing milliseconds since the epoch checks the instant alone, whatever time spec each
        // side carries.
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch()) << c.text;
    }
    // Month 13, hour 25 and 30 February must fail instead of rolling over into some other date.
    for (const char* bad : {"", "yesterday", "2024-13-01T00:00:00", "2024-05-01T25:00:00", "2024-02-30"})
        EXPECT_FALSE(parseIsoDateTime(bad).has_value()) << bad;
}

TEST(DateTime, UtcFormatEndsInZ) {
    const QDateTime t(QDate(2024, 5, 1), QTime(9, 30, 0, 7), Qt::UTC);
    // Seven milliseconds is zero-padded to .007.
    EXPECT_EQ(formatUtcIso(t), "2024-05-01T09:30:00.007Z");
    EXPECT_EQ(parseIsoDateTime(formatUtcIso(t))->toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
}
