// The highlighting run: walks code with a language's mode graph the way highlight.js does (a
// stack of modes, one combined regex per mode for its begin, end and illegal rules, keywords
// matched in the text between them, sub-languages highlighted on their own) and produces the
// class-name tree.
#pragma once

#include "markdown/highlight/grammar.h"
#include "markdown/highlight/highlight.h"

#include <QDeadlineTimer>

#include <optional>

namespace quenda::markdown::hl {

struct EngineResult {
    std::vector<HighlightNode> nodes;
    int relevance = 0;
    std::vector<const Mode*> stack; // the open modes at the end, to continue from
};

// Highlights `code` with `lang`. None when the run had to give up (an illegal lexeme while
// `ignoreIllegals` is off, or a runaway loop). `depth` bounds sub-language nesting. A run may
// continue from the open modes a previous run of the same language ended in (`continuation`), as
// the pieces of one sub-language between the host's own constructs do.
std::optional<EngineResult> runHighlight(const Language& lang, const QString& code, bool ignoreIllegals,
                                         int depth = 0,
                                         const std::vector<const Mode*>* continuation = nullptr);

// Auto-detection among `candidates` (all languages when empty), as for a sub-language list: the
// result of the language with the highest relevance, or none when plain text wins.
struct AutoResult {
    const Language* language = nullptr;
    EngineResult result;
};
AutoResult highlightAuto(const QString& code, const std::vector<QString>& candidates, int depth);

// Bounds the highlighting started on this thread while it exists: a run that passes the
// deadline gives up.
class DeadlineScope {
public:
    explicit DeadlineScope(int ms);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

private:
    QDeadlineTimer _previous;
};
bool deadlinePassed();

} // namespace quenda::markdown::hl
