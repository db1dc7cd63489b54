#pragma once

// Regular expressions written in ECMAScript syntax (without the Unicode flag), run by PCRE2
// through QRegularExpression with ECMAScript's meaning where the two differ: "\s" also matches
// the Unicode spaces and U+FEFF, "." does not match line or paragraph separators, "\v" is the
// vertical tab alone, "\uXXXX" is a code unit, unknown letter escapes stand for the letter, "[]"
// matches nothing and "[^]" anything. Word characters, digits and word boundaries stay ASCII.

#include <QRegularExpression>
#include <QString>

namespace quenda {

// The PCRE2 form of an ECMAScript pattern.
QString ecmaToPcre(const QString& source);

// Why ECMAScript would reject `source` where PCRE2 accepts it (groups that begin "(?" other than
// "(?:", look-arounds and named groups, such as atomic groups and inline options; a quantifier
// after a quantifier, such as the possessive "a++"); "" when there is no such reason.
QString ecmaOnlySyntaxError(const QString& source);

// Compiles an ECMAScript pattern; check isValid() and errorString() on the result.
QRegularExpression ecmaRegex(const QString& source, bool caseInsensitive,
                             QRegularExpression::PatternOptions extra = {});

} // namespace quenda
