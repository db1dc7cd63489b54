// The syntax highlighter's entry: turns the code of a fenced block into a tree of class names that
// the code block colours. The code block calls it off the UI thread, so it must not touch widgets
// and must be safe to call from several threads at once.
//
// The result is a list of top-level nodes. Each node covers `length` UTF-16 code units of the
// code from `start` (offsets always into the whole code, never relative to the parent), carries a
// class name (`scope`, possibly empty) and may hold child nodes that lie inside its range, in
// order and without overlapping each other. Text covered by no node is drawn in the block's own
// text colour.
//
// Colouring rule (the code block applies it): the innermost node with a non-empty scope decides
// the colour of a character. A scope is a highlight.js-style class name: "keyword", "string",
// "title.function", "meta string" ... The code block looks the whole scope up in its palette; when
// that fails it tries the first word of a space-separated scope, then the part before the first
// "." ("title.function" -> "title"); any other non-empty scope takes the palette's default colour.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quenda::markdown {

struct HighlightNode {
    QString scope; // class name; empty for a node that only groups its children
    int start = 0; // offset into the whole code (UTF-16 code units)
    int length = 0;
    std::vector<HighlightNode> children;
};

struct HighlightResult {
    QString language; // the language the grammar was found for (canonical name)
    std::vector<HighlightNode> nodes;
};

// Code longer than this (UTF-16 code units) is never highlighted: it is shown plain.
inline constexpr int kHighlightMaxChars = 256 * 1024;

// Highlighting that takes longer than this (milliseconds) gives up and the code is shown plain.
// Real code of the maximum size takes a small fraction of it; some grammars slow down
// quadratically on degenerate input (a 60 KB identifier), and this keeps such input from
// occupying a worker for minutes.
inline constexpr int kHighlightBudgetMs = 1500;

// The class-name tree of `code` in `language` (a fence's language word, any case: "cpp", "Python",
// "js", "c++" ...). None when the language is unknown, the code is longer than kHighlightMaxChars,
// highlighting runs past kHighlightBudgetMs, or it fails: the code is then shown plain.
// Thread-safe; never throws.
std::optional<HighlightResult> highlightCode(const QString& code, const QString& language);

} // namespace quenda::markdown
