#pragma once

#include <functional>

#include "formula/render/box.h"

#include <QList>

#include <optional>

namespace quenda::formula {

// How a run of text is set: family, weight, slant, pixel size, colour and an optional line-height
// factor (a multiple of the size; without one the font's natural line height is used).
struct TextSpec {
    MathFamily family = MathFamily::main;
    bool bold = false;
    bool italic = false;
    qreal size = 14;
    QColor color = Qt::black;
    std::optional<qreal> lineHeight;
};

// One string in one style. Each character is drawn from the first face of the requested face's
// fallback chain that has it; a few characters missing from every KaTeX face are drawn from
// equivalent KaTeX glyphs (a dot operator for the middle dot, "=" with a negation stroke for "≠");
// anything else comes from the system font.
class TextBox : public Box {
public:
    TextBox(const QString& text, const TextSpec& spec);

    const QString& text() const { return _text; }
    // Distance from the top of the box to the baseline.
    qreal baseline() const { return _baseline; }

    void paint(QPainter& painter, QPointF topLeft) const override;
    void describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const override;

private:
    struct Segment {
        int face = -1; // FontFace, or -1 for the system font
        QList<quint32> glyphs;
        QList<QPointF> positions; // pen positions relative to the box's left edge on the baseline
        QString text;
        qreal x = 0;
        qreal width = 0;
        bool negated = false;
    };

    void addGlyph(FontFace face, const GlyphInfo& glyph, const QString& text, bool negated, qreal& x);
    void addSystemText(const QString& text, qreal& x);
    bool addAccented(const QString& characters, FontFace primary, qreal& x,
                     const std::function<void()>& flushSystem);

    QString _text;
    TextSpec _spec;
    qreal _baseline = 0;
    std::vector<Segment> _segments;
    QRectF _baselineInk; // glyph outlines relative to the baseline
};

} // namespace quenda::formula
