/*
 * Gives every formula tree node a one-line text form, `Kind(field, field, ...)`, with each child's
 * form nested inside its parent's. Absent optional children print as `none` and lists as `[a, b]`.
 * Optional flags and extras print only when set, so nodes with the same fields print the same
 * text. The helpers in the anonymous namespace format the shared pieces. The binary-operator
 * destructor takes long operator chains apart without deep recursion, and it is the only method
 * here that changes a tree.
 */
#include "formula/ast/math_node.h"

#include <QStringList>

namespace quenda::formula {

namespace {

// Absent children print as `none`, e.g. `SqrtNode(none, NumberNode(2))` is a square root without
// an index.
QString orNone(const MathNode* node) {
    return node ? node->toString() : QStringLiteral("none");
}

// Each element's form, joined with `, ` inside brackets; an empty list gives `[]`.
QString listText(const MathNodeList& nodes) {
    QStringList parts;
    parts.reserve(qsizetype(nodes.size()));
    for (const auto& node : nodes)
        parts << node->toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Keeps an unset list (`none`) apart from a set but empty one (`[]`).
QString intListText(const std::optional<QList<int>>& values) {
    if (!values)
        return QStringLiteral("none");
    QStringList parts;
    for (int v : *values)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Font kinds without a name of their own fall back to `FontNode`.
const char* fontNodeName(MathNodeKind kind) {
    switch (kind) {
    case MathNodeKind::bold:
        return "BoldNode";
    case MathNodeKind::mathcal:
        return "MathcalNode";
    case MathNodeKind::mathbb:
        return "MathbbNode";
    case MathNodeKind::mathfrak:
        return "MathfrakNode";
    case MathNodeKind::mathscr:
        return "MathscrNode";
    case MathNodeKind::mathtt:
        return "MathttNode";
    case MathNodeKind::mathsf:
        return "MathsfNode";
    case MathNodeKind::mathrm:
        return "MathrmNode";
    case MathNodeKind::mathit:
        return "MathitNode";
    default:
        return "FontNode";
    }
}

} // namespace

QString NumberNode::toString() const {
    return QStringLiteral("NumberNode(%1)").arg(_text);
}

QString VariableNode::toString() const {
    return QStringLiteral("VariableNode(%1)").arg(_name);
}

QString TextNode::toString() const {
    return QStringLiteral("TextNode(%1)").arg(_text);
}

BinaryOpNode::~BinaryOpNode() {
    // Operator chains (a+b+c+..., xyz...) nest to the left and can be thousands of nodes deep:
    // take them apart with an explicit stack instead of recursive destructor calls.
    if (!(_left && _left->kind() == MathNodeKind::binaryOp) &&
        !(_right && _right->kind() == MathNodeKind::binaryOp))
        return;
    // When neither child is an operator, the early return leaves the members to ordinary
    // destruction. Otherwise each operator popped from the stack first hands both of its children
    // to the stack, so it is destroyed with no subtree, and other nodes are destroyed as they are
    // popped.
    std::vector<MathNodePtr> pending;
    pending.push_back(std::move(_left));
    pending.push_back(std::move(_right));
    while (!pending.empty()) {
        MathNodePtr node = std::move(pending.back());
        pending.pop_back();
        if (node && node->kind() == MathNodeKind::binaryOp) {
            auto* op = static_cast<BinaryOpNode*>(node.get());
            pending.push_back(std::move(op->_left));
            pending.push_back(std::move(op->_right));
        }
    }
}

QString BinaryOpNode::toString() const {
    // Both operands are dereferenced, so both must be set; an operator + over a and b prints
    // `BinaryOpNode(+, VariableNode(a), VariableNode(b))`.
    return QStringLiteral("BinaryOpNode(%1, %2, %3)").arg(_op, _left->toString(), _right->toString());
}

QString UnaryOpNode::toString() const {
    return QStringLiteral("UnaryOpNode(%1, %2)").arg(_op, _operand->toString());
}

// Empty when no limits placement is set, otherwise `, limits` or `, nolimits`, appended to each
// script form.
QString ScriptNode::limitsText() const {
    if (!_limits)
        return QString();
    return *_limits ? QStringLiteral(", limits") : QStringLiteral(", nolimits");
}

QString SuperscriptNode::toString() const {
    return QStringLiteral("SuperscriptNode(%1, %2%3)")
        .arg(base().toString(), sup()->toString(), limitsText());
}

QString SubscriptNode::toString() const {
    return QStringLiteral("SubscriptNode(%1, %2%3)").arg(base().toString(), sub()->toString(), limitsText());
}

QString SubSuperscriptNode::toString() const {
    return QStringLiteral("SubSuperscriptNode(%1, %2, %3%4)")
        .arg(base().toString(), sub()->toString(), sup()->toString(), limitsText());
}

QString FractionNode::toString() const {
    return QStringLiteral("FractionNode(%1, %2)").arg(_numerator->toString(), _denominator->toString());
}

QString BinomNode::toString() const {
    return QStringLiteral("BinomNode(%1, %2)").arg(_top->toString(), _bottom->toString());
}

QString SqrtNode::toString() const {
    return QStringLiteral("SqrtNode(%1, %2)").arg(orNone(_index.get()), _radicand->toString());
}

QString FunctionNode::toString() const {
    // The flag prints as `true` or `false`, e.g. `FunctionNode(sin, VariableNode(x), true)`.
    return QStringLiteral("FunctionNode(%1, %2, %3)")
        .arg(_name, _argument->toString(),
             _hasParentheses ? QStringLiteral("true") : QStringLiteral("false"));
}

QString GroupNode::toString() const {
    return QStringLiteral("GroupNode(%1)").arg(listText(_children));
}

QString SpaceNode::toString() const {
    // Only the `em` kind prints its amount, e.g. `SpaceNode(0.5em)`; other kinds print their name
    // alone.
    if (_spaceKind == QLatin1String("em"))
        return QStringLiteral("SpaceNode(%1em)").arg(_em);
    return QStringLiteral("SpaceNode(%1)").arg(_spaceKind);
}

QString DecorationNode::toString() const {
    return QStringLiteral("DecorationNode(%1, %2)").arg(_decorationKind, _content->toString());
}

QString DelimiterNode::toString() const {
    return QStringLiteral("DelimiterNode(%1, %2, %3, %4)")
        .arg(_open, _close, _content->toString(),
             _sizeLevel ? QString::number(*_sizeLevel) : QStringLiteral("none"));
}

QString FontNode::toString() const {
    // The printed name comes from the node's kind, e.g. `MathbbNode(VariableNode(R))`.
    return QStringLiteral("%1(%2)").arg(QLatin1String(fontNodeName(kind())), _content->toString());
}

QString XArrowNode::toString() const {
    return QStringLiteral("XArrowNode(%1, %2, %3)").arg(_direction, _above->toString(), orNone(_below.get()));
}

bool MatrixNode::hasAnyLines() const {
    // True when any of the four line lists is set and non-empty; lists that are set but empty
    // count as no lines.
    return (_columnLines && !_columnLines->isEmpty()) ||
           (_dashedColumnLines && !_dashedColumnLines->isEmpty()) ||
           (_dashedRowLines && !_dashedRowLines->isEmpty()) || (_rowLines && !_rowLines->isEmpty());
}

QString MatrixNode::toString() const {
    QStringList rows;
    for (const auto& row : _rows)
        rows << listText(row);
    QString text = QStringLiteral("MatrixNode(%1, [%2]").arg(_matrixKind, rows.join(QStringLiteral(", ")));
    // Once any of the four lists is set, the column, dashed-column and dashed-row lists print
    // together, each as `none` when unset. Row lines follow after `rows`, e.g.
    // `MatrixNode(pmatrix, [...], none, none, none, rows [1])`.
    if (_columnLines || _dashedColumnLines || _dashedRowLines || _rowLines)
        text += QStringLiteral(", %1, %2, %3")
                    .arg(intListText(_columnLines), intListText(_dashedColumnLines),
                         intListText(_dashedRowLines));
    if (_rowLines)
        text += QStringLiteral(", rows %1").arg(intListText(_rowLines));
    // Column alignments print only when some are given.
    if (!_columnAligns.isEmpty())
        text += QStringLiteral(", align %1").arg(_columnAligns);
    return text + QLatin1Char(')');
}

QString SubstackNode::toString() const {
    return QStringLiteral("SubstackNode(%1)").arg(listText(_lines));
}

QString AtomNode::toString() const {
    // The name is picked by the integer value of the atom class.
    static const char* names[] = {"ord", "op", "bin", "rel", "open", "close", "punct", "inner"};
    return QStringLiteral("AtomNode(%1, %2)")
        .arg(QLatin1String(names[int(_atomClass)]), _content->toString());
}

QString MathStyleNode::toString() const {
    return QStringLiteral("MathStyleNode(%1, %2)").arg(_level).arg(_content->toString());
}

QString ColorNode::toString() const {
    // Background and frame are added only when non-empty, e.g. `ColorNode(red, NumberNode(1),
    // frame blue)`.
    QString text = QStringLiteral("ColorNode(%1, %2").arg(_color, _content->toString());
    if (!_background.isEmpty())
        text += QStringLiteral(", background %1").arg(_background);
    if (!_frame.isEmpty())
        text += QStringLiteral(", frame %1").arg(_frame);
    return text + QLatin1Char(')');
}

QString SideSetNode::toString() const {
    // All four corner scripts print, each as `none` when absent.
    return QStringLiteral("SideSetNode(%1, %2, %3, %4, %5)")
        .arg(_base->toString(), orNone(_leftSub.get()), orNone(_leftSup.get()), orNone(_rightSub.get()),
             orNone(_rightSup.get()));
}

QString OverUnderNode::toString() const {
    return QStringLiteral("OverUnderNode(%1, %2, %3)")
        .arg(_base->toString(), orNone(_over.get()), orNone(_under.get()));
}

QString TagNode::toString() const {
    // A starred tag adds `starred` after the label.
    return (_starred ? QStringLiteral("TagNode(%1, starred)") : QStringLiteral("TagNode(%1)")).arg(_label);
}

} // namespace quenda::formula
