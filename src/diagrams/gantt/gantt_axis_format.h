#pragma once

#include <QDateTime>
#include <QString>

namespace quenda::diagrams {

// Formats a tick date with the strftime-style directives of an `axisFormat` line (`%Y-%m-%d`,
// `%b %d`, `%H:%M`, `%a %e`, week numbers `%U` `%W` `%V`), in English names whatever the system's
// language; unknown directives are kept as written.
QString formatAxisDate(const QDateTime& at, const QString& format);

} // namespace quenda::diagrams
