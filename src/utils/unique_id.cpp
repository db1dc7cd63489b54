/*
 * Builds two kinds of string id: a sortable-ish decimal id from time, a counter and a random
 * number, and a random version-4 UUID.
 */
#include "utils/unique_id.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>
#include <atomic>

namespace quenda {

QString generateUniqueId() {
    static std::atomic<quint64> counter{0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The atomic counter keeps ids from one process distinct even within the same millisecond. It
    // pads to 4 digits but grows past 9999, so ids vary in length.
    const quint64 n = ++counter;
    // bounded(99999u) yields 0 to 99998, padded to 5 digits.
    const quint32 random = QRandomGenerator::global()->bounded(99999u);
    return QString::number(now) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(random, 5, 10, QLatin1Char('0'));
}

QString generateUuid() {
    // QRandomGenerator::system() reads the operating system's secure source.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    std::array<unsigned char, 16> bytes{};
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<unsigned char>(words[i / 4] >> ((i % 4) * 8));
    // These two lines force the version nibble to 4 and the variant's top bits to 10, as a
    // version-4 UUID requires.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += QLatin1Char('-');
        out += QLatin1Char(hex[bytes[i] >> 4]);
        out += QLatin1Char(hex[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace quenda
