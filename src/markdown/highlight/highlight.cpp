/*
 * Checks the size limit and the language word, resolves the word to a built grammar, and runs the
 * engine under a per-thread time budget with illegal lexemes ignored. It returns the canonical
 * name with the node tree, or none at any failure.
 */
#include "markdown/highlight/highlight.h"

#include "markdown/highlight/engine.h"
#include "markdown/highlight/grammar.h"

namespace quenda::markdown {

std::optional<HighlightResult> highlightCode(const QString& code, const QString& language) {
    if (code.size() > kHighlightMaxChars || language.isEmpty())
        return std::nullopt;
    // A fence's info string may carry more after the language ("python title=x.py").
    const QString word = QStringView(language).trimmed().split(u' ').value(0).toString();
    try {
        const QString canonical = hl::canonicalLanguage(word);
        if (canonical.isEmpty())
            return std::nullopt;
        const hl::Language* grammar = hl::language(canonical);
        if (!grammar)
            return std::nullopt;
        // The scope lasts until the function returns, so the engine run and every sub-language run
        // it starts on this thread share one budget.
        const hl::DeadlineScope budget(kHighlightBudgetMs);
        // With ignoreIllegals on, an illegal lexeme does not end the run.
        std::optional<hl::EngineResult> r = hl::runHighlight(*grammar, code, true);
        if (!r)
            return std::nullopt;
        return HighlightResult{canonical, std::move(r->nodes)};
    } catch (...) {
        return std::nullopt; // out of memory: shown plain
    }
}

} // namespace quenda::markdown
