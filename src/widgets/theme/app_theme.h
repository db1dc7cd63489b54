#pragma once

// The application's two themes and the process-wide current one. Views paint from
// `currentTheme()` and repaint when the theme controller announces a change.

#include "widgets/theme/material_scheme.h"

#include <QColor>
#include <QObject>

namespace quenda {

struct AppTheme {
    bool dark = false;
    MaterialScheme scheme;
    QColor pageBackground; // behind every page
    QColor titleBarDivider;

    // The surface of popups (menus, drop-down lists, the quick-input card): opaque, so what lies
    // behind never shows through and the entries read the same over any content.
    QColor popupSurface() const { return dark ? scheme.surfaceContainerHigh : scheme.surfaceContainerLowest; }

    static const AppTheme& light();     // seed #DCDBDE, page #F4F4F9
    static const AppTheme& darkTheme(); // seed #ADADAE, page #0F1117

    // A colour at a share of opacity (0..1).
    static QColor alpha(QColor color, double opacity) {
        color.setAlphaF(static_cast<float>(opacity));
        return color;
    }
};

class ThemeController : public QObject {
    Q_OBJECT
public:
    static ThemeController& instance();
    const AppTheme& theme() const { return *_theme; }
    void setDark(bool dark);

signals:
    void changed();

private:
    const AppTheme* _theme = &AppTheme::light();
};

inline const AppTheme& currentTheme() {
    return ThemeController::instance().theme();
}

} // namespace quenda
