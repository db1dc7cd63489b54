/*
 * Builds the system fallback font from a size in logical pixels, turning it into points with the
 * resolution of the device it will be drawn on. Metrics are always taken on one shared 1×1 image,
 * so layout never depends on a screen.
 */
#include "formula/render/system_font.h"

#include <QImage>
#include <QPaintDevice>

namespace quenda::formula {

namespace {

const QPaintDevice* referenceDevice() {
    static QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780); // 96 dpi
        img.setDotsPerMeterY(3780);
        return img;
    }();
    return &image;
}

} // namespace

QFont systemFallbackFont(qreal pixelSize, bool bold, bool italic, const QPaintDevice* device) {
    if (!device)
        device = referenceDevice();
    const int dpi = device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    QFont font;
    // A device that reports no resolution counts as 96 dpi, so 14 px becomes 14 × 72 / 96 = 10.5
    // pt; sizes below 0.5 px are raised to 0.5.
    font.setPointSizeF(qMax<qreal>(pixelSize, 0.5) * 72.0 / dpi);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QFontMetricsF systemFallbackMetrics(qreal pixelSize, bool bold, bool italic) {
    return QFontMetricsF(systemFallbackFont(pixelSize, bold, italic), referenceDevice());
}

} // namespace quenda::formula
