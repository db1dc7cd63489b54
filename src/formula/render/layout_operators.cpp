// Named functions.
#include "formula/render/layout_rules.h"

#include <QSet>

namespace quenda::formula::layout {

namespace {

// Upright names are kept in a static set built once on first call; every entry is at least two
// characters long.
bool isUprightFunctionName(const QString& name) {
    static const QSet<QString> names = {
        QStringLiteral("sin"),    QStringLiteral("cos"),  QStringLiteral("tan"),    QStringLiteral("cot"),
        QStringLiteral("sec"),    QStringLiteral("csc"),  QStringLiteral("arcsin"), QStringLiteral("arccos"),
        QStringLiteral("arctan"), QStringLiteral("sinh"), QStringLiteral("cosh"),   QStringLiteral("tanh"),
        QStringLiteral("coth"),   QStringLiteral("log"),  QStringLiteral("ln"),     QStringLiteral("lg"),
        QStringLiteral("exp"),    QStringLiteral("lim"),  QStringLiteral("max"),    QStringLiteral("min"),
        QStringLiteral("sup"),    QStringLiteral("inf"),  QStringLiteral("det"),    QStringLiteral("dim"),
        QStringLiteral("gcd"),    QStringLiteral("hom"),  QStringLiteral("ker"),    QStringLiteral("Pr"),
    };
    return names.contains(name);
}

// A name counts as one character when it is one UTF-16 unit or a high/low surrogate pair, so a
// letter above U+FFFF still counts as a single character.
bool isSingleCharacter(const QString& name) {
    return name.size() == 1 ||
           (name.size() == 2 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate());
}

} // namespace

// Command names with a leading backslash and lone characters are laid out as variables; every
// other name is set upright in the main family.
bool isVariableLikeName(const QString& name) {
    return name.startsWith(QLatin1Char('\\')) || (isSingleCharacter(name) && !isUprightFunctionName(name));
}

BoxPtr functionName(const FunctionNode& node, const MathStyle& style) {
    if (isVariableLikeName(node.name()))
        return variable(node.name(), style);
    return text(node.name(), style, MathFamily::main, false);
}

BoxPtr function(const FunctionNode& node, const MathStyle& style) {
    return functionWithName(functionName(node, style), node, style);
}

// The name box is taken ready-made, so callers can pass their own.
BoxPtr functionWithName(BoxPtr nameBox, const FunctionNode& node, const MathStyle& style) {
    // A parenthesised argument is set between plain parentheses with no atom spacing.
    if (node.hasParentheses()) {
        return makeRow(boxes(std::move(nameBox), text(QStringLiteral("("), style, MathFamily::main, false),
                             layout::node(node.argument(), style),
                             text(QStringLiteral(")"), style, MathFamily::main, false)));
    }
    const auto* group = node.argument().as<GroupNode>();
    // An empty group argument leaves the name box alone, without a trailing gap.
    if (group && group->isEmpty())
        return nameBox;
    // An operator name and its argument are spaced as TeX spaces an operator and what follows.
    const AtomClass nameClass = isVariableLikeName(node.name()) ? AtomClass::ord : AtomClass::op;
    // The gap follows TeX's table for the name's class and the argument's leftmost atom, e.g. op
    // then ord for a name like sin before x.
    const qreal gap = atomSpace(nameClass, leftClass(node.argument()), style);
    return makeRow(boxes(std::move(nameBox), makeSpace(gap), layout::node(node.argument(), style)));
}

} // namespace quenda::formula::layout
