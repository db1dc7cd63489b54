#pragma once

#include <QFont>
#include <QFontMetricsF>

class QPaintDevice;

namespace quenda::formula {

// The text system's own font, the last resort for characters that no KaTeX face has. Sizes are
// logical pixels and may be fractional; a paint device's resolution decides the point size.
QFont systemFallbackFont(qreal pixelSize, bool bold, bool italic, const QPaintDevice* device = nullptr);
// Metrics of that font on a 96 dpi reference device (the layout's logical pixels).
QFontMetricsF systemFallbackMetrics(qreal pixelSize, bool bold, bool italic);

} // namespace quenda::formula
