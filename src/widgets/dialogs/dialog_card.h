#pragma once

// The card of a modal dialog shown over the page (through the navigator, so the title bar stays
// above it): a rounded surface with a title, a close cross when asked for, content and a row of
// right-aligned buttons. Escape closes it unless it is told not to.

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quenda {

class IconButton;
class TextButton;

class DialogCard : public QWidget {
    Q_OBJECT
public:
    DialogCard(const QString& title, bool closeButton, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return _body; }
    // Appends a button to the action row (right-aligned, in the order added).
    TextButton* addButton(const QString& text, bool filled, std::function<void()> action);
    QHBoxLayout* actions() const { return _actions; }
    IconButton* closeButton() const { return _close; }
    void setTitle(const QString& title);
    QString title() const;
    void setRadius(int radius) { _radius = radius; }
    // Escape and the close cross close the dialog only while this holds.
    void setDismissible(bool dismissible);
    bool isDismissible() const { return _dismissible; }

    // Shows `dialog` over the page that holds `context`; the barrier closes it on a click outside
    // when `barrierDismissible`. Falls back to a window of its own when no page holds `context`.
    static void present(QWidget* context, DialogCard* dialog, bool barrierDismissible = true);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* _title;
    IconButton* _close = nullptr;
    QVBoxLayout* _body;
    QHBoxLayout* _actions;
    int _radius = 24;
    bool _dismissible = true;
};

// A question asked before something is removed or replaced: its text, "取消" and a filled action
// button (in the error colour when destructive).
class ConfirmDialog : public DialogCard {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& action, bool destructive);

    QString text() const { return _text; }
    TextButton* cancelButton() const { return _cancel; }
    TextButton* actionButton() const { return _action; }

signals:
    void confirmed();

private:
    QString _text;
    TextButton* _cancel;
    TextButton* _action;
};

// Shows a ConfirmDialog over the page of `context`; `onConfirm` runs after the dialog has closed.
ConfirmDialog* confirmAction(QWidget* context, const QString& title, const QString& text,
                             const QString& action, std::function<void()> onConfirm, bool destructive = true);

} // namespace quenda
