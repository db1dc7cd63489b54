// A run of rich text of the Markdown view (a paragraph, a heading, a list item's line, a table
// cell): a QTextDocument that the owning view lays out and paints itself, with inline code boxes,
// formulas and images embedded as objects. Several flows take part in one selection; each one
// paints its own part of it.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextDocument>

#include <memory>
#include <vector>

class QPainter;

namespace quenda::markdown {

// Something drawn inside a line of text: sized by the flow, painted by it, copied as text.
class InlineObject {
public:
    virtual ~InlineObject() = default;
    // The size at the flow's current width (display formulas take the whole width).
    virtual QSizeF size(qreal availableWidth) const = 0;
    virtual void paint(QPainter& painter, const QRectF& rect) const = 0;
    // What a copy of a selection holding the object puts on the clipboard.
    virtual QString copyText() const = 0;
};
using InlineObjectPtr = std::shared_ptr<InlineObject>;

class TextFlow {
public:
    // `lineHeight` in pixels (0: the font's own); `plain` is the flow's text with one U+FFFC per
    // object, in order.
    TextFlow(std::unique_ptr<QTextDocument> doc, qreal lineHeight, std::vector<InlineObjectPtr> objects);
    ~TextFlow();

    // Lays the text out at `width` (cached per width) and returns its height.
    qreal layout(qreal width);
    // The width of the longest line when nothing wraps, up to `cap`.
    qreal naturalWidth(qreal cap);
    qreal height() const { return _height; }
    // Forgets the layout (an image finished loading, for example).
    void invalidate();

    // Paints at `topLeft` with the characters [selStart, selEnd) shown selected.
    void paint(QPainter& painter, QPointF topLeft, int selStart = 0, int selEnd = 0,
               const QColor& selection = QColor()) const;
    // The cursor position nearest to `local` (flow coordinates).
    int hitTest(QPointF local) const;
    // The link under `local`, or empty.
    QString linkAt(QPointF local) const;
    // Characters from `from` to `to` as copied text (objects give their text, breaks "\n").
    QString copyText(int from, int to) const;
    QString plainText() const { return copyText(0, length()); }
    int length() const;
    // Word boundaries around `pos` (for double-click selection).
    std::pair<int, int> wordAt(int pos) const;

    QTextDocument* document() const { return _doc.get(); }
    const std::vector<InlineObjectPtr>& objects() const { return _objects; }
    InlineObject* objectAt(int position) const;

    // Where the owner placed the flow, in the owner's coordinates.
    QRectF rect;

private:
    std::unique_ptr<QTextDocument> _doc;
    qreal _lineHeight;
    qreal _topInset = 0; // half of the extra line spacing, above the first line
    std::vector<InlineObjectPtr> _objects;
    std::vector<int> _objectPositions;
    qreal _width = -1;
    qreal _height = 0;
    qreal _natural = -1;
    mutable bool _keepsGlyphs = false;
};

// Registers the flows' object handler on `doc` (done by the builder for every flow).
void registerInlineObjects(QTextDocument* doc);
// The char format of an object in a flow.
int inlineObjectType();

} // namespace quenda::markdown
