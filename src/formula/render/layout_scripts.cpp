// Superscripts and subscripts, and large operators with limits above and below.
#include "formula/render/layout_rules.h"

namespace quenda::formula::layout {

namespace {

enum class LimitMode { integral, integralLimits, product, other };

struct LimitMetrics {
    qreal limitSize;
    qreal sidePadding;
    qreal operatorShift;
    qreal reserveTop;
    qreal reserveBottom;
};

LimitMetrics limitMetrics(LimitMode mode) {
    switch (mode) {
    case LimitMode::integral:
        return {0.92, 0.4, 0.028, 0.42, 0.26};
    case LimitMode::integralLimits:
        return {0.76, 0.06, 0.05, 0.36, 0.46};
    case LimitMode::product:
        return {0.76, 0.06, 0.13, 0.48, 0.76};
    case LimitMode::other:
        return {0.76, 0.06, 0.11, 0.48, 0.62};
    }
    return {0.76, 0.06, 0.11, 0.48, 0.62};
}

bool isIntegralSign(const QString& name) {
    static const QString signs =
        QString::fromUtf8("\u222B\u222E\u222C\u222D") + QString::fromUcs4(U"\U00002A0C");
    return name.size() == 1 && signs.contains(name);
}

bool isLargeOperatorBase(const MathNode& base) {
    if (const auto* var = base.as<VariableNode>())
        return isLargeOperatorName(var->name());
    if (const auto* fn = base.as<FunctionNode>()) {
        if (fn->name() == QLatin1String("lim") || fn->name() == QLatin1String("max") ||
            fn->name() == QLatin1String("min"))
            return true;
        const auto* argument = fn->argument().as<GroupNode>();
        return argument && argument->isEmpty();
    }
    return false;
}

bool isDecoration(const MathNode& node, const char* kind) {
    const auto* decoration = node.as<DecorationNode>();
    return decoration && decoration->decorationKind() == QLatin1String(kind);
}

// x = where a box of width w sits in a strip [0, width] after padding, at an alignment fraction
// (-1 left, 0 centre, +1 right).
qreal placeInStrip(qreal width, qreal w, qreal padLeft, qreal padRight, qreal fraction) {
    const qreal free = width - padLeft - padRight - w;
    return padLeft + free * (fraction + 1) / 2;
}

BoxPtr withLimits(const ScriptNode& node, const MathStyle& style) {
    const MathNode& base = node.base();
    const auto* var = base.as<VariableNode>();
    const bool integral = var && isIntegralSign(var->name());
    LimitMode mode = LimitMode::other;
    if (integral)
        mode = node.limits() == true ? LimitMode::integralLimits : LimitMode::integral;
    else if (var && var->name() == QString(QChar(0x220F)))
        mode = LimitMode::product;
    const LimitMetrics m = limitMetrics(mode);

    const MathStyle limitStyle = style.scaled(m.limitSize);
    BoxPtr op = layout::node(base, style);
    BoxPtr upper = node.sup() ? layout::node(*node.sup(), limitStyle) : nullptr;
    BoxPtr lower = node.sub() ? layout::node(*node.sub(), limitStyle) : nullptr;

    // The overlay is sized by an invisible column [upper, operator, lower] with reserved space
    // above and below.
    qreal width = op->width();
    qreal columnHeight = op->height();
    for (const BoxPtr* limit : {&upper, &lower}) {
        if (*limit) {
            width = qMax(width, (*limit)->width());
            columnHeight += (*limit)->height();
        }
    }
    width = qMax<qreal>(width, 0);
    const qreal top = upper ? style.em(m.reserveTop) : 0;
    const qreal bottom = lower ? style.em(m.reserveBottom) : 0;
    const qreal height = top + columnHeight + bottom;
    auto overlay = std::make_unique<ContainerBox>(width, height);

    // The operator, centred and shifted up.
    const QPointF opPos((width - op->width()) / 2, (height - op->height()) / 2 - style.em(m.operatorShift));
    overlay->addChild(std::move(op), opPos);

    if (upper) {
        qreal x = 0;
        qreal y = 0;
        const qreal w = upper->width();
        switch (mode) {
        case LimitMode::integral:
            x = placeInStrip(width, w, style.em(0.3), 0, 0) + style.em(0.85);
            y = -style.em(0.06);
            break;
        case LimitMode::integralLimits:
            x = placeInStrip(width, w, 0, 0, 0.3);
            break;
        case LimitMode::product:
        case LimitMode::other:
            x = placeInStrip(width, w, 0, 0, 0);
            break;
        }
        overlay->addChild(std::move(upper), QPointF(x, y));
    }
    if (lower) {
        const qreal w = lower->width();
        qreal x = 0;
        qreal y = height - lower->height();
        switch (mode) {
        case LimitMode::integral:
            x = placeInStrip(width, w, style.em(0.28), 0, 0) + style.em(0.44);
            y -= style.em(0.16);
            break;
        case LimitMode::integralLimits:
            x = placeInStrip(width, w, 0, 0, 0.1);
            break;
        case LimitMode::product:
            x = style.em(0.08);
            y += style.em(0.02);
            break;
        case LimitMode::other:
            x = placeInStrip(width, w, 0, style.em(0.045), 0);
            y -= style.em(0.01);
            break;
        }
        overlay->addChild(std::move(lower), QPointF(x, y));
    }
    overlay->finish();
    const qreal side = style.em(m.sidePadding);
    return makePadding(std::move(overlay), side, 0, side, 0);
}

// The script layouts beside a base: superscript raised, subscript lowered, or both stacked.
BoxPtr besideBase(BoxPtr base, const MathNode* sub, const MathNode* sup, const MathStyle& style) {
    const MathStyle scriptStyle = style.scaled(0.7);
    if (sup && !sub) {
        return makeRow(
            boxes(std::move(base), makePadding(makeShift(layout::node(*sup, scriptStyle), 0, -style.em(0.5)),
                                               style.em(0.01), 0, 0, 0)),
            VAlign::top);
    }
    if (sub && !sup) {
        return makeRow(
            boxes(std::move(base), makePadding(makeShift(layout::node(*sub, scriptStyle), 0, style.em(0.22)),
                                               style.em(0.01), 0, 0, 0)),
            VAlign::bottom);
    }
    BoxPtr scriptsColumn = makeColumn(boxes(makeShift(layout::node(*sup, scriptStyle), 0, -style.em(0.18)),
                                            makeShift(layout::node(*sub, scriptStyle), 0, -style.em(0.01))),
                                      HAlign::start);
    return makeRow(boxes(std::move(base), makePadding(std::move(scriptsColumn), style.em(0.015), 0, 0, 0)),
                   VAlign::top);
}

// A script on a named function such as sin or log belongs to the function: it is written on the
// name (sin²θ, log₂n) rather than after the argument, where it would read as a power of the
// argument. Nested scripts (\log_2^3 x) are gathered.
const FunctionNode* scriptedFunction(const ScriptNode& node, const MathNode*& sub, const MathNode*& sup) {
    sub = node.sub();
    sup = node.sup();
    const MathNode* base = &node.base();
    if (const auto* inner = base->as<ScriptNode>()) {
        if (inner->limits() || (sub && inner->sub()) || (sup && inner->sup()))
            return nullptr;
        sub = sub ? sub : inner->sub();
        sup = sup ? sup : inner->sup();
        base = &inner->base();
    }
    const auto* function = base->as<FunctionNode>();
    if (!function || isVariableLikeName(function->name()))
        return nullptr;
    const auto* argument = function->argument().as<GroupNode>();
    if (argument && argument->isEmpty())
        return nullptr;
    return function;
}

} // namespace

BoxPtr scripts(const ScriptNode& node, const MathStyle& style) {
    const std::optional<bool> limits = node.limits();
    if (limits == true || (!limits && isLargeOperatorBase(node.base())))
        return withLimits(node, style);

    const MathNode* sub = nullptr;
    const MathNode* sup = nullptr;
    if (!limits) {
        if (const FunctionNode* function = scriptedFunction(node, sub, sup))
            return functionWithName(besideBase(functionName(*function, style), sub, sup, style), *function,
                                    style);
    }

    const MathStyle scriptStyle = style.scaled(0.7);
    const MathNode& base = node.base();
    if (node.kind() == MathNodeKind::superscript && isDecoration(base, "overbrace")) {
        return makeColumn(boxes(makePadding(layout::node(*node.sup(), scriptStyle), 0, 0, 0, style.em(0.08)),
                                layout::node(base, style)));
    }
    if (node.kind() == MathNodeKind::subscript && isDecoration(base, "underbrace")) {
        return makeColumn(boxes(layout::node(base, style), makePadding(layout::node(*node.sub(), scriptStyle),
                                                                       0, style.em(0.08), 0, 0)));
    }
    return besideBase(layout::node(base, style), node.sub(), node.sup(), style);
}

} // namespace quenda::formula::layout
