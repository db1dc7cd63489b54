/*
 * Applies the shared form look to widgets passed in: style sheets for text fields and radio
 * buttons built from the theme current at the call, and a font plus palette colour for section
 * labels. Each call replaces the widget's style sheet or palette entry, so calling again picks up
 * a changed theme.
 */
#include "widgets/dialogs/form_style.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QWidget>

namespace quenda {

void styleTextField(QWidget* field) {
    const AppTheme& theme = currentTheme();
    field->setFont(AppFonts::text(14));
    const QString sheet =
        QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px; "
                       "padding: 6px 10px; selection-background-color: %5; }"
                       "%1:focus { border: 1.5px solid %6; }")
            .arg(QString::fromLatin1(field->metaObject()->className()),
                 AppTheme::alpha(theme.scheme.onSurface, 0.03).name(QColor::HexArgb),
                 theme.scheme.onSurface.name(),
                 AppTheme::alpha(theme.scheme.outline, 0.5).name(QColor::HexArgb),
                 AppTheme::alpha(theme.scheme.primary, 0.35).name(QColor::HexArgb),
                 theme.scheme.primary.name());
    field->setStyleSheet(sheet);
}

void styleRadioButton(QWidget* button) {
    const MaterialScheme& s = currentTheme().scheme;
    button->setFont(AppFonts::text(14));
    button->setCursor(Qt::PointingHandCursor);
    const QString sheet =
        QStringLiteral(
            "QRadioButton { color: %1; spacing: 10px; padding: 2px 0; }"
            "QRadioButton:disabled { color: %2; }"
            "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px; border: 2px solid %3; "
            "background: transparent; }"
            "QRadioButton::indicator:hover, QRadioButton::indicator:focus { border-color: %1; "
            "background: %4; }"
            "QRadioButton::indicator:checked { border-color: %5; background: qradialgradient(cx: 0.5, "
            "cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %5, stop: 0.55 %5, stop: 0.6 transparent); }"
            "QRadioButton::indicator:disabled { border-color: %2; }")
            .arg(s.onSurface.name(), AppTheme::alpha(s.onSurface, 0.38).name(QColor::HexArgb),
                 s.onSurfaceVariant.name(), AppTheme::alpha(s.onSurface, 0.08).name(QColor::HexArgb),
                 s.primary.name());
    button->setStyleSheet(sheet);
}

void styleSectionLabel(QWidget* label) {
    QFont font = AppFonts::text(12, QFont::DemiBold);
    // Adds 0.5 px between letters at the 12 px semibold size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws its text in WindowText, so this sets the label colour without a style sheet.
    palette.setColor(QPalette::WindowText, currentTheme().scheme.onSurfaceVariant);
    label->setPalette(palette);
}

} // namespace quenda
