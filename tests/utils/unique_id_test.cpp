/*
 * Checks the generated ids. Each id is all decimal digits, at least 18 of them: 13 digits of epoch
 * milliseconds, then a counter, then a final 5-digit part. Also checks that the UUIDs come out
 * lowercase, hyphenated and in version 4 form.
 */
#include "utils/unique_id.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace quenda;

TEST(UniqueId, TimeCounterAndRandomParts) {
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = generateUniqueId();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(QRegularExpression("^\\d{18,}$").match(id).hasMatch()) << id.toStdString();
    const qint64 time = id.left(13).toLongLong();
    // The clock is read just before and just after generation, so the first 13 digits must fall
    // between those two readings.
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
}

TEST(UniqueId, SameMillisecondStillDiffers) {
    QSet<QString> ids;
    for (int i = 0; i < 2000; ++i)
        ids.insert(generateUniqueId());
    EXPECT_EQ(ids.size(), 2000);
    // Consecutive ids differ in the counter part even when time and random part coincide.
    const QString a = generateUniqueId(), b = generateUniqueId();
    // The counter sits between the 13 time digits and the last 5 digits, so its length is the size
    // minus 18.
    const qint64 counterA = a.mid(13, a.size() - 18).toLongLong();
    const qint64 counterB = b.mid(13, b.size() - 18).toLongLong();
    // Consecutive calls must advance the counter by exactly one.
    EXPECT_EQ(counterB, counterA + 1);
}

TEST(Uuid, VersionFourFormat) {
    // Version digit 4 and variant digit 8, 9, a or b are the RFC 4122 marks of a random UUID.
    static const QRegularExpression form(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = generateUuid();
        EXPECT_TRUE(form.match(uuid).hasMatch()) << uuid.toStdString();
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200);
}
