#include "formula/render/text_box.h"

#include "formula/render/system_font.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace quenda::formula {

namespace {

struct Substitute {
    char32_t replacement;
    bool negated;
};

// Characters that no KaTeX face has, drawn from a KaTeX glyph that looks the same (the Greek
// capitals that share their shape with Latin letters, the dot and diamond operators) or from the
// positive relation with a negation stroke.
std::optional<Substitute> substituteFor(char32_t c) {
    switch (c) {
    case 0x00B7:
        return Substitute{0x22C5, false}; // middle dot -> dot operator
    case 0x2022:
        return Substitute{0x2219, false}; // bullet -> bullet operator
    case 0x25C7:
        return Substitute{0x22C4, false}; // white diamond -> diamond operator
    case 0x2260:
        return Substitute{'=', true};
    case 0x2209:
        return Substitute{0x2208, true};
    case 0x220C:
        return Substitute{0x220B, true};
    case 0x2284:
        return Substitute{0x2282, true};
    case 0x2285:
        return Substitute{0x2283, true};
    case 0x2262:
        return Substitute{0x2261, true};
    case 0x2249:
        return Substitute{0x2248, true};
    case 0x2247:
        return Substitute{0x2245, true};
    case 0x2244:
        return Substitute{0x2243, true};
    case 0x0391:
        return Substitute{'A', false};
    case 0x0392:
        return Substitute{'B', false};
    case 0x0395:
        return Substitute{'E', false};
    case 0x0396:
        return Substitute{'Z', false};
    case 0x0397:
        return Substitute{'H', false};
    case 0x0399:
        return Substitute{'I', false};
    case 0x039A:
        return Substitute{'K', false};
    case 0x039C:
        return Substitute{'M', false};
    case 0x039D:
        return Substitute{'N', false};
    case 0x039F:
        return Substitute{'O', false};
    case 0x03A1:
        return Substitute{'P', false};
    case 0x03A4:
        return Substitute{'T', false};
    case 0x03A7:
        return Substitute{'X', false};
    default:
        return std::nullopt;
    }
}

// The first face of the chain that has the character.
std::optional<FontFace> findFace(KatexFonts& fonts, FontFace face, char32_t c) {
    for (FontFace candidate : fonts.fallbackChain(face)) {
        if (fonts.glyph(candidate, c).present)
            return candidate;
    }
    return std::nullopt;
}

// The negation stroke across a glyph centred at x = cx, for a font of pixel size `size`.
QLineF negationStroke(qreal cx, qreal baseline, qreal size) {
    return QLineF(cx - 0.15 * size, baseline + 0.15 * size, cx + 0.15 * size, baseline - 0.65 * size);
}

qreal negationWidth(qreal size) {
    return qMax<qreal>(0.05 * size, 1.0);
}

// The spacing accent the KaTeX fonts draw for a combining mark (é is e with ˊ over it), or 0.
char32_t spacingAccent(char32_t mark) {
    switch (mark) {
    case 0x0300:
        return 0x02CB;
    case 0x0301:
        return 0x02CA;
    case 0x0302:
        return 0x02C6;
    case 0x0303:
        return 0x02DC;
    case 0x0304:
        return 0x02C9;
    case 0x0306:
        return 0x02D8;
    case 0x0307:
        return 0x02D9;
    case 0x0308:
        return 0x00A8;
    case 0x030A:
        return 0x02DA;
    case 0x030B:
        return 0x02DD;
    case 0x030C:
        return 0x02C7;
    case 0x0327:
        return 0x00B8;
    default:
        return 0;
    }
}

} // namespace

TextBox::TextBox(const QString& text, const TextSpec& spec) : Box(0, 0), _text(text), _spec(spec) {
    KatexFonts& fonts = KatexFonts::instance();
    const FontFace primary = resolveFace(spec.family, spec.bold, spec.italic);
    qreal x = 0;
    QString pendingSystem;
    auto flushSystem = [&] {
        if (!pendingSystem.isEmpty()) {
            addSystemText(pendingSystem, x);
            pendingSystem.clear();
        }
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const QString characters = text.mid(i, units);
        i += units;

        if (const auto face = findFace(fonts, primary, c)) {
            flushSystem();
            addGlyph(*face, fonts.glyph(*face, c), characters, false, x);
            continue;
        }
        if (const auto sub = substituteFor(c)) {
            if (const auto face = findFace(fonts, primary, sub->replacement)) {
                flushSystem();
                addGlyph(*face, fonts.glyph(*face, sub->replacement), characters, sub->negated, x);
                continue;
            }
        }
        if (addAccented(characters, primary, x, flushSystem))
            continue;
        pendingSystem += characters;
    }
    flushSystem();
    _width = x;

    // Vertical metrics: the largest ascent and descent among the fonts used, each with half the
    // font's leading; a line-height factor rescales both to factor x size.
    qreal ascent = 0;
    qreal descent = 0;
    bool any = false;
    auto account = [&](qreal a, qreal d) {
        ascent = any ? qMax(ascent, a) : a;
        descent = any ? qMax(descent, d) : d;
        any = true;
    };
    for (const Segment& segment : _segments) {
        if (segment.face >= 0) {
            const FaceMetrics& m = fonts.metrics(FontFace(segment.face));
            account((m.ascent + m.leading / 2) * spec.size, (m.descent + m.leading / 2) * spec.size);
        } else {
            const QFontMetricsF fm = systemFallbackMetrics(spec.size, spec.bold, spec.italic);
            account(fm.ascent() + fm.leading() / 2, fm.descent() + fm.leading() / 2);
        }
    }
    if (!any) {
        const FaceMetrics& m = fonts.metrics(primary);
        account((m.ascent + m.leading / 2) * spec.size, (m.descent + m.leading / 2) * spec.size);
    }
    if (spec.lineHeight && ascent + descent > 0) {
        const qreal k = *spec.lineHeight * spec.size / (ascent + descent);
        ascent *= k;
        descent *= k;
    } else {
        // Every run gets the same line around the math axis (0.25 em above the baseline): 0.85 em
        // above the baseline and 0.35 em below, more where the glyphs reach further. Runs of
        // different faces (KaTeX_Main, KaTeX_Math, ...) centred in a row then share their
        // baseline, and fractions, delimiters and large operators centred beside them sit on the
        // axis, as in TeX.
        const qreal axis = 0.25 * spec.size;
        qreal above = 0.85 * spec.size;
        qreal below = 0.35 * spec.size;
        if (!_baselineInk.isNull()) {
            above = qMax(above, -_baselineInk.top());
            below = qMax(below, _baselineInk.bottom());
        }
        const qreal half = qMax(above - axis, below + axis);
        ascent = axis + half;
        descent = half - axis;
    }
    _baseline = ascent;
    _height = ascent + descent;
    _textBaseline = _baseline;

    // Ink: the glyphs' own outlines (collected relative to the baseline) and the system text.
    QRectF ink = _baselineInk.translated(0, _baseline);
    for (const Segment& segment : _segments) {
        if (segment.face < 0) {
            const QFontMetricsF fm = systemFallbackMetrics(spec.size, spec.bold, spec.italic);
            ink = ink.united(fm.boundingRect(segment.text).translated(segment.x, _baseline));
        }
    }
    _ink = ink;
}

void TextBox::addGlyph(FontFace face, const GlyphInfo& glyph, const QString& text, bool negated, qreal& x) {
    const qreal size = _spec.size;
    if (negated || _segments.empty() || _segments.back().face != int(face) || _segments.back().negated) {
        Segment segment;
        segment.face = int(face);
        segment.x = x;
        segment.negated = negated;
        _segments.push_back(std::move(segment));
    }
    Segment& segment = _segments.back();
    segment.glyphs.append(glyph.index);
    segment.positions.append(QPointF(x, 0));
    segment.text += text;
    const qreal advance = glyph.advance * size;
    segment.width += advance;
    // The glyph's outline (and its stroke) as ink.
    QRectF bounds(glyph.bounds.x() * size + x, glyph.bounds.y() * size, glyph.bounds.width() * size,
                  glyph.bounds.height() * size);
    if (negated) {
        const QLineF stroke = negationStroke(x + advance / 2, 0, size);
        const qreal w = negationWidth(size);
        bounds = bounds.united(QRectF(stroke.p1(), stroke.p2()).normalized().adjusted(-w, -w, w, w));
    }
    _baselineInk = _baselineInk.united(bounds);
    x += advance;
}

bool TextBox::addAccented(const QString& characters, FontFace primary, qreal& x,
                          const std::function<void()>& flushSystem) {
    // An accented Latin letter the fonts lack (Å, é, ö, ç): its letter with the accent over it
    // (or the cedilla under it), as TeX builds it.
    const QString parts = characters.normalized(QString::NormalizationForm_D);
    if (parts.size() < 2 || parts.at(0).isSurrogate())
        return false;
    KatexFonts& fonts = KatexFonts::instance();
    const auto face = findFace(fonts, primary, parts.at(0).unicode());
    if (!face)
        return false;
    std::vector<GlyphInfo> accents;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const char32_t accent = spacingAccent(parts.at(i).unicode());
        if (!accent || !fonts.glyph(*face, accent).present)
            return false;
        accents.push_back(fonts.glyph(*face, accent));
    }
    flushSystem();
    // An accent over i or j replaces its dot (ï is a dotless i with a dieresis).
    char32_t letter = parts.at(0).unicode();
    if ((letter == u'i' || letter == u'j') && parts.at(1).unicode() != 0x0327) {
        const char32_t dotless = letter == u'i' ? 0x0131 : 0x0237;
        if (fonts.glyph(*face, dotless).present)
            letter = dotless;
    }
    const GlyphInfo base = fonts.glyph(*face, letter);
    const qreal size = _spec.size;
    const qreal left = x;
    addGlyph(*face, base, characters, false, x);
    // Accents are drawn for letters of x-height: over a taller letter they rise by the difference.
    qreal rise = qMax<qreal>(0, -base.bounds.y() - 0.431) * size;
    Segment& segment = _segments.back();
    for (const GlyphInfo& accent : accents) {
        const bool below = accent.index == fonts.glyph(*face, 0x00B8).index;
        const qreal ax = left + (base.advance - accent.advance) * size / 2;
        const qreal dy = below ? 0 : -rise;
        segment.glyphs.append(accent.index);
        segment.positions.append(QPointF(ax, dy));
        _baselineInk =
            _baselineInk.united(QRectF(accent.bounds.x() * size + ax, accent.bounds.y() * size + dy,
                                       accent.bounds.width() * size, accent.bounds.height() * size));
        if (!below)
            rise += 0.25 * size; // a second accent stacks over the first
    }
    return true;
}

void TextBox::addSystemText(const QString& text, qreal& x) {
    const QFontMetricsF fm = systemFallbackMetrics(_spec.size, _spec.bold, _spec.italic);
    Segment segment;
    segment.text = text;
    segment.x = x;
    segment.width = fm.horizontalAdvance(text);
    x += segment.width;
    _segments.push_back(std::move(segment));
}

} // namespace quenda::formula

namespace quenda::formula {

void TextBox::paint(QPainter& painter, QPointF topLeft) const {
    KatexFonts& fonts = KatexFonts::instance();
    const QPointF origin = topLeft + QPointF(0, _baseline);
    painter.setPen(_spec.color);
    for (const Segment& segment : _segments) {
        if (segment.face >= 0) {
            QGlyphRun run;
            run.setRawFont(fonts.rawFont(FontFace(segment.face), _spec.size));
            run.setGlyphIndexes(segment.glyphs);
            run.setPositions(segment.positions);
            painter.drawGlyphRun(origin, run);
            if (segment.negated) {
                QPen pen(_spec.color, negationWidth(_spec.size), Qt::SolidLine, Qt::RoundCap);
                painter.save();
                painter.setPen(pen);
                painter.drawLine(
                    negationStroke(segment.x + segment.width / 2, 0, _spec.size).translated(origin));
                painter.restore();
            }
        } else {
            painter.save();
            painter.setFont(systemFallbackFont(_spec.size, _spec.bold, _spec.italic, painter.device()));
            painter.drawText(origin + QPointF(segment.x, 0), segment.text);
            painter.restore();
        }
    }
}

void TextBox::describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const {
    for (const Segment& segment : _segments) {
        BoxItem item;
        item.kind = BoxItem::Kind::glyphs;
        item.text = segment.text;
        item.face = segment.face;
        item.fontSize = _spec.size;
        item.negated = segment.negated;
        item.rect = QRectF(topLeft.x() + segment.x, topLeft.y(), segment.width, _height);
        item.baseline = topLeft.y() + _baseline;
        item.visible = visible;
        item.color = _spec.color;
        out.push_back(item);
    }
}

} // namespace quenda::formula
