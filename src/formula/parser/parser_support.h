#pragma once

// Small helpers shared by the parser's source files.

#include "formula/ast/math_node.h"
#include "formula/parser/parser.h"

namespace quenda::formula {

// Counts one level of nesting for as long as it lives; refuses a formula that nests too deeply
// before the call stack can run out.
class NestingGuard {
public:
    explicit NestingGuard(Parser& parser) : _parser(parser) {
        if (++_parser._nesting > Parser::kMaxNesting) {
            --_parser._nesting;
            throw NestingTooDeepException(_parser.current().pos);
        }
    }
    ~NestingGuard() { --_parser._nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    Parser& _parser;
};

namespace detail {

inline MathNodePtr variable(QString name) {
    return std::make_unique<VariableNode>(std::move(name));
}

inline MathNodePtr emptyGroup() {
    return std::make_unique<GroupNode>();
}

inline MathNodePtr group(MathNodeList children) {
    return std::make_unique<GroupNode>(std::move(children));
}

inline MathNodePtr binary(QString op, MathNodePtr left, MathNodePtr right) {
    return std::make_unique<BinaryOpNode>(std::move(op), std::move(left), std::move(right));
}

// One item stays itself; several become a GroupNode.
inline MathNodePtr groupOrSingle(MathNodeList items) {
    if (items.size() == 1)
        return std::move(items.front());
    return group(std::move(items));
}

} // namespace detail

} // namespace quenda::formula
