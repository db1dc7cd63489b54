/*
 * Turns formula source into a laid-out box and paints it, optionally as a numbered display line.
 * build() parses the source and lays it out through MathNodeWidget; when the parser saw tags,
 * withTags() gathers the tag marks from that box and wraps it in a NumberedBox that sets the
 * labels beside the body. A thrown error becomes the error text instead of a box. _tagged is set
 * only when that wrap happened, and it is what lets paint() and describe() static_cast to
 * NumberedBox to honour a line width.
 */
#include "formula/render/math_formula.h"

#include "formula/parser/parser.h"
#include "formula/render/layout_rules.h"
#include "formula/render/math_node_widget.h"

#include <QPainter>

namespace quenda::formula {

namespace {

// A formula with equation numbers or tags: the body, and each tag level with the centre of its
// line. Laid out naturally the tags follow the body a quad away; set on a wider line the body is
// centred and the tags stand at the right edge, as a numbered display equation.
class NumberedBox : public Box {
public:
    struct Tag {
        BoxPtr box;
        qreal centre; // in body coordinates
    };

    // Tags may reach above or below the body, so the height spans both and _bodyY pushes the body
    // down by the overhang: a body 20 high with a 10-high tag centred at 2 gives top −3, _bodyY 3
    // and height 23.
    NumberedBox(BoxPtr body, std::vector<Tag> tags, qreal gap)
        : Box(0, 0), _body(std::move(body)), _tags(std::move(tags)), _gap(gap) {
        qreal top = 0;
        qreal bottom = _body->height();
        for (const Tag& tag : _tags) {
            _tagWidth = qMax(_tagWidth, tag.box->width());
            top = qMin(top, tag.centre - tag.box->height() / 2);
            bottom = qMax(bottom, tag.centre + tag.box->height() / 2);
        }
        _bodyY = -top;
        _width = _body->width() + _gap + _tagWidth;
        _height = bottom - top;
        if (_body->textBaseline())
            setTextBaseline(*_body->textBaseline() + _bodyY);
        _ink = inkAt(_width);
    }

    void paint(QPainter& painter, QPointF topLeft) const override { paintAt(painter, topLeft, _width); }
    void describe(std::vector<BoxItem>& out, QPointF topLeft, bool visible) const override {
        describeAt(out, topLeft, visible, _width);
    }

    void paintAt(QPainter& painter, QPointF topLeft, qreal lineWidth) const {
        _body->paint(painter, topLeft + QPointF(bodyX(lineWidth), _bodyY));
        for (const Tag& tag : _tags)
            tag.box->paint(painter, topLeft + tagAt(tag, lineWidth));
    }
    void describeAt(std::vector<BoxItem>& out, QPointF topLeft, bool visible, qreal lineWidth) const {
        _body->describe(out, topLeft + QPointF(bodyX(lineWidth), _bodyY), visible);
        for (const Tag& tag : _tags)
            tag.box->describe(out, topLeft + tagAt(tag, lineWidth), visible);
    }

private:
    // The line is never narrower than the formula itself, so a lineWidth of 0 means the natural
    // width.
    qreal lineOf(qreal lineWidth) const { return qMax(lineWidth, _width); }
    // Centred on the line, unless that would bring it closer than the gap to the tags.
    qreal bodyX(qreal lineWidth) const {
        const qreal line = lineOf(lineWidth);
        return qMax<qreal>(0, qMin((line - _body->width()) / 2, line - _tagWidth - _gap - _body->width()));
    }
    QPointF tagAt(const Tag& tag, qreal lineWidth) const {
        return QPointF(lineOf(lineWidth) - tag.box->width(), _bodyY + tag.centre - tag.box->height() / 2);
    }
    QRectF inkAt(qreal lineWidth) const {
        QRectF ink = _body->inkRect().translated(bodyX(lineWidth), _bodyY);
        for (const Tag& tag : _tags)
            ink = ink.united(tag.box->inkRect().translated(tagAt(tag, lineWidth)));
        return ink;
    }

    BoxPtr _body;
    std::vector<Tag> _tags;
    qreal _gap;
    qreal _tagWidth = 0;
    qreal _bodyY = 0;
};

// Tags are found by walking the laid-out body; with none, the body comes back unchanged and
// build() leaves _tagged false. The gap is the font size.
BoxPtr withTags(BoxPtr body, qreal size) {
    std::vector<TagMark> marks;
    body->collectTags(marks, QPointF());
    if (marks.empty())
        return body;
    std::vector<NumberedBox::Tag> tags;
    for (const TagMark& mark : marks) {
        MathStyle style;
        style.size = mark.size;
        style.color = mark.color;
        style.bold = mark.bold;
        // Each label is laid out anew, upright in the main family, with the style recorded in its
        // mark.
        tags.push_back({layout::text(mark.label, style, MathFamily::main, false), mark.at.y()});
    }
    return std::make_unique<NumberedBox>(std::move(body), std::move(tags), size);
}

} // namespace

MathFormula MathFormula::build(const QString& source, const MathTextStyle& style, qreal scale) {
    MathFormula formula;
    MathStyle root;
    // With no font size and the default scale this gives 14 × 1.21 = 16.94 px.
    root.size = style.fontSize.value_or(14) * scale;
    root.color = style.color.value_or(QColor(Qt::black));
    root.bold = style.fontWeight >= 700;
    root.italic = style.italic;
    root.level = style.display ? 0 : 1;
    try {
        Parser parser;
        const MathNodePtr node = parser.parse(source);
        BoxPtr box = MathNodeWidget::build(*node, root);
        if (parser.hasTags()) {
            box = withTags(std::move(box), root.size);
            // This is true only if withTags() actually wrapped; a formula whose tag marks were not
            // found stays untagged.
            formula._tagged = dynamic_cast<const NumberedBox*>(box.get()) != nullptr;
        }
        formula._box = std::move(box);
        formula._unknownCommands = parser.unknownCommands();
    } catch (const ParseException& e) {
        // On any error _box stays empty, so isValid() is false and paint() and describe() draw
        // nothing.
        formula._error = e.toString();
    } catch (const NumberFormatException& e) {
        formula._error = e.toString();
    } catch (const std::exception& e) {
        formula._error = QString::fromUtf8(e.what());
    }
    return formula;
}

QSizeF MathFormula::size() const {
    return _box ? QSizeF(qMax<qreal>(_box->width(), 0), qMax<qreal>(_box->height(), 0)) : QSizeF();
}

QRectF MathFormula::bounds() const {
    if (!_box)
        return QRectF();
    const QRectF layout(QPointF(0, 0), size());
    return _box->inkRect().isNull() ? layout : layout.united(_box->inkRect());
}

void MathFormula::paint(QPainter& painter, QPointF topLeft, qreal lineWidth) const {
    if (!_box)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // The cast rests on _tagged having been set from a dynamic_cast in build(); untagged formulas
    // ignore lineWidth.
    if (_tagged)
        static_cast<const NumberedBox&>(*_box).paintAt(painter, topLeft, lineWidth);
    else
        _box->paint(painter, topLeft);
    painter.restore();
}

std::vector<BoxItem> MathFormula::describe(qreal lineWidth) const {
    std::vector<BoxItem> items;
    if (_tagged)
        static_cast<const NumberedBox&>(*_box).describeAt(items, QPointF(), true, lineWidth);
    else if (_box)
        _box->describe(items, QPointF(), true);
    return items;
}

QImage MathFormula::toImage(qreal devicePixelRatio, const QColor& background, qreal margin) const {
    // For example, bounds of 50×20 at the origin with margin 2 and ratio 2 give an area at (−2,−2)
    // of 54×24 and an image of 108×48 pixels, painted with the box corner at (2,2).
    const QRectF area = bounds().adjusted(-margin, -margin, margin, margin);
    const QSize pixels(qMax(1, qCeil(area.width() * devicePixelRatio)),
                       qMax(1, qCeil(area.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(background);
    QPainter painter(&image);
    paint(painter, -area.topLeft());
    painter.end();
    return image;
}

} // namespace quenda::formula
