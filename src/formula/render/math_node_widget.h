#pragma once

#include "formula/ast/math_node.h"
#include "formula/render/box.h"
#include "formula/render/math_style.h"

namespace quenda::formula {

// Lays out one node of the formula tree (and, recursively, its children) as nested boxes.
class MathNodeWidget {
public:
    static BoxPtr build(const MathNode& node, const MathStyle& style);
};

} // namespace quenda::formula
