/*
 * Styles a QComboBox with a style sheet built once from the theme current at construction, and
 * paints its own chevron over the stock drawing. The sheet hides the native down arrow and
 * reserves a drop-down strip of kChevronWidth pixels; paintEvent then draws an expand-more glyph
 * in that strip, dimmed when disabled.
 */
#include "widgets/dialogs/combo_field.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QAbstractItemView>
#include <QPainter>

namespace quenda {

namespace {

// Shared by the style sheet and paintEvent so the reserved strip and the drawn chevron line up.
constexpr int kChevronWidth = 32;

} // namespace

ComboField::ComboField(QWidget* parent) : QComboBox(parent) {
    const AppTheme& theme = currentTheme();
    const MaterialScheme& s = theme.scheme;
    setFont(AppFonts::text(14));
    setCursor(Qt::PointingHandCursor);
    const QString text = s.onSurface.name();
    // Colours are baked in here, so a later theme change does not restyle an existing field; the
    // multi-argument arg fills the ten lowest placeholders, leaving %11 and %12 for the second
    // call.
    setStyleSheet(
        QStringLiteral(
            "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; "
            "padding: 6px 10px; min-height: 22px; }"
            "QComboBox:hover { background: %4; }"
            "QComboBox:focus { border: 1.5px solid %5; }"
            "QComboBox:disabled { color: %6; }"
            "QComboBox::drop-down { border: none; width: %7px; }"
            "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
            "QComboBox QAbstractItemView { background: %8; color: %2; border: 1px solid %9; "
            "border-radius: 8px; padding: 4px; outline: 0; selection-background-color: %10; "
            "selection-color: %11; }"
            "QComboBox QAbstractItemView::item { min-height: 32px; padding: 0 8px; border-radius: 6px; }"
            "QComboBox QAbstractItemView::item:hover { background: %12; }")
            .arg(AppTheme::alpha(s.onSurface, 0.03).name(QColor::HexArgb), text,
                 AppTheme::alpha(s.outline, 0.5).name(QColor::HexArgb),
                 AppTheme::alpha(s.onSurface, 0.06).name(QColor::HexArgb), s.primary.name(),
                 AppTheme::alpha(s.onSurface, 0.38).name(QColor::HexArgb), QString::number(kChevronWidth),
                 theme.popupSurface().name(), AppTheme::alpha(s.outlineVariant, 0.8).name(QColor::HexArgb),
                 s.secondaryContainer.name())
            .arg(s.onSecondaryContainer.name(), AppTheme::alpha(s.onSurface, 0.08).name(QColor::HexArgb)));
}

void ComboField::paintEvent(QPaintEvent* event) {
    // Stock painting first, so the glyph lands on top of the styled box.
    QComboBox::paintEvent(event);
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disabled colour matches the sheet's disabled text colour.
    const QColor color = isEnabled() ? s.onSurfaceVariant : AppTheme::alpha(s.onSurface, 0.38);
    // The glyph area is 26 px wide, leaving 6 px free at the right edge inside the 32 px strip.
    drawIcon(p, QRectF(width() - kChevronWidth, 0, kChevronWidth - 6, height()), icons::expandMore, color,
             20);
}

} // namespace quenda
