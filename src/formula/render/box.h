#pragma once

#include "formula/render/katex_fonts.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quenda::formula {

// One thing a laid-out formula draws, with its place: a run of glyphs from one face, or a painted
// stroke. Used by tests and diagnostics to check positions without reading pixels.
struct BoxItem {
    enum class Kind { glyphs, painter };
    Kind kind = Kind::glyphs;
    QString text;         // glyphs: the characters drawn
    int face = -1;        // glyphs: the FontFace, or -1 for the system fallback font
    qreal fontSize = 0;   // glyphs: pixel size
    bool negated = false; // glyphs: drawn with a negation stroke
    QString painter;      // painter: its name ("fractionRule", "radical", "hat", ...)
    QRectF rect;          // the item's box in formula coordinates
    qreal baseline = 0;   // glyphs: y of the baseline in formula coordinates
    bool visible = true;  // false inside an invisible box
    QColor color;
};

// A laid-out piece of a formula: a size and a paint function. Boxes are built bottom-up with their
// final sizes and never change afterwards. Ink may reach outside the box (shifted scripts, brace
// tips); inkRect() covers it.
// An equation number or tag found in a laid-out formula: its text and where its line's centre is.
struct TagMark {
    QString label;
    qreal size = 0;
    QColor color;
    bool bold = false;
    QPointF at; // the centre of the line the tag stands in, in formula coordinates
};

class Box {
public:
    virtual ~Box() = default;
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    qreal width() const { return _width; }
    qreal height() const { return _height; }
    // Everything the box draws, in its own coordinates (may be empty or reach outside the box).
    const QRectF& inkRect() const { return _ink; }
    // The y of the text baseline inside the box, when the box holds text to line up with.
    const std::optional<qreal>& textBaseline() const { return _textBaseline; }
    void setTextBaseline(std::optional<qreal> y) { _textBaseline = y; }

    virtual void paint(QPainter& painter, QPointF topLeft) const = 0;
    virtual void describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const = 0;
    // The tags of the equations inside, in reading order.
    virtual void collectTags(std::vector<TagMark>&, QPointF) const {}

protected:
    Box(qreal width, qreal height) : _width(width), _height(height) {}
    qreal _width;
    qreal _height;
    QRectF _ink;
    std::optional<qreal> _textBaseline;
};

using BoxPtr = std::unique_ptr<Box>;

// Empty space (a negative width pulls what follows to the left).
class SpaceBox : public Box {
public:
    SpaceBox(qreal width, qreal height) : Box(width, height) {}
    void paint(QPainter&, QPointF) const override {}
    void describe(std::vector<BoxItem>&, QPointF, bool) const override {}
};

// Strokes drawn behind or in front of a container's children. `paint` receives the container's
// box in painter coordinates.
struct PainterSpec {
    QString name;
    std::function<void(QPainter&, const QRectF&)> paint;
    bool inFront = false;
    // What the strokes cover, relative to the box (empty: the box itself).
    QRectF ink;
    QColor color;
    // Description only (BoxItem): what the strokes stand for.
    QString text;
    int face = -1;
    qreal fontSize = 0;
};

// Children at fixed offsets, optionally with a painter; the building block of every layout
// primitive (row, column, padding, shift, overlay, grid, painted box, invisible).
class ContainerBox : public Box {
public:
    ContainerBox(qreal width, qreal height) : Box(width, height) {}

    void addChild(BoxPtr child, QPointF offset);
    void setPainter(PainterSpec painter);
    void setVisible(bool visible) { _visible = visible; }
    // Computes the ink rectangle; call once all children and the painter are set.
    void finish();

    void paint(QPainter& painter, QPointF topLeft) const override;
    void describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const override;
    void collectTags(std::vector<TagMark>& out, QPointF topLeft) const override;

private:
    struct Child {
        BoxPtr box;
        QPointF offset;
    };
    std::vector<Child> _children;
    std::unique_ptr<PainterSpec> _painter;
    bool _visible = true;
};

// Where an equation's tag belongs: takes no space and draws nothing in place; the formula draws
// the tag at the right edge of its line.
class TagMarkBox : public Box {
public:
    explicit TagMarkBox(TagMark mark) : Box(0, 0), _mark(std::move(mark)) {}
    void paint(QPainter&, QPointF) const override {}
    void describe(std::vector<BoxItem>&, QPointF, bool) const override {}
    void collectTags(std::vector<TagMark>& out, QPointF topLeft) const override {
        TagMark mark = _mark;
        mark.at = topLeft;
        out.push_back(std::move(mark));
    }

private:
    TagMark _mark;
};

} // namespace quenda::formula
