#include "widgets/shared/app_button.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

namespace {
constexpr int kHeight = 40;
constexpr int kIconSize = 18;
} // namespace

AppButton::AppButton(const QString& label, Style style, QWidget* parent)
    : Pressable(parent), _label(label), _style(style) {
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
}

void AppButton::keyPressEvent(QKeyEvent* event) {
    if (isEnabled() &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        emit clicked();
    else
        Pressable::keyPressEvent(event);
}

void AppButton::setLabel(const QString& label) {
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void AppButton::setIcon(std::optional<char16_t> icon) {
    _icon = icon;
    updateGeometry();
    update();
}

void AppButton::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

QSize AppButton::sizeHint() const {
    const int text = QFontMetrics(AppFonts::text(14, QFont::Medium)).horizontalAdvance(_label);
    return {text + 40 + (_icon ? kIconSize + 8 : 0), kHeight};
}

void AppButton::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    const QColor accent = _color.value_or(s.primary);
    QColor background = Qt::transparent;
    QColor foreground = accent;
    switch (_style) {
    case Style::filled:
        background = accent;
        foreground = _color ? QColor(Qt::white) : s.onPrimary;
        break;
    case Style::tonal:
        background = AppTheme::alpha(accent, 0.12);
        break;
    case Style::outlined:
    case Style::text:
        break;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(shape, background);
    if (_style == Style::outlined) {
        p.setPen(QPen(s.outlineVariant, 1));
        p.drawPath(shape);
    }
    if (isEnabled() && (hovered() || hasFocus()))
        p.fillPath(shape, AppTheme::alpha(foreground, pressed() ? 0.16 : 0.08));

    const QFont font = AppFonts::text(14, QFont::Medium);
    const int textWidth = QFontMetrics(font).horizontalAdvance(_label);
    const int contentWidth = textWidth + (_icon ? kIconSize + 8 : 0);
    double x = (width() - contentWidth) / 2.0;
    if (_icon) {
        drawIcon(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *_icon, foreground,
                 kIconSize);
        x += kIconSize + 8;
    }
    p.setFont(font);
    p.setPen(foreground);
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

} // namespace quenda
