#pragma once

// The confirmation asked before something is removed: a modal dialog with a title, a text and
// the buttons "取消" and a filled action button.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace quenda {

class AppButton;

class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& actionLabel,
                  std::optional<QColor> actionColor, QWidget* parent = nullptr);

    AppButton* cancelButton() const { return _cancel; }
    AppButton* actionButton() const { return _action; }
    QString title() const { return _title; }
    QString text() const { return _text; }

signals:
    void confirmed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString _title;
    QString _text;
    AppButton* _cancel;
    AppButton* _action;
};

// Shows the dialog over the page of `context`; `onConfirm` runs when the action is chosen, after
// which the dialog closes. Returns the dialog (null when `context` is in no navigator).
ConfirmDialog* showConfirmDialog(QWidget* context, const QString& title, const QString& text,
                                 const QString& actionLabel, std::optional<QColor> actionColor,
                                 std::function<void()> onConfirm);

} // namespace quenda
