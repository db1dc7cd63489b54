#pragma once

#include <QLocale>

namespace quenda {

// The application supports Chinese (zh_CN) and English (en_US): the system's locale when it is
// one of them, else Chinese. The application's own texts are Chinese literals; this chooses the
// toolkit's standard texts (dialog buttons, context menus of text boxes).
QLocale resolveAppLocale(const QLocale& system);
// Sets the default locale and installs the toolkit's translations for it, when present.
void installAppLocale();

} // namespace quenda
