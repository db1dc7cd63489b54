/*
 * Loads the bundled KaTeX font files from Qt resources into one process-wide KatexFonts object,
 * created on the first call to instance(). The constructor reads each face in FontFace order and
 * registers it with QFontDatabase. It also keeps a QRawFont at a 1000 px reference size, stores
 * that face's ascent, descent and leading in em, and finally builds every face's fallback chain.
 * glyph() measures characters against the reference font and caches the result per face, while
 * rawFont() hands out sized copies for painting from a bounded cache. The free functions map
 * families and style flags onto faces, and faces onto file names.
 */
#include "formula/render/katex_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QtDebug>

// Resources of a static library must be registered by name from outside any namespace.
static void initKatexFontResources() {
    Q_INIT_RESOURCE(katex_fonts);
}

namespace quenda::formula {

namespace {

// Measurements are taken at this pixel size and divided by it to give em.
constexpr qreal kReferencePixelSize = 1000;

// This table is indexed by int(FontFace), so its entries must stay in the enum's order and number
// kFontFaceCount.
const char* const kFaceFiles[kFontFaceCount] = {
    "KaTeX_Main-Regular.ttf",      "KaTeX_Main-Bold.ttf",          "KaTeX_Main-Italic.ttf",
    "KaTeX_Main-BoldItalic.ttf",   "KaTeX_Math-Italic.ttf",        "KaTeX_Math-BoldItalic.ttf",
    "KaTeX_AMS-Regular.ttf",       "KaTeX_Size1-Regular.ttf",      "KaTeX_Size2-Regular.ttf",
    "KaTeX_Size3-Regular.ttf",     "KaTeX_Size4-Regular.ttf",      "KaTeX_Caligraphic-Regular.ttf",
    "KaTeX_Caligraphic-Bold.ttf",  "KaTeX_Fraktur-Regular.ttf",    "KaTeX_Fraktur-Bold.ttf",
    "KaTeX_SansSerif-Regular.ttf", "KaTeX_SansSerif-Bold.ttf",     "KaTeX_SansSerif-Italic.ttf",
    "KaTeX_Script-Regular.ttf",    "KaTeX_Typewriter-Regular.ttf",
};

// Picks whichever of the four main faces matches the requested weight and slant.
FontFace mainFace(bool bold, bool italic) {
    if (bold)
        return italic ? FontFace::mainBoldItalic : FontFace::mainBold;
    return italic ? FontFace::mainItalic : FontFace::mainRegular;
}

// Only the faces listed here count as bold, and buildChains relies on this to offer fallbacks of
// the same weight.
bool isBoldFace(FontFace face) {
    switch (face) {
    case FontFace::mainBold:
    case FontFace::mainBoldItalic:
    case FontFace::mathBoldItalic:
    case FontFace::caligraphicBold:
    case FontFace::frakturBold:
    case FontFace::sansSerifBold:
        return true;
    default:
        return false;
    }
}

bool isItalicFace(FontFace face) {
    switch (face) {
    case FontFace::mainItalic:
    case FontFace::mainBoldItalic:
    case FontFace::mathItalic:
    case FontFace::mathBoldItalic:
    case FontFace::sansSerifItalic:
        return true;
    default:
        return false;
    }
}

} // namespace

QString mathFamilyName(MathFamily family) {
    switch (family) {
    case MathFamily::main:
        return QStringLiteral("KaTeX_Main");
    case MathFamily::math:
        return QStringLiteral("KaTeX_Math");
    case MathFamily::ams:
        return QStringLiteral("KaTeX_AMS");
    case MathFamily::size1:
        return QStringLiteral("KaTeX_Size1");
    case MathFamily::size2:
        return QStringLiteral("KaTeX_Size2");
    case MathFamily::size3:
        return QStringLiteral("KaTeX_Size3");
    case MathFamily::size4:
        return QStringLiteral("KaTeX_Size4");
    case MathFamily::caligraphic:
        return QStringLiteral("KaTeX_Caligraphic");
    case MathFamily::fraktur:
        return QStringLiteral("KaTeX_Fraktur");
    case MathFamily::sansSerif:
        return QStringLiteral("KaTeX_SansSerif");
    case MathFamily::script:
        return QStringLiteral("KaTeX_Script");
    case MathFamily::typewriter:
        return QStringLiteral("KaTeX_Typewriter");
    }
    // This is reached only for a value outside the enum, and gives an empty name.
    return QString();
}

FontFace resolveFace(MathFamily family, bool bold, bool italic) {
    switch (family) {
    case MathFamily::main:
        return mainFace(bold, italic);
    case MathFamily::math:
        // The math family has no upright face, so the italic flag is ignored and the result is
        // always an italic face.
        return bold ? FontFace::mathBoldItalic : FontFace::mathItalic;
    case MathFamily::ams:
        return FontFace::amsRegular;
    case MathFamily::size1:
        return FontFace::size1;
    case MathFamily::size2:
        return FontFace::size2;
    case MathFamily::size3:
        return FontFace::size3;
    case MathFamily::size4:
        return FontFace::size4;
    case MathFamily::caligraphic:
        // Caligraphic and fraktur ignore the italic flag and choose by weight alone.
        return bold ? FontFace::caligraphicBold : FontFace::caligraphicRegular;
    case MathFamily::fraktur:
        return bold ? FontFace::frakturBold : FontFace::frakturRegular;
    case MathFamily::sansSerif:
        // Sans-serif has no bold italic face, so bold takes precedence over italic.
        if (bold)
            return FontFace::sansSerifBold;
        return italic ? FontFace::sansSerifItalic : FontFace::sansSerifRegular;
    case MathFamily::script:
        return FontFace::scriptRegular;
    case MathFamily::typewriter:
        return FontFace::typewriterRegular;
    }
    return FontFace::mainRegular;
}

QString fontFaceFileName(FontFace face) {
    // There is no range check here: face must be a valid enumerator.
    return QString::fromLatin1(kFaceFiles[int(face)]);
}

KatexFonts& KatexFonts::instance() {
    // As a function-local static, the fonts load once, on the first call.
    static KatexFonts fonts;
    return fonts;
}

KatexFonts::KatexFonts() {
    initKatexFontResources();
    for (int i = 0; i < kFontFaceCount; ++i) {
        const QString path = QStringLiteral(":/quenda/formula/fonts/") + QLatin1String(kFaceFiles[i]);
        QFile file(path);
        // A face that cannot be opened is skipped with a warning. It stays unloaded, its metrics
        // keep their defaults, and glyph() reports every character as absent.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "[Formula] font missing from the resources:" << kFaceFiles[i];
            continue;
        }
        const QByteArray data = file.readAll();
        // Registered so that the family names work for any text in the application as well.
        QFontDatabase::addApplicationFontFromData(data);
        Face& face = _faces[size_t(i)];
        face.reference = QRawFont(data, kReferencePixelSize, QFont::PreferNoHinting);
        // Registration above has already happened even when the raw font turns out invalid. Only
        // faces that reach the end of this loop count toward allLoaded().
        if (!face.reference.isValid()) {
            qWarning().noquote() << "[Formula] font could not be read:" << kFaceFiles[i];
            continue;
        }
        // Qt reports these values in pixels at the reference size, and dividing gives em: an
        // ascent of 750 px becomes 0.75.
        face.metrics.ascent = face.reference.ascent() / kReferencePixelSize;
        face.metrics.descent = face.reference.descent() / kReferencePixelSize;
        face.metrics.leading = face.reference.leading() / kReferencePixelSize;
        face.loaded = true;
        ++_loadedCount;
    }
    buildChains();
}

void KatexFonts::buildChains() {
    for (int i = 0; i < kFontFaceCount; ++i) {
        const auto face = FontFace(i);
        const bool bold = isBoldFace(face);
        const bool italic = isItalicFace(face);
        const bool math = face == FontFace::mathItalic || face == FontFace::mathBoldItalic;
        // Each chain starts with the face itself, and add skips duplicates, so each later entry
        // only adds a face not yet tried.
        std::vector<FontFace> chain{face};
        auto add = [&chain](FontFace f) {
            if (std::find(chain.begin(), chain.end(), f) == chain.end())
                chain.push_back(f);
        };
        // The math italic font holds letters only: its symbols come from the upright main font.
        if (!math)
            add(mainFace(bold, italic));
        // Example for mathItalic: after itself come mainRegular and then mainItalic, followed by
        // AMS, the four size faces and typewriter. The repeated mainRegular and mathItalic entries
        // are dropped.
        add(mainFace(bold, false));
        add(FontFace::mainRegular);
        add(mainFace(bold, italic));
        add(bold ? FontFace::mathBoldItalic : FontFace::mathItalic);
        add(FontFace::amsRegular);
        add(FontFace::size1);
        add(FontFace::size2);
        add(FontFace::size3);
        add(FontFace::size4);
        add(FontFace::typewriterRegular);
        _chains[size_t(i)] = std::move(chain);
    }
}

const GlyphInfo& KatexFonts::glyph(FontFace face, char32_t codePoint) {
    Face& f = _faces[size_t(face)];
    // Results are cached per face and code point, misses included, so each character is looked up
    // in the raw font at most once per face.
    auto it = f.glyphs.find(codePoint);
    if (it != f.glyphs.end())
        return it.value();
    GlyphInfo info;
    if (f.loaded && f.reference.supportsCharacter(codePoint)) {
        // Code points above U+FFFF are passed as a surrogate pair, and all others as a single
        // UTF-16 unit.
        const QChar units[2] = {QChar::highSurrogate(codePoint), QChar::lowSurrogate(codePoint)};
        const QChar single{char16_t(codePoint)};
        const bool wide = QChar::requiresSurrogates(codePoint);
        quint32 index = 0;
        int count = 1;
        if (f.reference.glyphIndexesForChars(wide ? units : &single, wide ? 2 : 1, &index, &count) &&
            count == 1 && index != 0) {
            QPointF advance;
            // Design metrics give the unhinted advance, which is divided below, like the bounds,
            // to express everything in em.
            f.reference.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::UseDesignMetrics);
            const QRectF bounds = f.reference.boundingRect(index);
            info.index = index;
            info.advance = float(advance.x() / kReferencePixelSize);
            info.bounds = QRectF(bounds.x() / kReferencePixelSize, bounds.y() / kReferencePixelSize,
                                 bounds.width() / kReferencePixelSize, bounds.height() / kReferencePixelSize);
            info.present = true;
        }
    }
    // A failed lookup is stored too, with present false and zero advance and bounds.
    return f.glyphs.insert(codePoint, info).value();
}

QRawFont KatexFonts::rawFont(FontFace face, qreal pixelSize) {
    // The face goes in the bits from 40 upward and the size in 1/64 px, rounded and at least 1, so
    // 12.5 px becomes 800.
    const quint64 key = (quint64(face) << 40) | quint64(qMax<qint64>(1, qRound64(pixelSize * 64)));
    auto it = _sized.constFind(key);
    if (it != _sized.constEnd())
        return it.value();
    if (_sized.size() > 128)
        _sized.clear(); // many distinct sizes: start over rather than grow without bound
    // An unloaded face yields an invalid font, which is cached and returned without a size.
    QRawFont font = _faces[size_t(face)].reference;
    if (font.isValid())
        font.setPixelSize(pixelSize);
    _sized.insert(key, font);
    return font;
}

} // namespace quenda::formula
