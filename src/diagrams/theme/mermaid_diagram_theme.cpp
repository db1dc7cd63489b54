/*
 * Builds Qt fonts from diagram text styles and supplies the two built-in themes. The with* helpers
 * return modified copies, so a theme's base style can be varied per use (weight 600 for titles,
 * for example) without changing the theme. light and dark each set both fill colours, both text
 * styles, the line and background colours, and a ten-colour palette.
 */
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QtMath>

namespace quenda::diagrams {

QFont DiagramTextStyle::font() const {
    QFont font;
    // An empty family list leaves the default QFont family in place.
    if (!families.isEmpty())
        font.setFamilies(families);
    // Pixel sizes keep measurement independent of the paint device's resolution.
    font.setPixelSize(qMax(1, qRound(size)));
    // The weight is clamped to 1..1000 before the cast, so an out-of-range style weight is not
    // handed to QFont as is.
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    font.setKerning(true);
    font.setItalic(italic);
    return font;
}

// Each with* call returns a copy with one field changed and leaves *this untouched, so calls
// chain, as in withSize(16).withWeight(600).
DiagramTextStyle DiagramTextStyle::withSize(qreal newSize) const {
    DiagramTextStyle copy = *this;
    copy.size = newSize;
    return copy;
}

DiagramTextStyle DiagramTextStyle::withColor(const QColor& newColor) const {
    DiagramTextStyle copy = *this;
    copy.color = newColor;
    return copy;
}

DiagramTextStyle DiagramTextStyle::withItalic(bool newItalic) const {
    DiagramTextStyle copy = *this;
    copy.italic = newItalic;
    return copy;
}

DiagramTextStyle DiagramTextStyle::withWeight(int newWeight) const {
    DiagramTextStyle copy = *this;
    copy.weight = newWeight;
    return copy;
}

MermaidDiagramTheme MermaidDiagramTheme::light() {
    MermaidDiagramTheme theme;
    theme.nodeFill = QColor(0xE8F5E9);
    theme.nodeStroke = QColor(0x4CAF50);
    // Aggregate order is color, size, weight, families, italic: a 14-pixel, weight-400, upright
    // style with the default families.
    theme.nodeTextStyle = {QColor(0x212121), 14, 400, {}, false};
    theme.lineColor = QColor(0x757575);
    theme.background = QColor(0xFFFFFF);
    // Labels use the same form at 12 pixels.
    theme.labelTextStyle = {QColor(0x616161), 12, 400, {}, false};
    theme.palette = {QColor(0x4CAF50), QColor(0x2196F3), QColor(0xFFC107), QColor(0xFF5722),
                     QColor(0x9C27B0), QColor(0x00BCD4), QColor(0xFF9800), QColor(0x795548),
                     QColor(0x607D8B), QColor(0xE91E63)};
    return theme;
}

// Dark sets the same fields as light with its own colours; the text sizes and weights are
// identical.
MermaidDiagramTheme MermaidDiagramTheme::dark() {
    MermaidDiagramTheme theme;
    theme.nodeFill = QColor(0x1B5E20);
    theme.nodeStroke = QColor(0x66BB6A);
    theme.nodeTextStyle = {QColor(0xE0E0E0), 14, 400, {}, false};
    theme.lineColor = QColor(0xBDBDBD);
    theme.background = QColor(0x121212);
    theme.labelTextStyle = {QColor(0xBDBDBD), 12, 400, {}, false};
    theme.palette = {QColor(0x66BB6A), QColor(0x42A5F5), QColor(0xFFCA28), QColor(0xFF7043),
                     QColor(0xAB47BC), QColor(0x26C6DA), QColor(0xFFA726), QColor(0x8D6E63),
                     QColor(0x78909C), QColor(0xEC407A)};
    return theme;
}

} // namespace quenda::diagrams
