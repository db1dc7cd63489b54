#pragma once

// The small actions under a message: an icon and a short label that take a faint tint under the
// pointer (copy, copy as plain text, answer again, edit).

#include "widgets/shared/pressable.h"

namespace quenda {

class BubbleAction : public Pressable {
    Q_OBJECT
public:
    BubbleAction(char16_t icon, const QString& label, QWidget* parent = nullptr);
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    char16_t _icon;
    QString _label;
};

// The actions under a question, shown while the pointer is over its bubble (the row keeps its
// height while they are hidden, so nothing moves): "复制" and, while no reply is being generated, "编辑".
class UserActions : public QWidget {
    Q_OBJECT
public:
    explicit UserActions(QWidget* parent = nullptr);
    BubbleAction* copyButton() const { return _copy; }
    BubbleAction* editButton() const { return _edit; }
    void setEditable(bool editable);
    void setRevealed(bool revealed);
    bool isRevealed() const { return _revealed; }

signals:
    void copyClicked();
    void editClicked();

private:
    void apply();

    BubbleAction* _copy;
    BubbleAction* _edit;
    bool _editable = false;
    bool _revealed = false;
};

} // namespace quenda
