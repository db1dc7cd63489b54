#pragma once

#include <QString>

namespace quenda {

// Trims Unicode white space (U+3000 and the other space separators included) and the byte-order
// mark from both ends.
QString trimUnicode(const QString& text);

// True for a name that can be used as a file name inside one folder: not empty, no path
// separators or drive colon, no "..", no control characters.
bool isPlainFileName(const QString& name);

} // namespace quenda
