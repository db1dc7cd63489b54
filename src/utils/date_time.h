#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quenda {

// Local time as 2024-05-01T09:30:00.123 (milliseconds, no zone designator).
QString formatLocalIso(const QDateTime& time);
// UTC time as 2024-05-01T09:30:00.123Z.
QString formatUtcIso(const QDateTime& time);

// Reads any ISO-8601 date-time (date only, with or without seconds, fractions of any length,
// "Z" or an offset). Times with a zone are converted to local time; times without one are local.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

} // namespace quenda
