// Infix and prefix operators, and named functions.
#include "formula/render/layout_rules.h"

#include <QSet>

namespace quenda::formula::layout {

namespace {

QString displayedOperator(const QString& op) {
    if (op == QLatin1String("*"))
        return QString(QChar(0x00D7));
    if (op == QLatin1String("/"))
        return QString(QChar(0x00F7));
    if (op == QLatin1String("-"))
        return QString(QChar(0x2212));
    return op;
}

qreal operatorSpace(const QString& shown) {
    static const QSet<QString> relations = {QStringLiteral("="),    QStringLiteral("<"),
                                            QStringLiteral(">"),    QString(QChar(0x2264)),
                                            QString(QChar(0x2265)), QString(QChar(0x2260))};
    if (relations.contains(shown))
        return 0.39;
    if (shown == QLatin1String("+") || shown == QString(QChar(0x2212)))
        return 0.28;
    return 0.22;
}

// The space between two juxtaposed factors.
qreal juxtapositionGap(const MathNode& left, const MathNode& right) {
    if (right.kind() == MathNodeKind::function)
        return 0.22;
    if (left.is<ScriptNode>() && right.kind() == MathNodeKind::fraction)
        return 0.12;
    return 0;
}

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

bool isSingleCharacter(const QString& name) {
    return name.size() == 1 ||
           (name.size() == 2 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate());
}

} // namespace

BoxPtr binaryOp(const BinaryOpNode& node, const MathStyle& style) {
    // Operator chains nest to the left (a+b+c is ((a+b)+c)); every level is a vertically centred
    // row, so the whole left spine is one row with the same look, built without recursion.
    std::vector<const BinaryOpNode*> spine;
    const MathNode* leftmost = &node;
    while (const auto* op = leftmost->as<BinaryOpNode>()) {
        spine.push_back(op);
        leftmost = &op->left();
    }
    std::vector<BoxPtr> children;
    children.reserve(spine.size() * 3 + 1);
    children.push_back(layout::node(*leftmost, style));
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        const BinaryOpNode& op = **it;
        if (op.op().isEmpty()) {
            const qreal gap = juxtapositionGap(op.left(), op.right());
            if (gap > 0)
                children.push_back(makeSpace(style.em(gap)));
        } else {
            const QString shown = displayedOperator(op.op());
            const qreal space = style.em(operatorSpace(shown));
            children.push_back(makeSpace(space));
            children.push_back(text(shown, style, MathFamily::main, false));
            children.push_back(makeSpace(space));
        }
        children.push_back(layout::node(op.right(), style));
    }
    return makeRow(std::move(children));
}

BoxPtr unaryOp(const UnaryOpNode& node, const MathStyle& style) {
    std::vector<BoxPtr> children;
    children.push_back(text(QString(QChar(0x2212)), style, MathFamily::main, false));
    if (node.operand().kind() == MathNodeKind::fraction)
        children.push_back(makeSpace(style.em(0.1)));
    children.push_back(layout::node(node.operand(), style));
    return makeRow(std::move(children));
}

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

BoxPtr functionWithName(BoxPtr nameBox, const FunctionNode& node, const MathStyle& style) {
    if (node.hasParentheses()) {
        return makeRow(boxes(std::move(nameBox), text(QStringLiteral("("), style, MathFamily::main, false),
                             layout::node(node.argument(), style),
                             text(QStringLiteral(")"), style, MathFamily::main, false)));
    }
    return makeRow(
        boxes(std::move(nameBox), makeSpace(style.em(0.22)), layout::node(node.argument(), style)));
}

} // namespace quenda::formula::layout
