#pragma once

// Model logos: the brand icon that a model id or a base URL stands for, drawn from the bundled
// SVGs. The monochrome logos take the theme's on-surface colour; the others keep their colours.
// Each logo is rendered once per size, colour and pixel ratio and kept, so repaints only draw a
// cached pixmap.

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace quenda {

// "assets/<name>.svg" for the first brand whose name fragment occurs in `text` (lower-cased), or
// "" when none does.
QString getModelIconPath(const QString& text);

// True for the logos drawn in the theme's on-surface colour.
bool isMonochromeModelIcon(const QString& path);

// The logo at `path` as a size x size pixmap (at `devicePixelRatio`), tinted when monochrome;
// null when the asset cannot be read.
QPixmap modelSvgPixmap(const QString& path, int size, qreal devicePixelRatio = 1.0);

// The logo of `text` at size x size, or a robot glyph in `fallbackColor` when there is none.
QPixmap buildModelIcon(const QString& text, int size, const QColor& fallbackColor,
                       qreal devicePixelRatio = 1.0);

// The logo at `path` at 16 x 16 with the tint above.
QPixmap buildModelSvgIcon(const QString& path, qreal devicePixelRatio = 1.0);

// Draws buildModelIcon centred in `rect` at the painter's device pixel ratio.
void paintModelIcon(QPainter& painter, const QRectF& rect, const QString& text, int size,
                    const QColor& fallbackColor);

namespace model_icon {
// How many times an SVG has been rendered since start (for tests of the cache).
int renderCount();
void clearCache();
} // namespace model_icon

} // namespace quenda
