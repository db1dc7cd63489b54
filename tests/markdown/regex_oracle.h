// A reference for the hand-written matchers: the grammar's ECMAScript patterns rewritten for
// QRegularExpression (PCRE2) with ECMAScript meaning (white space includes the Unicode spaces and
// the byte-order mark, "." stops at "\r", U+2028 and U+2029, "$" matches only at the very end), and
// the inline parser's leftmost-match loop written literally over them. Slow; for tests only.
#pragma once

#include "markdown/parser/ast.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenda::markdown::test::oracle {

// The block line patterns by name: codeBlockStart, codeBlockEnd, latexBlock, heading, divider,
// tableSeparator, blockquote, taskList, unorderedList, orderedList, footnoteDef.
const QRegularExpression& blockPattern(const QString& name);
QStringList blockPatternNames();

// The captured groups (group 0 first) when the pattern matches, else none.
std::optional<QStringList> match(const QRegularExpression& re, const QString& subject);

// Rewrites an ECMAScript pattern for PCRE2: \s, \S, \w, \d and "." with ECMAScript meaning (also
// inside character classes), "$" as the very end.
QString fromEcmaScript(const QString& pattern);

// The inline parse, computed literally with regular expressions.
MdInlineList parseInline(const QString& text);

} // namespace quenda::markdown::test::oracle
