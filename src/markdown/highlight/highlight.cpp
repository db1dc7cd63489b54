#include "markdown/highlight/highlight.h"

namespace quenda::markdown {

// No grammars are built in yet: every language is shown plain.
std::optional<HighlightResult> highlightCode(const QString& code, const QString& language) {
    if (code.size() > kHighlightMaxChars || language.isEmpty())
        return std::nullopt;
    return std::nullopt;
}

} // namespace quenda::markdown
