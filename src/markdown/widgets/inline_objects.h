// The objects embedded in Markdown text: inline code boxes, formulas and images.
#pragma once

#include "markdown/markdown_theme.h"
#include "markdown/widgets/text_flow.h"

#include "formula/render/math_formula.h"

#include <QStringList>

namespace quenda::markdown {

// Code in a rounded box (radius 4, 6 by 2 inside), centred on the line. Long code is laid out as
// several pieces so that the line can wrap inside it: a piece that does not begin (or end) the
// code has no rounded corners and no inner spacing on that side, so that pieces on one line read
// as one box.
class InlineCodeObject : public InlineObject {
public:
    InlineCodeObject(QString code, const MdTextStyle& style, QColor background, bool first = true,
                     bool last = true);
    QSizeF size(qreal availableWidth) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    QString copyText() const override { return _code; }

private:
    QString _code;
    QString _shown; // line feeds as spaces
    QFont _font;
    QSizeF _natural; // the box at full length (asked on every layout of the line)
    QColor _color;
    QColor _background;
    bool _first;
    bool _last;
};

// The pieces long inline code is laid out in: each ends after a character a line may break at
// (space, "." "/" "_" "-" "," ":" and the like) once it holds a few characters, or after 24
// characters of a run without such a character. Short code is one piece.
QStringList inlineCodePieces(const QString& code);

// A formula drawn by the formula engine; display formulas take the whole width with 16 pixels
// above and below and shrink when wider than it. A formula that cannot be drawn shows its source
// in a small italic code box.
class FormulaObject : public InlineObject {
public:
    FormulaObject(const QString& latex, bool display, const MdTextStyle& textStyle,
                  const MarkdownTheme& theme);
    QSizeF size(qreal availableWidth) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    QString copyText() const override;
    bool valid() const { return _formula.isValid(); }

private:
    QString _latex;
    bool _display;
    formula::MathFormula _formula;
    QFont _fallbackFont;
    QColor _fallbackColor;
    QColor _fallbackBackground;
};

// A picture from a data: URL, the network or the application's assets, with corners of radius 4;
// a 200 x 150 grey box while it loads, and the broken-image view with the alternative text when it
// fails (both boxes in a dark grey on a dark theme).
class ImageObject : public InlineObject {
public:
    ImageObject(QString url, QString alt, bool dark = false);
    QSizeF size(qreal availableWidth) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    QString copyText() const override { return _alt; }
    const QString& url() const { return _url; }

private:
    QString _url;
    QString _alt;
    bool _dark;
};

// Paints the image view's loading box, error box or picture into `rect` (shared with ImageWidget).
void paintImageState(QPainter& painter, const QRectF& rect, const QString& url, const QString& alt,
                     bool dark = false);
QSizeF imageStateSize(const QString& url, qreal availableWidth);

} // namespace quenda::markdown
