#pragma once

#include "formula/render/box.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;

namespace quenda::formula {

// The text style of the surrounding text, as the caller hands it over.
struct MathTextStyle {
    std::optional<qreal> fontSize; // pixels; 14 when absent
    std::optional<QColor> color;   // black when absent
    int fontWeight = 400;          // 700 is bold
    bool italic = false;
    // A formula set on a line of its own ($$...$$): TeX's display style (higher superscripts).
    bool display = false;
};

// One formula parsed and laid out, ready to paint. Building never throws: a source that cannot be
// parsed (or drawn) gives an invalid result carrying the error's text. Copies share the layout.
// Layout measures glyphs of the bundled fonts, so it needs a QGuiApplication.
class MathFormula {
public:
    static constexpr qreal kDefaultScale = 1.21;

    static MathFormula build(const QString& source, const MathTextStyle& style = {},
                             qreal scale = kDefaultScale);

    bool isValid() const { return bool(_box); }
    // "ParseException: <message> at position <n>", or the number-conversion error's text.
    const QString& errorMessage() const { return _error; }
    // The commands outside the vocabulary, drawn as their source text (names without the
    // backslash, each once, in order of appearance).
    const QStringList& unknownCommands() const { return _unknownCommands; }

    // The laid-out box (origin at its top-left corner).
    QSizeF size() const;
    // The box united with everything drawn outside it (raised scripts, brace tips), in the same
    // coordinates: what must be visible for nothing to be cut off.
    QRectF bounds() const;
    const Box* box() const { return _box.get(); }

    // Whether equation numbers or tags are drawn at the right edge of their lines.
    bool hasTags() const { return _tagged; }

    // Paints with the layout box's top-left corner at `topLeft`. With a `lineWidth` wider than the
    // formula, a formula with tags is set as a display line of that width: centred, with its tags
    // at the right edge.
    void paint(QPainter& painter, QPointF topLeft, qreal lineWidth = 0) const;
    // Everything drawn, with positions in layout coordinates (set on a line of `lineWidth`, as
    // paint() does).
    std::vector<BoxItem> describe(qreal lineWidth = 0) const;
    // The formula on an image of its bounds plus a margin on every side (logical pixels).
    QImage toImage(qreal devicePixelRatio = 1, const QColor& background = Qt::transparent,
                   qreal margin = 0) const;

private:
    std::shared_ptr<const Box> _box;
    QString _error;
    QStringList _unknownCommands;
    bool _tagged = false;
};

} // namespace quenda::formula
