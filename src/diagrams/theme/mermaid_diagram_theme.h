#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>

namespace quenda::diagrams {

// A text style of the diagrams: colour, size in logical pixels, weight (100..900) and the font
// families to try in order (empty: the application's font). Glyphs missing from the chosen font,
// Chinese ones for instance, come from the system's fallback fonts.
struct DiagramTextStyle {
    QColor color;
    qreal size = 14;
    int weight = 400;
    QStringList families;
    bool italic = false;

    QFont font() const;
    DiagramTextStyle withWeight(int newWeight) const;
    DiagramTextStyle withSize(qreal newSize) const;
    DiagramTextStyle withColor(const QColor& newColor) const;
    DiagramTextStyle withItalic(bool newItalic = true) const;

    bool operator==(const DiagramTextStyle&) const = default;
};

// The colours and text styles every diagram renderer draws with.
struct MermaidDiagramTheme {
    QColor nodeFill;
    QColor nodeStroke;
    DiagramTextStyle nodeTextStyle;
    QColor lineColor;
    QColor background;
    DiagramTextStyle labelTextStyle;
    QList<QColor> palette;

    static MermaidDiagramTheme light();
    static MermaidDiagramTheme dark();

    bool operator==(const MermaidDiagramTheme&) const = default;
};

} // namespace quenda::diagrams
