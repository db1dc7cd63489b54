// HTML character references in Markdown text ("&copy;", "&nbsp;", "&#x27;", "&#8212;"), as
// replies and READMEs write them.
#pragma once

#include <QString>

namespace quenda::markdown {

// The text with each named reference this reader knows and each decimal or hexadecimal one
// replaced by its character; unknown names, malformed references and code points that are not
// characters (0, surrogates, beyond U+10FFFF) stay as written.
QString decodeEntities(const QString& text);

} // namespace quenda::markdown
