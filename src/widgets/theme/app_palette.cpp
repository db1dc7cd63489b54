#include "widgets/theme/app_palette.h"

#include <QApplication>
#include <QPalette>
#include <QToolTip>

namespace quenda {

void applyAppPalette(const AppTheme& theme) {
    const MaterialScheme& s = theme.scheme;
    QPalette p;
    p.setColor(QPalette::Window, theme.pageBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::Highlight, AppTheme::alpha(s.primary, 0.35));
    p.setColor(QPalette::HighlightedText, s.onSurface);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.inverseOnSurface);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Light, s.surfaceContainerHighest);
    QApplication::setPalette(p);
    QToolTip::setPalette(p);

    // Qt's own popups (a text field's edit menu, a combo box's list) paint their background from
    // Base, which is transparent for the pages: give them the opaque popup surface instead, or the
    // content behind shows through them.
    QPalette popup = p;
    popup.setColor(QPalette::Window, theme.popupSurface());
    popup.setColor(QPalette::Base, theme.popupSurface());
    popup.setColor(QPalette::Button, theme.popupSurface());
    popup.setColor(QPalette::Highlight, s.secondaryContainer);
    popup.setColor(QPalette::HighlightedText, s.onSecondaryContainer);
    popup.setColor(QPalette::Disabled, QPalette::Text, AppTheme::alpha(s.onSurface, 0.38));
    popup.setColor(QPalette::Disabled, QPalette::WindowText, AppTheme::alpha(s.onSurface, 0.38));
    popup.setColor(QPalette::Disabled, QPalette::ButtonText, AppTheme::alpha(s.onSurface, 0.38));
    for (const char* popupClass : {"QMenu", "QComboBoxPrivateContainer"})
        QApplication::setPalette(popup, popupClass);
}

} // namespace quenda
