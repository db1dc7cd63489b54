#pragma once

// The search box at the top of the history: a rounded field with a magnifier, the hint "搜索会话"
// and the shortcut that reaches it, and a clear button while it holds text. Up, Down and Enter are
// handed on (they move through and open the results); Esc clears the text, or leaves the field
// when it is already empty.

#include <QWidget>

class QLineEdit;

namespace quenda {

class IconButton;

class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    IconButton* clearButton() const { return _clear; }
    QString text() const;
    void setText(const QString& text);
    // Puts the cursor in the field with its text selected.
    void focusAndSelect();

signals:
    void textChanged(const QString& text);
    void moveRequested(int step); // Up (-1) and Down (+1)
    void activated();             // Enter
    void escaped();               // Esc on an empty field

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* _edit;
    IconButton* _clear;
};

} // namespace quenda
