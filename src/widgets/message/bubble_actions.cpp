/*
 * Paints the small icon-and-label actions and arranges two of them under a question. A
 * BubbleAction is a fixed-size Pressable whose width follows its label. UserActions places copy
 * and edit in a row and forwards their clicks as its own signals. Both buttons' visibility is
 * worked out from two flags in apply(), so setEditable and setRevealed may be called in any order.
 */
#include "widgets/message/bubble_actions.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

BubbleAction::BubbleAction(char16_t icon, const QString& label, QWidget* parent)
    : Pressable(parent), _icon(icon), _label(label) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BubbleAction::sizeHint() const {
    // Width is 6 of left padding, a 16-pixel icon, a 4-pixel gap, the label at 12-pixel text and 8
    // on the right; a label 30 pixels wide gives 64 x 22.
    return {6 + 16 + 4 + QFontMetrics(AppFonts::text(12)).horizontalAdvance(_label) + 8, 22};
}

void BubbleAction::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        // The tint is drawn only under the pointer, and it is darker while pressed (0.12 against
        // 0.08).
        p.fillPath(path, AppTheme::alpha(theme.scheme.onSurface, pressed() ? 0.12 : 0.08));
    }
    const QColor muted = AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.8);
    drawIcon(p, QRectF(6, 3, 16, 16), _icon, muted, 14);
    p.setFont(AppFonts::text(12));
    p.setPen(muted);
    // The label starts at 26, just past the icon box (which ends at 22) and the 4-pixel gap.
    p.drawText(rect().adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

UserActions::UserActions(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(2);
    _copy = new BubbleAction(icons::contentCopy, QStringLiteral("复制"), this);
    _edit = new BubbleAction(icons::edit, QStringLiteral("编辑"), this);
    _copy->setToolTip(QStringLiteral("复制消息文字"));
    _edit->setToolTip(QStringLiteral("编辑后重新发送"));
    row->addWidget(_copy);
    row->addWidget(_edit);
    // The row keeps its height with its buttons hidden: revealing them moves nothing.
    setFixedHeight(26);
    connect(_copy, &BubbleAction::clicked, this, &UserActions::copyClicked);
    connect(_edit, &BubbleAction::clicked, this, &UserActions::editClicked);
    // Both flags start false, so this first call leaves both buttons hidden.
    apply();
}

void UserActions::setEditable(bool editable) {
    if (editable == _editable)
        return;
    _editable = editable;
    apply();
}

void UserActions::setRevealed(bool revealed) {
    if (revealed == _revealed)
        return;
    _revealed = revealed;
    apply();
}

void UserActions::apply() {
    _copy->setVisible(_revealed);
    // Edit needs both flags; copy needs only the revealed one.
    _edit->setVisible(_revealed && _editable);
}

} // namespace quenda
