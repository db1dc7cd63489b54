#pragma once

// The bar above the message box while a sent question is being edited: an edit icon, "编辑消息",
// the start of the question as it was, and a button that cancels the edit.

#include <QWidget>

namespace quenda {

class IconButton;

class EditBar : public QWidget {
    Q_OBJECT
public:
    explicit EditBar(QWidget* parent = nullptr);
    // The question as it was (shown on one line, cut with an ellipsis).
    void setOriginal(const QString& text);
    QString original() const { return _original; }
    IconButton* cancelButton() const { return _cancel; }
    QSize sizeHint() const override;

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _original;
    IconButton* _cancel;
};

} // namespace quenda
