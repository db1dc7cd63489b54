/*
 * Maps a model id or base URL to a bundled SVG logo by substring match, rasterizes it at the
 * requested size and pixel ratio, tints the monochrome logos with the theme's on-surface colour,
 * and falls back to a drawn robot glyph. One process-wide cache holds the finished pixmaps, keyed
 * by path, size, colour and ratio, and one parsed renderer per path, so a logo is parsed once and
 * rasterized once per key. renderCount and clearCache expose that cache.
 */
#include "widgets/shared/model_icon.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <memory>
#include <optional>

namespace quenda {

namespace {

// Fragments are lower-case because the text is lower-cased before matching; a brace list shorter
// than three leaves the remaining places null.
struct Brand {
    std::array<const char*, 3> fragments; // unused places are null
    const char* path;
};

// Checked in this order: the first brand with a fragment in the text wins.
const Brand kBrands[] = {
    {{"openai", "gpt"}, "assets/chatgpt.svg"},
    {{"anthropic", "claude"}, "assets/claude.svg"},
    {{"deepseek"}, "assets/deepseek.svg"},
    {{"google", "gemini"}, "assets/gemini.svg"},
    {{"grok", "api.x.ai"}, "assets/grok.svg"},
    {{"glm", "zhipu", "bigmodel"}, "assets/glm.svg"},
    {{"minimax"}, "assets/minimax.svg"},
    {{"kimi", "moonshot"}, "assets/kimi.svg"},
    {{"openrouter"}, "assets/openrouter.svg"},
    {{"mistral"}, "assets/mistral.svg"},
    {{"qwen", "dashscope", "aliyun"}, "assets/qwen.svg"},
    {{"meta", "llama"}, "assets/meta.svg"},
};

// color is 0 for an untinted logo, and the ratio is compared exactly, so 1.5 and 1.25 are separate
// entries.
struct CacheKey {
    QString path; // "" for the robot glyph
    int size;
    QRgb color;
    qreal ratio;
    bool operator==(const CacheKey&) const = default;
};

// Defined in the same namespace as CacheKey so that QHash finds it by argument-dependent lookup.
size_t qHash(const CacheKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.path, key.size, key.color, key.ratio);
}

struct Cache {
    QHash<CacheKey, QPixmap> pixmaps;
    QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    int renders = 0;
};

Cache& cache() {
    static Cache c;
    return c;
}

// A renderer that fails to load is cached as null too, so an unreadable path is parsed only once;
// paths are looked up under the ":/" resource root.
std::shared_ptr<QSvgRenderer> rendererFor(const QString& path) {
    Cache& c = cache();
    auto it = c.renderers.find(path);
    if (it != c.renderers.end())
        return *it;
    auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/") + path);
    if (!renderer->isValid())
        renderer.reset();
    c.renderers.insert(path, renderer);
    return renderer;
}

QPixmap renderSvg(const QString& path, int size, const std::optional<QColor>& tint, qreal ratio) {
    const std::shared_ptr<QSvgRenderer> renderer = rendererFor(path);
    if (!renderer)
        return {};
    // Example: size 16 at ratio 1.5 gives a 24 x 24 image; the max keeps a tiny size from giving
    // an empty image.
    const int pixels = std::max(1, qRound(size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer->render(&p, QRectF(0, 0, pixels, pixels));
        if (tint) {
            // SourceIn keeps the alpha the logo just drew and replaces its colours with the tint,
            // leaving a flat silhouette.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), *tint);
        }
    }
    // Counts only real rasterizations of an SVG; cache hits and robot glyphs leave it unchanged.
    ++cache().renders;
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With the ratio set, the 24-pixel image paints as 16 logical pixels.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QPixmap robotGlyph(int size, const QColor& color, qreal ratio) {
    // The empty path keeps robot glyph entries apart from every logo entry.
    const CacheKey key{QString(), size, color.rgba(), ratio};
    Cache& c = cache();
    if (auto it = c.pixmaps.find(key); it != c.pixmaps.end())
        return *it;
    const int pixels = std::max(1, qRound(size * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        drawIcon(p, QRectF(0, 0, pixels, pixels), icons::smartToy, color, pixels);
    }
    pixmap.setDevicePixelRatio(ratio);
    c.pixmaps.insert(key, pixmap);
    return pixmap;
}

} // namespace

// Order decides ties: for "openrouter/anthropic/claude" the anthropic brand is reached before
// openrouter, so the Claude logo is returned.
QString getModelIconPath(const QString& text) {
    const QString lower = text.toLower();
    for (const Brand& brand : kBrands)
        for (const char* fragment : brand.fragments)
            if (fragment && lower.contains(QLatin1String(fragment)))
                return QString::fromLatin1(brand.path);
    return {};
}

bool isMonochromeModelIcon(const QString& path) {
    static const QStringList monochrome = {
        QStringLiteral("assets/chatgpt.svg"), QStringLiteral("assets/grok.svg"),
        QStringLiteral("assets/glm.svg"), QStringLiteral("assets/kimi.svg"),
        QStringLiteral("assets/openrouter.svg")};
    return monochrome.contains(path);
}

QPixmap modelSvgPixmap(const QString& path, int size, qreal devicePixelRatio) {
    if (path.isEmpty() || size <= 0)
        return {};
    std::optional<QColor> tint;
    if (isMonochromeModelIcon(path))
        tint = currentTheme().scheme.onSurface;
    // The tint is part of the key, so a theme with another on-surface colour renders and caches a
    // new pixmap instead of reusing the old tint.
    const CacheKey key{path, size, tint ? tint->rgba() : 0u, devicePixelRatio};
    Cache& c = cache();
    if (auto it = c.pixmaps.find(key); it != c.pixmaps.end())
        return *it;
    QPixmap pixmap = renderSvg(path, size, tint, devicePixelRatio);
    c.pixmaps.insert(key, pixmap); // a broken asset is remembered as null, not retried per repaint
    return pixmap;
}

// An empty path (no brand matched), a size of zero or less, or an unreadable asset all give a null
// logo and so the robot glyph.
QPixmap buildModelIcon(const QString& text, int size, const QColor& fallbackColor, qreal devicePixelRatio) {
    const QPixmap logo = modelSvgPixmap(getModelIconPath(text), size, devicePixelRatio);
    if (!logo.isNull())
        return logo;
    return robotGlyph(size, fallbackColor, devicePixelRatio);
}

QPixmap buildModelSvgIcon(const QString& path, qreal devicePixelRatio) {
    return modelSvgPixmap(path, 16, devicePixelRatio);
}

void paintModelIcon(QPainter& painter, const QRectF& rect, const QString& text, int size,
                    const QColor& fallbackColor) {
    // A painter without a device draws at ratio 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = buildModelIcon(text, size, fallbackColor, ratio);
    // Centred by the logical size, which matches the pixmap because its device pixel ratio was
    // set.
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, pixmap);
}

namespace model_icon {
int renderCount() {
    return cache().renders;
}
// The render counter is left as it is.
void clearCache() {
    cache().pixmaps.clear();
    cache().renderers.clear();
}
} // namespace model_icon

} // namespace quenda
