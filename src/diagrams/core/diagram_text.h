#pragma once

#include "diagrams/core/text_emphasis.h"
#include "diagrams/theme/mermaid_diagram_theme.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quenda::diagrams {

// The natural size of a text laid out on one line (width and line height), measured with the real
// fonts, fallback fonts for Chinese and other scripts included; emphasised stretches in their bold
// or italic faces. A text with line breaks: its widest line by the sum of the lines' heights.
// Lines are shaped once per font and text, so a label measured for layout is not shaped again.
QSizeF measureTextLine(const QString& text, const DiagramTextStyle& style, const TextEmphases& emphases = {});

// A text laid out in lines, ready to paint.
class DiagramTextBlock {
public:
    DiagramTextBlock() = default;

    // One line, never wrapped.
    static DiagramTextBlock singleLine(const QString& text, const DiagramTextStyle& style,
                                       const TextEmphases& emphases = {});
    // Lines no wider than maxWidth, at most maxLines of them; when text remains after the last line,
    // that line ends with an ellipsis.
    static DiagramTextBlock wrapped(const QString& text, const DiagramTextStyle& style, qreal maxWidth,
                                    int maxLines, const TextEmphases& emphases = {});

    // Width of the widest line by its height in lines.
    QSizeF size() const { return {_width, _height}; }
    int lineCount() const { return int(_lines.size()); }
    QString lineText(int index) const { return _lines.value(index).text; }
    bool isEmpty() const { return _lines.isEmpty(); }

    // Paints the lines with the block's top-left corner at `topLeft`, each line centred horizontally
    // within `boxWidth` (the block's own width when negative).
    void paint(QPainter& painter, QPointF topLeft, qreal boxWidth = -1) const;

private:
    struct Line {
        QString text;
        qreal width = 0;
        qreal ascent = 0;
        qreal height = 0;
        QList<QGlyphRun> glyphRuns; // shaped once, relative to the line's top-left corner
        TextEmphases emphases;
    };

    QList<Line> _lines;
    QFont _font;
    QColor _color;
    qreal _width = 0;
    qreal _height = 0;
};

} // namespace quenda::diagrams
