/*
 * Draws one icon glyph centred in `rect` in the given colour and pixel size, saving and restoring
 * the painter so the caller's font and pen are left as they were.
 */
#include "markdown/widgets/md_icons.h"

#include <QFont>
#include <QPainter>

namespace quenda::markdown::icons {

void draw(QPainter& painter, const QRectF& rect, char16_t icon, const QColor& color, int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Iconfont"), QStringLiteral("Material Icons")});
    font.setPixelSize(pixelSize);
    // Without font merging, a glyph missing from both icon families is not filled in from another
    // font.
    font.setStyleStrategy(QFont::NoFontMerging);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(icon)));
    painter.restore();
}

} // namespace quenda::markdown::icons
