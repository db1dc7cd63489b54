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

void styleSectionLabel(QWidget* label) {
    QFont font = AppFonts::text(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, currentTheme().scheme.onSurfaceVariant);
    label->setPalette(palette);
}

} // namespace quenda
