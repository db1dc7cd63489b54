#pragma once

// The layout rules of each kind of node, shared by the render/layout_*.cpp files.

#include "formula/ast/math_node.h"
#include "formula/render/box_builders.h"
#include "formula/render/math_style.h"
#include "formula/render/text_box.h"

namespace quenda::formula::layout {

BoxPtr node(const MathNode& node, const MathStyle& style);

// A text run in `family` with the style's weight and colour.
BoxPtr text(const QString& text, const MathStyle& style, MathFamily family, bool italic,
            std::optional<qreal> lineHeight = std::nullopt, qreal size = 0);

// layout_symbols.cpp
BoxPtr number(const NumberNode& node, const MathStyle& style);
BoxPtr variable(const QString& name, const MathStyle& style);
BoxPtr textNode(const TextNode& node, const MathStyle& style);
BoxPtr tag(const TagNode& node, const MathStyle& style);
BoxPtr space(const SpaceNode& node, const MathStyle& style);
BoxPtr group(const GroupNode& node, const MathStyle& style);
BoxPtr font(const FontNode& node, const MathStyle& style);
bool isLargeOperatorName(const QString& name);

// layout_operators.cpp
BoxPtr binaryOp(const BinaryOpNode& node, const MathStyle& style);
BoxPtr unaryOp(const UnaryOpNode& node, const MathStyle& style);
BoxPtr function(const FunctionNode& node, const MathStyle& style);
// A function's name: like a variable (italic) for one-letter and backslash names, else upright text.
bool isVariableLikeName(const QString& name);
BoxPtr functionName(const FunctionNode& node, const MathStyle& style);
// The function with an already laid-out name (which may carry scripts).
BoxPtr functionWithName(BoxPtr nameBox, const FunctionNode& node, const MathStyle& style);

// layout_scripts.cpp
BoxPtr scripts(const ScriptNode& node, const MathStyle& style);

// layout_radicals.cpp
BoxPtr fraction(const FractionNode& node, const MathStyle& style);
BoxPtr binom(const BinomNode& node, const MathStyle& style);
BoxPtr sqrt(const SqrtNode& node, const MathStyle& style);

// layout_delimiters.cpp
BoxPtr delimiter(const DelimiterNode& node, const MathStyle& style);
// The content between delimiters scaled to its height; either string may be empty.
BoxPtr autoDelimited(BoxPtr content, const QString& open, const QString& close, const MathStyle& style);

// layout_matrix.cpp
BoxPtr matrix(const MatrixNode& node, const MathStyle& style);
BoxPtr substack(const SubstackNode& node, const MathStyle& style);

// layout_decorations.cpp
BoxPtr decoration(const DecorationNode& node, const MathStyle& style);
BoxPtr xArrow(const XArrowNode& node, const MathStyle& style);

} // namespace quenda::formula::layout
