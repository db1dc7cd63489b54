// Delimiters: scaled to their content, or at one of four fixed sizes.
#include "formula/render/layout_rules.h"

#include <QPainter>

namespace quenda::formula::layout {

namespace {

// A delimiter glyph stretched to a box of height H: the first family (Main, then Size1 to Size4)
// whose line is at least H tall, scaled to fit exactly.
BoxPtr delimiterGlyph(const QString& delimiter, const MathStyle& style, qreal height) {
    static const MathFamily families[] = {MathFamily::main, MathFamily::size1, MathFamily::size2,
                                          MathFamily::size3, MathFamily::size4};
    TextSpec spec;
    spec.bold = style.bold;
    spec.italic = false;
    spec.size = style.size;
    spec.color = style.color;
    std::shared_ptr<TextBox> glyph;
    MathFamily chosen = MathFamily::main;
    for (MathFamily family : families) {
        spec.family = family;
        glyph = std::make_shared<TextBox>(delimiter, spec);
        chosen = family;
        if (glyph->height() >= height)
            break;
    }
    // As wide as the glyph drawn (a scaled bracket no wider than it needs).
    const qreal h0 = glyph->height();
    const qreal sy0 = h0 > 0 ? height / h0 : 1;
    const qreal boxWidth = glyph->width() * (sy0 <= 1 ? sy0 : 1 + 0.4 * (sy0 - 1));
    const qreal h = glyph->height();
    const qreal sy = h > 0 ? height / h : 1;
    const qreal sx = sy <= 1 ? sy : 1 + 0.4 * (sy - 1);
    const qreal dx = (boxWidth - glyph->width() * sx) / 2;

    PainterSpec painter;
    painter.name = QStringLiteral("delimiter");
    painter.text = delimiter;
    painter.face = int(resolveFace(chosen, style.bold, false));
    painter.fontSize = style.size;
    painter.color = style.color;
    const QRectF ink = glyph->inkRect();
    painter.ink = ink.isNull() ? QRectF()
                               : QRectF(dx + ink.x() * sx, ink.y() * sy, ink.width() * sx, ink.height() * sy);
    if (painter.ink.isNull())
        painter.ink = QRectF(0, 0, boxWidth, height);
    painter.paint = [glyph, sx, sy](QPainter& p, const QRectF& box) {
        p.save();
        p.translate(box.left() + (box.width() - glyph->width() * sx) / 2, box.top());
        p.scale(sx, sy);
        glyph->paint(p, QPointF());
        p.restore();
    };
    return makePaintedBox(boxWidth, height, std::move(painter));
}

BoxPtr sizedDelimiter(const DelimiterNode& node, const MathStyle& style) {
    static const qreal sizes[] = {1.2, 1.8, 2.4, 3.0};
    const int level = qBound(1, *node.sizeLevel(), 4);
    const qreal size = style.em(sizes[level - 1]);
    std::vector<BoxPtr> children;
    // The big delimiters are centred on the axis, not set on the baseline.
    auto centred = [](BoxPtr glyph) {
        glyph->setTextBaseline(std::nullopt);
        return glyph;
    };
    if (!node.open().isEmpty())
        children.push_back(centred(text(node.open(), style, MathFamily::main, false, 1.0, size)));
    children.push_back(layout::node(node.content(), style));
    if (!node.close().isEmpty())
        children.push_back(centred(text(node.close(), style, MathFamily::main, false, 1.0, size)));
    BoxPtr row = makeRow(std::move(children));
    if (node.open().isEmpty() || node.close().isEmpty())
        return makePadding(std::move(row), 0, 0, style.em(0.15), 0);
    return row;
}

} // namespace

BoxPtr autoDelimited(BoxPtr content, const QString& open, const QString& close, const MathStyle& style) {
    qreal height = content->height();
    // Delimiters never shrink below their normal size (a scaled bracket around one letter is a
    // bracket of the text); nothing between them draws them at that size too.
    const qreal normal = text(QStringLiteral("("), style, MathFamily::main, false)->height();
    if (height < normal) {
        const qreal extra = normal - qMax<qreal>(height, 0);
        content = makePadding(std::move(content), 0, extra / 2, 0, extra / 2);
        height = normal;
    }
    std::vector<BoxPtr> children;
    if (!open.isEmpty())
        children.push_back(delimiterGlyph(open, style, height));
    children.push_back(std::move(content));
    if (!close.isEmpty())
        children.push_back(delimiterGlyph(close, style, height));
    return makeRow(std::move(children), VAlign::top);
}

BoxPtr delimiter(const DelimiterNode& node, const MathStyle& style) {
    if (node.sizeLevel())
        return sizedDelimiter(node, style);
    return autoDelimited(layout::node(node.content(), style), node.open(), node.close(), style);
}

} // namespace quenda::formula::layout
