#pragma once

#include <QWidget>

namespace quenda {

// Base for small painted controls that react to the pointer: tracks hover and press, shows the
// pointing-hand cursor and emits clicked() when a left press is released inside the control.
// Subclasses paint from hovered() / pressed() and need no event overrides of their own.
class Pressable : public QWidget {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }

signals:
    void clicked();
    void hoverChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void setHovered(bool hovered);

    bool _hovered = false;
    bool _pressed = false;
};

} // namespace quenda
