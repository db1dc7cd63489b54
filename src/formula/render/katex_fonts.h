#pragma once

#include <QHash>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

namespace quenda::formula {

// The KaTeX font families the layout rules name.
enum class MathFamily {
    main,
    math,
    ams,
    size1,
    size2,
    size3,
    size4,
    caligraphic,
    fraktur,
    sansSerif,
    script,
    typewriter,
};

// "KaTeX_Main", "KaTeX_Math", ...
QString mathFamilyName(MathFamily family);

// The bundled font files, one per family and style.
enum class FontFace : int {
    mainRegular,
    mainBold,
    mainItalic,
    mainBoldItalic,
    mathItalic,
    mathBoldItalic,
    amsRegular,
    size1,
    size2,
    size3,
    size4,
    caligraphicRegular,
    caligraphicBold,
    frakturRegular,
    frakturBold,
    sansSerifRegular,
    sansSerifBold,
    sansSerifItalic,
    scriptRegular,
    typewriterRegular,
};
constexpr int kFontFaceCount = int(FontFace::typewriterRegular) + 1;

// The face of a family closest to the requested weight and slant. Families without an italic
// (or bold) face give their regular one: no slant or weight is synthesised.
FontFace resolveFace(MathFamily family, bool bold, bool italic);
QString fontFaceFileName(FontFace face);

// One glyph of a face, measured in em (design units / units per em).
struct GlyphInfo {
    quint32 index = 0;
    float advance = 0;
    QRectF bounds; // ink box relative to the pen position on the baseline, y down
    bool present = false;
};

struct FaceMetrics {
    qreal ascent = 0.8; // em
    qreal descent = 0.2;
    qreal leading = 0;
};

// The bundled KaTeX fonts: loaded from the library's resources and registered with the font
// database on first use, measured without hinting so that sizes scale linearly.
class KatexFonts {
public:
    static KatexFonts& instance();

    // True when every face loaded.
    bool allLoaded() const { return _loadedCount == kFontFaceCount; }
    bool isLoaded(FontFace face) const { return _faces[size_t(face)].loaded; }

    const GlyphInfo& glyph(FontFace face, char32_t codePoint);
    const FaceMetrics& metrics(FontFace face) const { return _faces[size_t(face)].metrics; }
    // The faces tried, in order, for a character missing from `face`.
    const std::vector<FontFace>& fallbackChain(FontFace face) const { return _chains[size_t(face)]; }
    // A face at a pixel size, for painting (cached).
    QRawFont rawFont(FontFace face, qreal pixelSize);

private:
    KatexFonts();
    void buildChains();

    struct Face {
        QRawFont reference; // at a large reference size, without hinting
        FaceMetrics metrics;
        bool loaded = false;
        QHash<char32_t, GlyphInfo> glyphs;
    };
    std::array<Face, kFontFaceCount> _faces;
    std::array<std::vector<FontFace>, kFontFaceCount> _chains;
    QHash<quint64, QRawFont> _sized;
    int _loadedCount = 0;
};

} // namespace quenda::formula
