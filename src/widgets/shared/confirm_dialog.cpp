/*
 * Builds a fixed-width rounded card with a heading, a wrapped body and a right-aligned row of a
 * text "取消" button and a filled action button. Cancel, Escape and the action all close it, but
 * only the action emits confirmed first. showConfirmDialog connects onConfirm to that signal and
 * hands the dialog to the navigator.
 */
#include "widgets/shared/confirm_dialog.h"

#include "widgets/navigation/navigator.h"
#include "widgets/shared/app_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenda {

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& actionLabel,
                             std::optional<QColor> actionColor, QWidget* parent)
    : QWidget(parent), _title(title), _text(text) {
    // Every way of closing deletes the dialog, so a pointer from showConfirmDialog must not be
    // kept past its closing.
    setAttribute(Qt::WA_DeleteOnClose);
    const MaterialScheme& s = currentTheme().scheme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    auto* heading = new QLabel(title, this);
    heading->setFont(AppFonts::text(20, QFont::DemiBold));
    // The label colours are read from the theme once, at construction.
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurface.name()));
    auto* body = new QLabel(text, this);
    body->setFont(AppFonts::text(14));
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(s.onSurfaceVariant.name()));
    column->addWidget(heading);
    column->addWidget(body);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    _cancel = new AppButton(QStringLiteral("取消"), AppButton::Style::text, this);
    _action = new AppButton(actionLabel, AppButton::Style::filled, this);
    // An empty optional leaves the button on the theme's primary colour.
    _action->setColor(actionColor);
    buttons->addWidget(_cancel);
    buttons->addWidget(_action);
    column->addLayout(buttons);
    connect(_cancel, &AppButton::clicked, this, &QWidget::close);
    connect(_action, &AppButton::clicked, this, [this] {
        // confirmed is emitted before close, so its handlers run while the dialog still exists.
        emit confirmed();
        close();
    });
    setFixedWidth(400);
    // Sizes the height to the wrapped text at the fixed width, falling back to sizeHint when
    // heightForWidth gives no answer.
    resize(400, heightForWidth(400) > 0 ? heightForWidth(400) : sizeHint().height());
}

void ConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 20, 20);
    p.fillPath(path, currentTheme().scheme.surfaceContainerHigh);
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

ConfirmDialog* showConfirmDialog(QWidget* context, const QString& title, const QString& text,
                                 const QString& actionLabel, std::optional<QColor> actionColor,
                                 std::function<void()> onConfirm) {
    Navigator* navigator = Navigator::of(context);
    // Nothing is created when there is no navigator.
    if (!navigator)
        return nullptr;
    auto* dialog = new ConfirmDialog(title, text, actionLabel, actionColor);
    // With the dialog as the context object, the connection goes away with it; an empty onConfirm
    // is skipped.
    QObject::connect(dialog, &ConfirmDialog::confirmed, dialog, [onConfirm = std::move(onConfirm)] {
        if (onConfirm)
            onConfirm();
    });
    navigator->showDialog(dialog);
    return dialog;
}

} // namespace quenda
