#pragma once

// The application's own title bar, 30 pixels high with a 1-pixel divider: the app icon on the
// left, "Quenda" in the middle over a region that moves the window when dragged and maximises or
// restores it on a double click, and the minimise, maximise/restore and close buttons on the right.

#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace quenda {

class WindowButton;

class WindowsTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit WindowsTitleBar(QWidget* window, QWidget* parent = nullptr);
    ~WindowsTitleBar() override;

    bool isMaximized() const { return _isMaximized; }
    WindowButton* minimizeButton() const { return _minimize; }
    WindowButton* maximizeButton() const { return _maximize; }
    WindowButton* closeButton() const { return _close; }
    bool hasAppIcon() const { return !_icon.isNull(); }

    // Notifications of the window's maximised state.
    void onWindowMaximize();
    void onWindowUnmaximize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void toggleMaximized();
    void updateMaximizeButton();

    QPointer<QWidget> _window;
    bool _isMaximized = false;
    QPixmap _icon;
    WindowButton* _minimize = nullptr;
    WindowButton* _maximize = nullptr;
    WindowButton* _close = nullptr;
    bool _manualDrag = false;
    QPoint _dragOffset;
};

} // namespace quenda
