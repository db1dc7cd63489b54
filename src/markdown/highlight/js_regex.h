// Translation of the grammars' regular expressions (JavaScript syntax, as highlight.js writes them)
// into PCRE2 syntax for QRegularExpression, keeping what they match the same.
#pragma once

#include <QString>
#include <QStringView>

namespace quenda::markdown::hl {

struct JsRegex {
    QString pattern;    // PCRE2 syntax
    int groupCount = 0; // capturing groups in the pattern
};

// `source` is a JavaScript pattern; `unicode` is its `u` flag. Back references `\N` are moved
// up by `backrefOffset` (for patterns that are joined into one bigger pattern after
// `backrefOffset` other groups).
JsRegex translateJsRegex(QStringView source, bool unicode, int backrefOffset = 0);

} // namespace quenda::markdown::hl
