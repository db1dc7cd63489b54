#pragma once

// The message box of the input panel: grows from 1 to 6 lines and then scrolls. Enter sends,
// Shift+Enter starts a new line; Enter never sends while an input-method composition is open,
// and its automatic repeats are left to the box.

#include <QPlainTextEdit>

namespace quenda {

class ChatInputBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 6;
    explicit ChatInputBox(QWidget* parent = nullptr);

    bool isComposing() const { return _composing; }
    int lineHeight() const;
    int visibleLines() const;
    // Sets the whole text and puts the caret at its end.
    void setTextAndMoveToEnd(const QString& text);

signals:
    // Enter was pressed (key-down, no Shift, no composition).
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void applyLineHeight();

    bool _composing = false;
    bool _formatting = false;
};

} // namespace quenda
