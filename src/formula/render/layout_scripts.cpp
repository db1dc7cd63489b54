// Superscripts and subscripts, and large operators with limits above and below.
#include "formula/render/layout_rules.h"

#include <algorithm>

namespace quenda::formula::layout {

namespace {

bool isIntegralSign(const QString& name) {
    static const QString signs =
        QString::fromUtf8("\u222B\u222E\u222C\u222D\u222F\u2230") + QString::fromUcs4(U"\U00002A0C");
    return name.size() == 1 && signs.contains(name);
}

bool isDecoration(const MathNode& node, const char* kind) {
    const auto* decoration = node.as<DecorationNode>();
    return decoration && decoration->decorationKind() == QLatin1String(kind);
}

// The ink of a box, or the box itself when it draws nothing.
QRectF inkOf(const Box& box) {
    return box.inkRect().isNull() ? QRectF(0, 0, box.width(), box.height()) : box.inkRect();
}

// Limits centred above and below the operator, TeX's way: the upper limit's ink at least
// 0.111 em above the operator (its baseline at least 0.2 em), the lower one's at least 0.167 em
// below (its baseline at least 0.6 em), and 0.1 em of space beyond each. The operator stays
// centred in the box, so it lines up with its neighbours.
BoxPtr withLimits(const ScriptNode& node, const MathStyle& style) {
    const MathStyle limitStyle = style.script();
    BoxPtr op = layout::node(node.base(), style);
    BoxPtr upper = node.sup() ? layout::node(*node.sup(), limitStyle) : nullptr;
    BoxPtr lower = node.sub() ? layout::node(*node.sub(), limitStyle) : nullptr;
    const QRectF opInk = inkOf(*op);
    const qreal opTop =
        qMin<qreal>(opInk.top(), op->textBaseline() ? *op->textBaseline() - style.em(0.68) : 0);
    const qreal opBottom = qMax<qreal>(opInk.bottom(), op->textBaseline().value_or(opInk.bottom()));
    const qreal width = std::max({op->width(), upper ? upper->width() : 0.0, lower ? lower->width() : 0.0});
    const qreal extra = style.em(0.1);

    // Positions relative to the operator box's top.
    qreal top = 0;
    qreal bottom = op->height();
    qreal upperY = 0;
    qreal lowerY = 0;
    if (upper) {
        const qreal baseline = upper->textBaseline().value_or(upper->height());
        const QRectF ink = inkOf(*upper);
        const qreal depth = ink.bottom() - baseline;
        const qreal gap = qMax(style.em(0.111), style.em(0.2) - depth);
        upperY = opTop - gap - ink.bottom();
        top = qMin(top, upperY + ink.top() - extra);
    }
    if (lower) {
        const qreal baseline = lower->textBaseline().value_or(0);
        const QRectF ink = inkOf(*lower);
        const qreal height = baseline - ink.top();
        const qreal gap = qMax(style.em(0.167), style.em(0.6) - height);
        lowerY = opBottom + gap - ink.top();
        bottom = qMax(bottom, lowerY + ink.bottom() + extra);
    }
    // Symmetric around the operator's centre.
    const qreal centre = op->height() / 2;
    const qreal half = qMax(centre - top, bottom - centre);
    const qreal offset = half - centre;
    auto box = std::make_unique<ContainerBox>(width, 2 * half);
    const qreal opWidth = op->width();
    box->addChild(std::move(op), QPointF((width - opWidth) / 2, offset));
    if (upper) {
        const qreal w = upper->width();
        box->addChild(std::move(upper), QPointF((width - w) / 2, offset + upperY));
    }
    if (lower) {
        const qreal w = lower->width();
        box->addChild(std::move(lower), QPointF((width - w) / 2, offset + lowerY));
    }
    box->finish();
    return box;
}

} // namespace

bool isLargeOperatorBase(const MathNode& base) {
    if (const auto* sideSet = base.as<SideSetNode>())
        return isLargeOperatorBase(sideSet->base());
    if (const auto* var = base.as<VariableNode>())
        return isLargeOperatorName(var->name());
    if (const auto* fn = base.as<FunctionNode>()) {
        // The operators whose limits go below and above; \operatorname{f}_x keeps its script
        // beside, \operatorname*{f}_x puts it below.
        static const QStringList names = {
            QStringLiteral("lim"),          QStringLiteral("max"), QStringLiteral("min"),
            QStringLiteral("sup"),          QStringLiteral("inf"), QStringLiteral("lim\u2009inf"),
            QStringLiteral("lim\u2009sup"),
        };
        const auto* argument = fn->argument().as<GroupNode>();
        return argument && argument->isEmpty() && names.contains(fn->name());
    }
    if (const auto* atom = base.as<AtomNode>())
        return atom->atomClass() == AtomClass::op;
    return false;
}

namespace {

// Whether TeX would see the base as one character (its scripts are placed by the font's fixed
// shifts) rather than a box (its scripts hang from the box's top and bottom).
bool isCharacterBase(const MathNode& base, const Box& box, const MathStyle& style) {
    switch (base.kind()) {
    case MathNodeKind::variable:
    case MathNodeKind::number:
        return !isLargeOperatorName(base.as<VariableNode>() ? base.as<VariableNode>()->name() : QString());
    case MathNodeKind::function:
        return true;
    case MathNodeKind::delimiter: {
        const auto* delimiter = base.as<DelimiterNode>();
        // A bracket pair of ordinary size is its closing character.
        return !delimiter->leftRight() &&
               box.height() <= text(QStringLiteral("("), style, MathFamily::main, false)->height() + 0.5;
    }
    case MathNodeKind::decoration: {
        // An accented letter (\hat{y}_i, \bar{\nu}_e) takes its scripts as the letter does.
        static const QStringList accents = {
            QStringLiteral("hat"),   QStringLiteral("widehat"),   QStringLiteral("bar"),
            QStringLiteral("tilde"), QStringLiteral("widetilde"), QStringLiteral("vec"),
            QStringLiteral("dot"),   QStringLiteral("ddot"),      QStringLiteral("dddot"),
            QStringLiteral("acute"), QStringLiteral("grave"),     QStringLiteral("breve"),
            QStringLiteral("check"), QStringLiteral("mathring"),
        };
        const auto* decoration = base.as<DecorationNode>();
        const MathNode& content = decoration->content();
        return accents.contains(decoration->decorationKind()) &&
               (content.kind() == MathNodeKind::variable || content.kind() == MathNodeKind::number);
    }
    case MathNodeKind::mathrm:
    case MathNodeKind::bold:
    case MathNodeKind::mathcal:
    case MathNodeKind::mathbb:
    case MathNodeKind::mathfrak:
    case MathNodeKind::mathscr:
    case MathNodeKind::mathtt:
    case MathNodeKind::mathsf:
    case MathNodeKind::mathit: {
        const MathNode& content = base.as<FontNode>()->content();
        return content.kind() == MathNodeKind::variable || content.kind() == MathNodeKind::number;
    }
    default:
        return false;
    }
}

// The scripts beside a base, placed by TeX's rules with the font parameters of the KaTeX fonts
// (Computer Modern's): a superscript's baseline at least sup1 (display), sup2 (text) or sup3
// (scripts) above the base's baseline, a subscript's at least sub1 (alone) or sub2 (with a
// superscript) below it, at least four rule widths between the two, and the whole followed by
// the script space.
BoxPtr besideBase(BoxPtr base, const MathNode* sub, const MathNode* sup, const MathStyle& style,
                  bool characterBase, qreal subKern = 0, bool rightAligned = false) {
    const MathStyle scriptStyle = style.script();
    const qreal xHeight = style.em(0.431);
    const qreal rule = style.em(0.04);
    const qreal supShift = style.em(style.level == 0 ? 0.413 : style.level == 1 ? 0.363 : 0.289);
    const qreal supDrop = scriptStyle.em(0.386);
    const qreal subDrop = scriptStyle.em(0.05);

    const qreal baseline = base->textBaseline().value_or(base->height() / 2 + style.em(0.25));
    const QRectF baseInk =
        base->inkRect().isNull() ? QRectF(0, 0, base->width(), base->height()) : base->inkRect();
    const qreal baseHeight = baseline - baseInk.top();
    const qreal baseDepth = baseInk.bottom() - baseline;
    // An italic letter leans past its advance: a superscript moves right by that much.
    const qreal italic = characterBase ? qMax<qreal>(0, baseInk.right() - base->width()) : 0;

    BoxPtr supBox = sup ? layout::node(*sup, scriptStyle) : nullptr;
    BoxPtr subBox = sub ? layout::node(*sub, scriptStyle) : nullptr;
    auto metrics = [](const Box& box, qreal& height, qreal& depth) {
        const qreal b = box.textBaseline().value_or(box.height() * 0.75);
        const QRectF ink = box.inkRect().isNull() ? QRectF(0, 0, box.width(), box.height()) : box.inkRect();
        height = b - ink.top();
        depth = ink.bottom() - b;
        return b;
    };

    qreal u = characterBase ? 0 : baseHeight - supDrop;
    qreal v = characterBase ? 0 : baseDepth + subDrop;
    qreal supHeight = 0, supDepth = 0, subHeight = 0, subDepth = 0;
    const qreal supBaseline = supBox ? metrics(*supBox, supHeight, supDepth) : 0;
    const qreal subBaseline = subBox ? metrics(*subBox, subHeight, subDepth) : 0;
    if (supBox)
        u = std::max({u, supShift, supDepth + xHeight / 4});
    if (subBox && !supBox)
        v = std::max({v, style.em(0.15), subHeight - 0.8 * xHeight});
    if (subBox && supBox) {
        v = qMax(v, style.em(0.247));
        const qreal gap = (u - supDepth) - (subHeight - v);
        if (gap < 4 * rule) {
            v = 4 * rule - (u - supDepth) + subHeight;
            const qreal psi = 0.8 * xHeight - (u - supDepth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
    }

    const qreal baseWidth = base->width();
    const qreal scriptSpace = style.em(0.05);
    const qreal supWidth = supBox ? supBox->width() + italic : 0;
    const qreal subWidth = subBox ? subBox->width() : 0;
    auto box =
        std::make_unique<ContainerBox>(baseWidth + qMax(supWidth, subWidth) + scriptSpace, base->height());
    box->setTextBaseline(base->textBaseline());
    box->addChild(std::move(base), QPointF(0, 0));
    // Scripts before a base (\sideset, isotopes) end flush against it.
    const qreal column = qMax(supWidth, subWidth);
    const qreal supX = rightAligned ? baseWidth + column - supWidth + scriptSpace : baseWidth + italic;
    const qreal subX = rightAligned ? baseWidth + column - subWidth + scriptSpace : baseWidth - subKern;
    if (supBox)
        box->addChild(std::move(supBox), QPointF(supX, baseline - u - supBaseline));
    if (subBox)
        box->addChild(std::move(subBox), QPointF(subX, baseline + v - subBaseline));
    box->finish();
    return box;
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
    // softmax(z)_i and \sin(x)^2: a script after the parentheses stays there.
    if (!function || isVariableLikeName(function->name()) || function->hasParentheses())
        return nullptr;
    const auto* argument = function->argument().as<GroupNode>();
    if (argument && argument->isEmpty())
        return nullptr;
    return function;
}

} // namespace

BoxPtr scripts(const ScriptNode& node, const MathStyle& style) {
    const std::optional<bool> limits = node.limits();
    // Limits go below and above in display style only (or when asked with \limits); integrals
    // keep theirs beside the sign unless asked.
    const auto* variable = node.base().as<VariableNode>();
    const bool integral = variable && isIntegralSign(variable->name());
    if (limits == true || (!limits && !integral && style.level == 0 && isLargeOperatorBase(node.base())))
        return withLimits(node, style);
    if (isLargeOperatorBase(node.base()) || limits == false) {
        // Beside a large sign: hung from its top and bottom, the superscript moved right by the
        // slant of the sign.
        BoxPtr op = layout::node(node.base(), style);
        // The subscript tucks under the slant of the sign (the italic correction of an integral).
        qreal slant = 0;
        if (variable && isLargeOperatorName(variable->name())) {
            const BoxPtr glyph = text(variable->name(), style,
                                      style.level == 0 ? MathFamily::size2 : MathFamily::size1, false);
            if (!glyph->inkRect().isNull())
                slant = qMax<qreal>(0, glyph->inkRect().right() - glyph->width());
        }
        return besideBase(std::move(op), node.sub(), node.sup(), style, false, slant);
    }

    const MathNode* sub = nullptr;
    const MathNode* sup = nullptr;
    if (!limits) {
        if (const FunctionNode* function = scriptedFunction(node, sub, sup))
            return functionWithName(besideBase(functionName(*function, style), sub, sup, style, false),
                                    *function, style);
    }

    const MathStyle scriptStyle = style.script();
    const MathNode& base = node.base();
    if (node.kind() == MathNodeKind::superscript && isDecoration(base, "overbrace")) {
        return makeColumn(boxes(makePadding(layout::node(*node.sup(), scriptStyle), 0, 0, 0, style.em(0.08)),
                                layout::node(base, style)));
    }
    if (node.kind() == MathNodeKind::subscript && isDecoration(base, "underbrace")) {
        return makeColumn(boxes(layout::node(base, style), makePadding(layout::node(*node.sub(), scriptStyle),
                                                                       0, style.em(0.08), 0, 0)));
    }
    BoxPtr baseBox = layout::node(base, style);
    const bool characterBase = isCharacterBase(base, *baseBox, style);
    return besideBase(std::move(baseBox), node.sub(), node.sup(), style, characterBase);
}

} // namespace quenda::formula::layout

namespace quenda::formula::layout {

BoxPtr sideSet(const SideSetNode& node, const MathStyle& style) {
    BoxPtr base = layout::node(node.base(), style);
    const bool characterBase = isCharacterBase(node.base(), *base, style);
    BoxPtr left;
    if (node.leftSub() || node.leftSup()) {
        // The left scripts are placed as if on a base as tall as the real one, with no width.
        auto stand = std::make_unique<SpaceBox>(0, base->height());
        stand->setTextBaseline(base->textBaseline());
        left = besideBase(std::move(stand), node.leftSub(), node.leftSup(), style, characterBase, 0, true);
    }
    BoxPtr right = node.rightSub() || node.rightSup()
                       ? besideBase(std::move(base), node.rightSub(), node.rightSup(), style, characterBase)
                       : std::move(base);
    if (!left)
        return right;
    const std::optional<qreal> baseline = right->textBaseline();
    auto box = std::make_unique<ContainerBox>(left->width() + right->width(), right->height());
    box->setTextBaseline(baseline);
    const qreal leftWidth = left->width();
    box->addChild(std::move(left), QPointF(0, 0));
    box->addChild(std::move(right), QPointF(leftWidth, 0));
    box->finish();
    return box;
}

BoxPtr overUnder(const OverUnderNode& node, const MathStyle& style) {
    // Labels at script size, centred over and under the base; the base stays centred in the box
    // so that it lines up with its neighbours.
    const MathStyle labelStyle = style.script();
    const qreal gap = style.em(0.1);
    BoxPtr base = layout::node(node.base(), style);
    const std::optional<qreal> baseline = base->textBaseline();
    qreal above = 0;
    qreal below = 0;
    std::vector<BoxPtr> parts;
    if (node.over()) {
        BoxPtr over = layout::node(*node.over(), labelStyle);
        above = over->height() + gap;
        parts.push_back(makePadding(std::move(over), 0, 0, 0, gap));
    }
    parts.push_back(std::move(base));
    if (node.under()) {
        BoxPtr under = layout::node(*node.under(), labelStyle);
        below = under->height() + gap;
        parts.push_back(makePadding(std::move(under), 0, gap, 0, 0));
    }
    BoxPtr column = makeColumn(std::move(parts));
    const qreal extra = above - below;
    BoxPtr box = makePadding(std::move(column), 0, extra < 0 ? -extra : 0, 0, extra > 0 ? extra : 0);
    if (baseline)
        box->setTextBaseline(*baseline + qMax(above, below));
    return box;
}

} // namespace quenda::formula::layout
