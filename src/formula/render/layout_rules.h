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

// layout_spacing.cpp
// The class of a symbol character (ordinary for anything not listed).
AtomClass symbolClass(const QString& symbol);
// The class a node shows to its left and to its right neighbour.
AtomClass leftClass(const MathNode& node);
AtomClass rightClass(const MathNode& node);
// The space TeX sets between two classes in this style (px).
qreal atomSpace(AtomClass left, AtomClass right, const MathStyle& style);
// Operator chains, signs and groups as one list of items with TeX's spaces between them.
BoxPtr mathList(const MathNode& node, const MathStyle& style);

// layout_symbols.cpp
BoxPtr number(const NumberNode& node, const MathStyle& style);
BoxPtr variable(const QString& name, const MathStyle& style);
BoxPtr textNode(const TextNode& node, const MathStyle& style);
BoxPtr tag(const TagNode& node, const MathStyle& style);
BoxPtr space(const SpaceNode& node, const MathStyle& style);
BoxPtr group(const GroupNode& node, const MathStyle& style);
BoxPtr font(const FontNode& node, const MathStyle& style);
BoxPtr mathStyle(const MathStyleNode& node, const MathStyle& style);
BoxPtr color(const ColorNode& node, const MathStyle& style);
BoxPtr atom(const AtomNode& node, const MathStyle& style);
// The style of a given TeX level at the size that level has relative to `style`.
MathStyle styleAtLevel(const MathStyle& style, int level);
bool isLargeOperatorName(const QString& name);

// layout_operators.cpp
BoxPtr function(const FunctionNode& node, const MathStyle& style);
// A function's name: like a variable (italic) for one-letter and backslash names, else upright text.
bool isVariableLikeName(const QString& name);
BoxPtr functionName(const FunctionNode& node, const MathStyle& style);
// The function with an already laid-out name (which may carry scripts).
BoxPtr functionWithName(BoxPtr nameBox, const FunctionNode& node, const MathStyle& style);

// layout_scripts.cpp
BoxPtr scripts(const ScriptNode& node, const MathStyle& style);
BoxPtr overUnder(const OverUnderNode& node, const MathStyle& style);
BoxPtr sideSet(const SideSetNode& node, const MathStyle& style);
bool isLargeOperatorBase(const MathNode& base);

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
