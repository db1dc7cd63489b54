#pragma once

#include <QString>
#include <QUrl>

namespace quenda {

// Links in model replies open in the system browser only when they are web or mail links:
// a reply is outside input, and other schemes (file:, javascript:, custom handlers) could open
// local files or start programs.
bool isOpenableLink(const QUrl& url);
// Parses `text` as a URI and opens it when it is openable. False when nothing was opened.
bool openLink(const QString& text);

} // namespace quenda
