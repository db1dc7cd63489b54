#pragma once

#include <QWidget>

#include <functional>

namespace quenda {

// One of the title bar's three buttons: 47 x 29 with the icon centred. Hovered, it takes a faint
// on-surface tint, or red with a white icon for the close button.
class WindowButton : public QWidget {
    Q_OBJECT
public:
    WindowButton(char16_t icon, int iconSize, bool isClose, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    void setIcon(char16_t icon, int iconSize);
    char16_t icon() const { return _icon; }
    int iconSize() const { return _iconSize; }
    bool isClose() const { return _isClose; }
    bool hovered() const { return _hovered; }
    // What the button paints now (for tests).
    QColor backgroundColor() const;
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    char16_t _icon;
    int _iconSize;
    bool _isClose;
    std::function<void()> _onTap;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace quenda
