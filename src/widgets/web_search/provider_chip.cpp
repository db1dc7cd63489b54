/*
 * Draws one selectable, rounded label chip that repaints itself when its selection or hover state
 * changes. It has a fixed height of 34 pixels, and its width comes from the label text.
 */
#include "widgets/web_search/provider_chip.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

ProviderChip::ProviderChip(const QString& label, QWidget* parent) : Pressable(parent), _label(label) {
    setFixedHeight(34);
    setFocusPolicy(Qt::StrongFocus);
}

void ProviderChip::setSelected(bool selected) {
    // Setting the same state again returns early, without scheduling a repaint.
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

QSize ProviderChip::sizeHint() const {
    const QFontMetrics metrics(AppFonts::text(13, QFont::Medium));
    // Width is the label's advance in the 13-point medium font plus 16 pixels of padding on each
    // side: a 40-pixel label gives a 72 x 34 hint.
    return {metrics.horizontalAdvance(_label) + 32, 34};
}

void ProviderChip::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = _selected ? 1.6 : 1.0;
    // The path is inset by half the pen width so the whole stroke stays inside the widget. A
    // selected 1.6 border gives a 0.8 inset on every side.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    if (_selected)
        p.fillPath(path, AppTheme::alpha(theme.scheme.primary, 0.10));
    else if (hovered())
        p.fillPath(path, AppTheme::alpha(theme.scheme.onSurface, 0.05));
    p.setPen(QPen(_selected ? theme.scheme.primary : AppTheme::alpha(theme.scheme.outline, 0.5), border));
    p.drawPath(path);
    p.setFont(AppFonts::text(13, _selected ? QFont::DemiBold : QFont::Medium));
    p.setPen(_selected ? theme.scheme.primary : theme.scheme.onSurface);
    p.drawText(rect(), Qt::AlignCenter, _label);
}

} // namespace quenda
