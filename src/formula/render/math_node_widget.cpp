/*
 * Maps each parsed node to its layout rule and makes the glyph boxes those rules end in. build()
 * hands the root to node(), which switches on the node's kind, casts it to the matching node type
 * and calls that rule; the rules recurse back through node() for their children. text() builds a
 * TextBox leaf from a style and an explicit family and italic choice.
 */
#include "formula/render/math_node_widget.h"

#include "formula/render/layout_rules.h"

namespace quenda::formula {

BoxPtr MathNodeWidget::build(const MathNode& node, const MathStyle& style) {
    return layout::node(node, style);
}

namespace layout {

// A positive size overrides style.size, as variable() does for its fixed-size glyphs. Bold and
// colour come from the style, but italic comes only from the argument, never from style.italic.
BoxPtr text(const QString& text, const MathStyle& style, MathFamily family, bool italic,
            std::optional<qreal> lineHeight, qreal size) {
    TextSpec spec;
    spec.family = family;
    spec.bold = style.bold;
    spec.italic = italic;
    spec.size = size > 0 ? size : style.size;
    spec.color = style.color;
    spec.lineHeight = lineHeight;
    return std::make_unique<TextBox>(text, spec);
}

BoxPtr node(const MathNode& node, const MathStyle& style) {
    switch (node.kind()) {
    case MathNodeKind::number:
        return number(*node.as<NumberNode>(), style);
    case MathNodeKind::variable:
        return variable(node.as<VariableNode>()->name(), style);
    case MathNodeKind::text:
        return textNode(*node.as<TextNode>(), style);
    case MathNodeKind::binaryOp:
    case MathNodeKind::unaryOp:
        return mathList(node, style);
    case MathNodeKind::superscript:
    case MathNodeKind::subscript:
    case MathNodeKind::subSuperscript:
        return scripts(*node.as<ScriptNode>(), style);
    case MathNodeKind::fraction:
        return fraction(*node.as<FractionNode>(), style);
    case MathNodeKind::binom:
        return binom(*node.as<BinomNode>(), style);
    case MathNodeKind::sqrt:
        return sqrt(*node.as<SqrtNode>(), style);
    case MathNodeKind::function:
        return function(*node.as<FunctionNode>(), style);
    case MathNodeKind::group:
        // An empty group becomes a zero-size space; any other is laid out as a math list, like the
        // operator nodes.
        return node.as<GroupNode>()->isEmpty() ? makeSpace(0, 0) : mathList(node, style);
    case MathNodeKind::space:
        return space(*node.as<SpaceNode>(), style);
    case MathNodeKind::decoration:
        return decoration(*node.as<DecorationNode>(), style);
    case MathNodeKind::delimiter:
        return delimiter(*node.as<DelimiterNode>(), style);
    case MathNodeKind::bold:
    case MathNodeKind::mathcal:
    case MathNodeKind::mathbb:
    case MathNodeKind::mathfrak:
    case MathNodeKind::mathscr:
    case MathNodeKind::mathtt:
    case MathNodeKind::mathsf:
    case MathNodeKind::mathrm:
    case MathNodeKind::mathit:
        return font(*node.as<FontNode>(), style);
    case MathNodeKind::atom:
        return atom(*node.as<AtomNode>(), style);
    case MathNodeKind::mathStyle:
        return mathStyle(*node.as<MathStyleNode>(), style);
    case MathNodeKind::color:
        return color(*node.as<ColorNode>(), style);
    case MathNodeKind::overUnder:
        return overUnder(*node.as<OverUnderNode>(), style);
    case MathNodeKind::xArrow:
        return xArrow(*node.as<XArrowNode>(), style);
    case MathNodeKind::matrix:
        return matrix(*node.as<MatrixNode>(), style);
    case MathNodeKind::substack:
        return substack(*node.as<SubstackNode>(), style);
    case MathNodeKind::sideSet:
        return sideSet(*node.as<SideSetNode>(), style);
    case MathNodeKind::tag:
        return tag(*node.as<TagNode>(), style);
    }
    // This is reached only for a kind value the switch does not list, and draws a "?" in the main
    // font.
    return text(QStringLiteral("?"), style, MathFamily::main, false);
}

} // namespace layout

} // namespace quenda::formula
