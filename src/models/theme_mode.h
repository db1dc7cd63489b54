#pragma once

#include <QString>

namespace quenda {

// The application's colour scheme: fixed light, fixed dark, or following the system.
enum class ThemeMode { light, dark, system };

// "light", "dark", "system".
inline QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        break;
    }
    return QStringLiteral("light");
}

// "dark" and "system" name those modes; anything else is light.
inline ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("dark")) return ThemeMode::dark;
    if (name == QLatin1String("system")) return ThemeMode::system;
    return ThemeMode::light;
}

} // namespace quenda
