/*
 * Registers the bundled icon font under the alias "Iconfont" and builds text, monospace and icon
 * fonts at a given pixel size; drawIcon paints one glyph with the icon font. icon() only names the
 * alias, so the family resolves once ensureLoaded() has registered it.
 */
#include "widgets/style/app_fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

// Q_INIT_RESOURCE has to be called outside any namespace, hence this free helper.
static void initUiAssets() {
    Q_INIT_RESOURCE(ui_assets);
}

namespace quenda {

namespace {

bool g_loaded = false;
bool g_iconFont = false;

QStringList textFamilies() {
    // The system's sans-serif first; Chinese text falls to the system's CJK font (Noto Sans CJK
    // on Linux, Microsoft YaHei on Windows).
#ifdef Q_OS_WIN
    return {QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei")};
#else
    return {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
#endif
}

} // namespace

void AppFonts::ensureLoaded() {
    if (g_loaded)
        return;
    // Set first, so a repeat call returns at once even when the icon font failed to load.
    g_loaded = true;
    initUiAssets();
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Iconfont.ttf"));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            // Maps the alias to the family name read from the font file, so icon() can ask for
            // "Iconfont" whatever the file calls itself.
            QFont::insertSubstitution(QStringLiteral("Iconfont"), families.first());
            g_iconFont = true;
        }
    }
    // Only a widget application gets the default text font; any other application object is left
    // alone.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(text(14));
}

bool AppFonts::iconFontLoaded() {
    return g_iconFont;
}

QFont AppFonts::text(int pixelSize, int weight) {
    QFont font;
    font.setFamilies(textFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont AppFonts::monospace(int pixelSize) {
    QFont font(QStringLiteral("monospace"));
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
                      QStringLiteral("Noto Sans Mono CJK SC")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    return font;
}

QFont AppFonts::icon(int pixelSize) {
    QFont font(QStringLiteral("Iconfont"));
    font.setPixelSize(pixelSize);
    // No font merging: a code point missing from the icon font is not drawn from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void drawIcon(QPainter& painter, const QRectF& rect, char16_t icon, const QColor& color, int pixelSize) {
    // save/restore leaves the caller's font and pen as they were.
    painter.save();
    painter.setFont(AppFonts::icon(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString(QChar(icon)));
    painter.restore();
}

} // namespace quenda
