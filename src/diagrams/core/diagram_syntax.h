#pragma once

#include <QRegularExpression>
#include <QString>

// Helpers shared by the diagram parsers: the diagram grammars are written as ECMAScript regular
// expressions, and these keep their meaning under Qt's PCRE2 engine.
namespace quenda::diagrams::syntax {

// Translates an ECMAScript pattern to PCRE2: `\s` and `\S` cover every Unicode space and U+FEFF,
// `.` stops at any line terminator (\n, \r, U+2028, U+2029), `$` matches only at the very end.
// `\w`, `\d` and `\b` are ASCII in both engines and stay as written.
QString ecmaPattern(const QString& pattern);

// A compiled ECMAScript pattern (see ecmaPattern), optionally case-insensitive.
QRegularExpression ecmaRegex(const QString& pattern, bool caseInsensitive = false);

// White space as String.trim() sees it: every Unicode space, line terminators and U+FEFF.
bool isSpace(QChar c);
QString trimmed(const QString& text);
QStringView trimmed(QStringView text);

// The text with every unpaired surrogate replaced by U+FFFD: valid UTF-16, which matchAt needs.
QString withValidSurrogates(const QString& text);

// True when the text at `offset` matches `regex` anchored there; fills `match`. The text must be
// valid UTF-16 (see withValidSurrogates): it is not checked again on every call, which would make
// tokenizing a long line quadratic.
bool matchAt(const QRegularExpression& regex, const QString& text, qsizetype offset,
             QRegularExpressionMatch* match);

// The source with its accessibility lines blanked: `accTitle: ...`, `accDescr: ...` and the
// block form `accDescr { ... }`, which every kind may carry and none draws. Lines keep their count.
QString withoutAccessibilityLines(const QString& source);

} // namespace quenda::diagrams::syntax
