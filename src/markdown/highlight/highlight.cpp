#include "markdown/highlight/highlight.h"

#include "markdown/highlight/scan.h"

namespace quenda::markdown {

std::optional<HighlightResult> highlightCode(const QString& code, const QString& language) {
    if (code.size() > kHighlightMaxChars || language.isEmpty())
        return std::nullopt;
    // A fence's info string may carry more after the language ("python title=x.py").
    const QString canonical = hl::canonicalLanguage(QStringView(language).trimmed().split(u' ').value(0));
    if (canonical.isEmpty())
        return std::nullopt;
    HighlightResult result;
    result.language = canonical;
    const auto* s = reinterpret_cast<const char16_t*>(code.utf16());
    try {
        hl::scanNested(canonical, s, 0, int(code.size()), result.nodes, 0);
    } catch (...) {
        return std::nullopt; // out of memory: shown plain
    }
    return result;
}

} // namespace quenda::markdown
