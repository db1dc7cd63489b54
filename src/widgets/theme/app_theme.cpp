/*
 * Builds the light and dark themes once each, from a seed colour plus fixed page and divider
 * colours, and lets the process-wide controller switch between them.
 */
#include "widgets/theme/app_theme.h"

namespace quenda {

const AppTheme& AppTheme::light() {
    static const AppTheme theme = [] {
        AppTheme t;
        t.dark = false;
        t.scheme = MaterialScheme::fromSeed(QColor(0xDC, 0xDB, 0xDE), false);
        t.pageBackground = QColor(0xF4, 0xF4, 0xF9);
        t.titleBarDivider = QColor(0xE0, 0xE0, 0xE0);
        return t;
    }();
    return theme;
}

const AppTheme& AppTheme::darkTheme() {
    static const AppTheme theme = [] {
        AppTheme t;
        t.dark = true;
        t.scheme = MaterialScheme::fromSeed(QColor(0xAD, 0xAD, 0xAE), true);
        t.pageBackground = QColor(0x0F, 0x11, 0x17);
        t.titleBarDivider = QColor(0x3A, 0x3A, 0x3A);
        return t;
    }();
    return theme;
}

ThemeController& ThemeController::instance() {
    static ThemeController controller;
    return controller;
}

void ThemeController::setDark(bool dark) {
    const AppTheme* next = dark ? &AppTheme::darkTheme() : &AppTheme::light();
    // Each theme function returns the same static object on every call, so comparing pointers
    // detects a no-op switch and changed() is emitted only on a real change.
    if (next == _theme)
        return;
    _theme = next;
    emit changed();
}

} // namespace quenda
