/*
 * Chooses the application locale from the system's and installs the toolkit's Chinese translations
 * when that locale is Chinese.
 */
#include "app/app_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quenda {

QLocale resolveAppLocale(const QLocale& system) {
    // Any English variant maps to en_US, for example en_GB.
    if (system.language() == QLocale::English)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    // Every other language falls back to zh_CN, for example French.
    return QLocale(QLocale::Chinese, QLocale::China);
}

void installAppLocale() {
    const QLocale locale = resolveAppLocale(QLocale::system());
    QLocale::setDefault(locale);
    // The toolkit's standard texts are already English, so no translator is needed.
    if (locale.language() != QLocale::Chinese)
        return;
    // The application instance is its parent, so it lives as long as the application does.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // the standard texts stay in English
}

} // namespace quenda
