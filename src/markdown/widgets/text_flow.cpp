/*
 * Wraps a QTextDocument that its owner lays out and paints directly. Layout height is cached per
 * width and the unwrapped width is measured once. Painting goes through the document layout with
 * the selection passed as a paint-context selection. Inline objects are stored as raw pointers in
 * character-format properties, and one shared handler, registered on each document, reads them
 * back to size and paint them. The positions of U+FFFC in the text are recorded once and matched
 * in order to the objects, which hit testing, objectAt and copyText rely on.
 */
#include "markdown/widgets/text_flow.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextObjectInterface>

namespace quenda::markdown {

namespace {

// Ids in Qt's user ranges for the object format type and the property carrying the pointer;
// inlineObjectType exposes the type to the builder.
constexpr int kObjectType = QTextFormat::UserObject + 17;
constexpr int kObjectProperty = QTextFormat::UserProperty + 17;

// One handler serves every flow: the object rides in the char format.
class ObjectHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // The pointer is stored as a quintptr; a format without the property reads as 0 and gives
    // null.
    static InlineObject* objectOf(const QTextFormat& format) {
        return reinterpret_cast<InlineObject*>(format.property(kObjectProperty).value<quintptr>());
    }
    // Sizes the object at the document's text width, which is -1 while naturalWidth measures the
    // unwrapped text.
    QSizeF intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) override {
        InlineObject* object = objectOf(format);
        return object ? object->size(doc->textWidth()) : QSizeF();
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override {
        if (InlineObject* object = objectOf(format))
            object->paint(*painter, rect);
    }
};

// Created once and never deleted, with no parent; every registered document shares it.
ObjectHandler* handler() {
    static ObjectHandler* h = new ObjectHandler;
    return h;
}

} // namespace

int inlineObjectType() {
    return kObjectType;
}

void registerInlineObjects(QTextDocument* doc) {
    doc->documentLayout()->registerHandler(kObjectType, handler());
}

// The i-th U+FFFC in the plain text pairs with the i-th object. The top inset is half the space
// the line height adds beyond the font height, never negative. For example, line height 24 with
// font height 18 gives 3.
TextFlow::TextFlow(std::unique_ptr<QTextDocument> doc, qreal lineHeight, std::vector<InlineObjectPtr> objects)
    : _doc(std::move(doc)), _lineHeight(lineHeight), _objects(std::move(objects)) {
    const QString text = _doc->toPlainText();
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QChar::ObjectReplacementCharacter)
            _objectPositions.push_back(i);
    if (_lineHeight > 0) {
        const QFontMetricsF fm(_doc->defaultFont());
        _topInset = std::max<qreal>(0, (_lineHeight - fm.height()) / 2);
    }
}

TextFlow::~TextFlow() = default;

// Widths below 1 become 1, and the same width returns the cached height without relaying. The
// height is rounded up to whole pixels.
qreal TextFlow::layout(qreal width) {
    width = std::max<qreal>(1, width);
    if (width == _width)
        return _height;
    _width = width;
    _doc->setTextWidth(width);
    const qreal h = _doc->size().height();
    // The extra spacing of the last line stays below it (the next block's spacing follows).
    _height = std::ceil(h);
    return _height;
}

// Measured once by laying out unwrapped. Since that replaces the current layout, the previous
// width is laid out again. _width is set to -1 first so layout() does not treat it as cached.
qreal TextFlow::naturalWidth(qreal cap) {
    if (_natural < 0) {
        const qreal saved = _width;
        _doc->setTextWidth(-1);
        _natural = std::ceil(_doc->idealWidth());
        _width = -1;
        if (saved > 0)
            layout(saved);
    }
    return std::min(_natural, cap);
}

// Clears both caches and dirties the whole document so the layout asks the objects for their sizes
// again.
void TextFlow::invalidate() {
    _width = -1;
    _natural = -1;
    _doc->markContentsDirty(0, _doc->characterCount());
}

void TextFlow::paint(QPainter& painter, QPointF topLeft, int selStart, int selEnd,
                     const QColor& selection) const {
    // _keepsGlyphs is mutable so the const paint can turn on line caching just once.
    if (!_keepsGlyphs) {
        // Text once shown keeps its shaped lines: a reply repaints its visible flows on every
        // streamed delta, and shaping them again each time costs more than drawing them.
        for (QTextBlock block = _doc->begin(); block.isValid(); block = block.next())
            if (QTextLayout* layout = block.layout())
                layout->setCacheEnabled(true);
        _keepsGlyphs = true;
    }
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The clip is read after translating, so it is in flow coordinates. An empty rect tells the
    // layout to draw everything.
    ctx.clip = painter.clipBoundingRect().isEmpty() ? QRectF() : painter.clipBoundingRect();
    // A non-empty selection becomes a cursor range clamped to [0, length()], painted with the
    // given background.
    if (selEnd > selStart) {
        QAbstractTextDocumentLayout::Selection sel;
        QTextCursor cursor(_doc.get());
        cursor.setPosition(std::clamp(selStart, 0, length()));
        cursor.setPosition(std::clamp(selEnd, 0, length()), QTextCursor::KeepAnchor);
        sel.cursor = cursor;
        sel.format.setBackground(selection);
        ctx.selections.append(sel);
    }
    // The text colour comes from the document's "mdTextColor" property.
    ctx.palette.setColor(QPalette::Text, _doc->property("mdTextColor").value<QColor>());
    _doc->documentLayout()->draw(&painter, ctx);
    painter.restore();
}

// Points above the flow give 0 and points below give the end; a failed hit (-1) also gives the
// end.
int TextFlow::hitTest(QPointF local) const {
    if (local.y() < 0)
        return 0;
    if (local.y() > _height)
        return length();
    const int pos = _doc->documentLayout()->hitTest(local, Qt::FuzzyHit);
    return pos < 0 ? length() : pos;
}

QString TextFlow::linkAt(QPointF local) const {
    return _doc->documentLayout()->anchorAt(local);
}

// characterCount includes the final paragraph separator, so it is subtracted; an empty document
// gives 0.
int TextFlow::length() const {
    return std::max(0, _doc->characterCount() - 1);
}

// Linear search; a position that holds no object gives null.
InlineObject* TextFlow::objectAt(int position) const {
    for (size_t i = 0; i < _objectPositions.size() && i < _objects.size(); ++i)
        if (_objectPositions[i] == position)
            return _objects[i].get();
    return nullptr;
}

// Clamps the range so that 0 ≤ from ≤ to ≤ size. lower_bound finds the first object at or after
// `from`, so the objects are counted from the right one. For example, objects at 3 and 9 with from
// = 5 give index 1, and the character at 9 yields objects[1]. Line and paragraph separators become
// "\n".
QString TextFlow::copyText(int from, int to) const {
    const QString text = _doc->toPlainText();
    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, from, int(text.size()));
    QString out;
    out.reserve(to - from);
    size_t object =
        std::lower_bound(_objectPositions.begin(), _objectPositions.end(), from) - _objectPositions.begin();
    for (int i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c == QChar::ObjectReplacementCharacter) {
            if (object < _objects.size())
                out += _objects[object]->copyText();
            ++object;
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            out += QLatin1Char('\n');
        } else {
            out += c;
        }
    }
    return out;
}

// A position already at the start of a word keeps it; otherwise the previous boundary is the
// start, and the next boundary is the end. Failed searches become 0 or the text's end. For
// example, "foo bar" at 5 gives (4, 7).
std::pair<int, int> TextFlow::wordAt(int pos) const {
    const QString text = _doc->toPlainText();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(std::clamp(pos, 0, int(text.size())));
    int start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? finder.position()
                    : finder.toPreviousBoundary();
    finder.setPosition(std::clamp(pos, 0, int(text.size())));
    int end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(text.size());
    return {start, end};
}

} // namespace quenda::markdown

#include "text_flow.moc"
