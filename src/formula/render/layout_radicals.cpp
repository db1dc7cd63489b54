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

namespace {

// The style of a fraction's or binomial's parts: text style in display, one level down elsewhere.
MathStyle partStyle(const MathStyle& style) {
    return styleAtLevel(style, style.level == 0 ? 1 : qMin(3, qMax(2, style.level + 1)));
}

QRectF inkOrBox(const Box& box) {
    return box.inkRect().isNull() ? QRectF(0, 0, box.width(), box.height()) : box.inkRect();
}

// Numerator and denominator stacked TeX's way around the math axis: the numerator's baseline
// num1 (display) or num2 above the baseline, the denominator's denom1 or denom2 below it, moved
// apart where their ink would come closer to the rule than three rule widths (display) or one.
// The box is centred on the axis like every other box.
BoxPtr stacked(BoxPtr numerator, BoxPtr denominator, const MathStyle& style, qreal ruleThickness,
               std::optional<PainterSpec> rule) {
    const bool display = style.level == 0;
    const qreal axis = style.em(0.25);
    const qreal clearance = rule ? (display ? 3 : 1) * style.em(0.04) : (display ? 7 : 3) * style.em(0.04);
    const qreal numShift = style.em(display ? 0.677 : rule ? 0.394 : 0.444) - axis;
    const qreal denomShift = style.em(display ? 0.686 : 0.345) + axis;
    const qreal numBaseline = numerator->textBaseline().value_or(numerator->height() * 0.7);
    const qreal denomBaseline = denominator->textBaseline().value_or(denominator->height() * 0.7);
    const QRectF numInk = inkOrBox(*numerator);
    const QRectF denomInk = inkOrBox(*denominator);
    // y = 0 is the axis; up is negative.
    qreal numY = -numShift - numBaseline;
    qreal denomY = denomShift - denomBaseline;
    const qreal half = ruleThickness / 2;
    const qreal numGap = -half - (numY + numInk.bottom());
    if (numGap < clearance)
        numY -= clearance - numGap;
    const qreal denomGap = (denomY + denomInk.top()) - half;
    if (denomGap < clearance)
        denomY += clearance - denomGap;

    const qreal side = style.em(0.12);
    const qreal inner = qMax(numerator->width(), denominator->width());
    const qreal width = inner + 2 * side;
    const qreal top = qMin(numY, qMin(numY + numInk.top(), -half));
    const qreal bottom = qMax(denomY + denominator->height(), qMax(denomY + denomInk.bottom(), half));
    const qreal extent = qMax(-top, bottom);
    auto box = std::make_unique<ContainerBox>(width, 2 * extent);
    box->setTextBaseline(extent + axis);
    const qreal numWidth = numerator->width();
    const qreal denomWidth = denominator->width();
    box->addChild(std::move(numerator), QPointF(side + (inner - numWidth) / 2, extent + numY));
    box->addChild(std::move(denominator), QPointF(side + (inner - denomWidth) / 2, extent + denomY));
    if (rule)
        box->addChild(makePaintedBox(inner, ruleThickness, std::move(*rule)), QPointF(side, extent - half));
    box->finish();
    return box;
}

} // namespace

BoxPtr fraction(const FractionNode& node, const MathStyle& style) {
    const MathStyle parts = partStyle(style);
    const qreal thickness = qBound<qreal>(2.0, style.em(0.086), 3.2);
    const QColor color = style.color;
    PainterSpec rule;
    rule.name = QStringLiteral("fractionRule");
    rule.color = color;
    rule.paint = [color](QPainter& painter, const QRectF& box) { painter.fillRect(box, color); };
    return stacked(layout::node(node.numerator(), parts), layout::node(node.denominator(), parts), style,
                   thickness, std::move(rule));
}

BoxPtr binom(const BinomNode& node, const MathStyle& style) {
    const MathStyle parts = partStyle(style);
    BoxPtr column =
        stacked(layout::node(node.top(), parts), layout::node(node.bottom(), parts), style, 0, std::nullopt);
    return autoDelimited(std::move(column), QStringLiteral("("), QStringLiteral(")"), style);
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
