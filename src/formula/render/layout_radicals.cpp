// Fractions, binomial coefficients and roots.
#include "formula/render/layout_rules.h"

#include <QPainter>
#include <QPainterPath>

namespace quenda::formula::layout {

namespace {

// The least clear space between a rule (fraction or root) and the ink of the content beside it.
constexpr qreal kMinimumClearance = 0.1; // em

// Extra space needed so that ink reaching `overflow` past a box edge (positive: beyond the edge)
// stays clear of a rule `gap` away from that edge.
qreal clearance(qreal gap, qreal overflow, const MathStyle& style) {
    return qMax<qreal>(0, style.em(kMinimumClearance) - (gap - overflow));
}

} // namespace

BoxPtr fraction(const FractionNode& node, const MathStyle& style) {
    const MathStyle partStyle = style.scaled(0.8);
    const qreal side = style.em(0.22);
    BoxPtr numerator = layout::node(node.numerator(), partStyle);
    BoxPtr denominator = layout::node(node.denominator(), partStyle);
    // A raised superscript in the denominator (1/x²) or a lowered subscript in the numerator reaches
    // past its box; the parts move away from the rule instead of running into it.
    qreal numeratorGap = style.em(0.19);
    qreal denominatorGap = style.em(0.17);
    if (!numerator->inkRect().isNull())
        numeratorGap += clearance(numeratorGap, numerator->inkRect().bottom() - numerator->height(), style);
    if (!denominator->inkRect().isNull())
        denominatorGap += clearance(denominatorGap, -denominator->inkRect().top(), style);
    numerator = makePadding(std::move(numerator), side, 0, side, numeratorGap);
    denominator = makePadding(std::move(denominator), side, denominatorGap, side, 0);
    const qreal width = qMax(numerator->width(), denominator->width());
    const qreal thickness = qBound<qreal>(2.0, style.em(0.086), 3.2);
    const QColor color = style.color;
    PainterSpec rule;
    rule.name = QStringLiteral("fractionRule");
    rule.color = color;
    rule.paint = [color](QPainter& painter, const QRectF& box) { painter.fillRect(box, color); };
    BoxPtr column = makeColumn(boxes(std::move(numerator), makePaintedBox(width, thickness, std::move(rule)),
                                     std::move(denominator)));
    const qreal h = style.em(0.075);
    const qreal v = style.em(0.02);
    return makePadding(std::move(column), h, v, h, v);
}

BoxPtr binom(const BinomNode& node, const MathStyle& style) {
    const MathStyle partStyle = style.scaled(0.85);
    BoxPtr top = makePadding(layout::node(node.top(), partStyle), 0, 0, 0, style.em(0.05));
    BoxPtr bottom = makePadding(layout::node(node.bottom(), partStyle), 0, style.em(0.05), 0, 0);
    return autoDelimited(makeColumn(boxes(std::move(top), std::move(bottom))), QStringLiteral("("),
                         QStringLiteral(")"), style);
}

BoxPtr sqrt(const SqrtNode& node, const MathStyle& style) {
    const qreal w = style.em(0.8);
    const qreal t = qBound<qreal>(1.5, style.em(0.08), 3.0);
    BoxPtr content = layout::node(node.radicand(), style);
    // The bar runs at t/2 + 1 below the top; raised content (x²) keeps clear of it.
    qreal top = style.em(0.15) + 2;
    if (!content->inkRect().isNull())
        top += clearance(top - (t + 1), -content->inkRect().top(), style);
    BoxPtr radicand = makePadding(std::move(content), w + 2, top, 2, 0);
    const QColor color = style.color;
    PainterSpec radical;
    radical.name = QStringLiteral("radical");
    radical.color = color;
    radical.paint = [color, w, t](QPainter& painter, const QRectF& box) {
        const qreal W = box.width();
        const qreal H = box.height();
        QPainterPath path;
        path.moveTo(0, 0.65 * H);
        path.lineTo(0.35 * w, H - 1);
        path.lineTo(w, t / 2 + 1);
        path.lineTo(W, t / 2 + 1);
        painter.save();
        painter.setPen(QPen(color, t, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path.translated(box.topLeft()));
        painter.restore();
    };
    radical.ink = QRectF(-t, -t, radicand->width() + 2 * t, radicand->height() + 2 * t);
    BoxPtr root = makePainted(std::move(radicand), std::move(radical));
    if (!node.index())
        return root;
    BoxPtr index = makeShift(layout::node(*node.index(), style.scaled(0.5)), style.em(0.15), -style.em(0.35));
    return makeRow(boxes(std::move(index), std::move(root)));
}

} // namespace quenda::formula::layout
