/*
 * Builds the dialog card as a column of header, body and right-aligned action row, paints its
 * rounded surface, and routes Escape and the close cross through the dismissible flag. present
 * hands the card to the Navigator of the page holding the context or, failing that, shows it as
 * its own application-modal window. ConfirmDialog adds wrapped text with cancel and action
 * buttons, and confirmAction ties a callback to its confirmed signal before presenting it. Closing
 * a card schedules its deletion because of WA_DeleteOnClose.
 */
#include "widgets/dialogs/dialog_card.h"

#include "widgets/navigation/navigator.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/text_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace quenda {

DialogCard::DialogCard(const QString& title, bool closeButton, QWidget* parent) : QWidget(parent) {
    // Closing deletes the card, so pointers to it held elsewhere must not be used after close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    _title = new QLabel(title, this);
    _title->setFont(AppFonts::text(18, QFont::DemiBold));
    // Stretch 1 gives the title the spare width and pushes the cross to the right.
    header->addWidget(_title, 1);
    if (closeButton) {
        _close = new IconButton(icons::close, 20, this);
        _close->setToolTip(QStringLiteral("关闭"));
        connect(_close, &IconButton::clicked, this, [this] {
            // The cross is also hidden by setDismissible, but the check keeps a click from closing
            // a card that must stay.
            if (_dismissible)
                close();
        });
        header->addWidget(_close, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    _body = new QVBoxLayout;
    _body->setSpacing(12);
    // The body takes any extra height, keeping the action row at the bottom.
    column->addLayout(_body, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The leading stretch right-aligns the buttons added later.
    _actions->addStretch(1);
    column->addLayout(_actions);
}

void DialogCard::setTitle(const QString& title) {
    _title->setText(title);
}

QString DialogCard::title() const {
    return _title->text();
}

void DialogCard::setDismissible(bool dismissible) {
    _dismissible = dismissible;
    // _close is null when the card was built without a close button.
    if (_close)
        _close->setVisible(dismissible);
}

TextButton* DialogCard::addButton(const QString& text, bool filled, std::function<void()> action) {
    auto* button = new TextButton(text, filled ? TextButton::Style::filled : TextButton::Style::text, this);
    connect(button, &TextButton::clicked, this, [action = std::move(action)] {
        // An empty action is allowed; the button is still added and does nothing.
        if (action)
            action();
    });
    _actions->addWidget(button);
    return button;
}

void DialogCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    p.fillPath(shape, theme.dark ? theme.scheme.surfaceContainerHigh : theme.scheme.surfaceContainerLowest);
    p.strokePath(shape, QPen(AppTheme::alpha(theme.scheme.outlineVariant, 0.5), 1));
}

void DialogCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (_dismissible)
            close();
        // Escape is accepted even when the card may not close, so it does not reach the parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DialogCard::present(QWidget* context, DialogCard* dialog, bool barrierDismissible) {
    // Labels follow the theme of the moment the dialog opens.
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::WindowText, currentTheme().scheme.onSurface);
    palette.setColor(QPalette::Text, currentTheme().scheme.onSurface);
    dialog->setPalette(palette);
    // A null context or a context on no page falls through to the standalone window.
    if (Navigator* navigator = context ? Navigator::of(context) : nullptr) {
        // Sizes the card from its layout hint before the navigator places it.
        dialog->adjustSize();
        navigator->showDialog(dialog, barrierDismissible);
        return;
    }
    // Without a parent the card becomes a top-level window.
    dialog->setParent(nullptr);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& action,
                             bool destructive)
    : DialogCard(title, false), _text(text) {
    setObjectName(QStringLiteral("confirmDialog"));
    setFixedWidth(360);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setFont(AppFonts::text(14));
    body()->addWidget(label);
    // Cancel only closes; confirmed is not emitted.
    _cancel = addButton(QStringLiteral("取消"), false, [this] { close(); });
    _action = addButton(action, true, [this] {
        // Closed first: what the confirmation does may open the next dialog.
        QPointer<ConfirmDialog> self(this);
        close();
        if (self)
            emit confirmed();
    });
    if (destructive)
        _action->setColor(currentTheme().scheme.error);
}

ConfirmDialog* confirmAction(QWidget* context, const QString& title, const QString& text,
                             const QString& action, std::function<void()> onConfirm, bool destructive) {
    auto* dialog = new ConfirmDialog(title, text, action, destructive);
    // The dialog is the connection context, so the callback is dropped when the dialog is
    // destroyed.
    QObject::connect(dialog, &ConfirmDialog::confirmed, dialog, [onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm();
    });
    DialogCard::present(context, dialog);
    return dialog;
}

} // namespace quenda
