/*
 * Provides the single shared line-break and divider nodes, each built on first request and
 * returned by reference after that.
 */
#include "markdown/parser/ast.h"

namespace quenda::markdown {

const std::shared_ptr<const MdLineBreak>& MdLineBreak::instance() {
    static const auto shared = std::make_shared<const MdLineBreak>();
    return shared;
}

const std::shared_ptr<const MdDivider>& MdDivider::instance() {
    static const auto shared = std::make_shared<const MdDivider>();
    return shared;
}

} // namespace quenda::markdown
