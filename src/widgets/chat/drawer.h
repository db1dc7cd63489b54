#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace quenda {

// A panel that slides in from the left edge over a dimming scrim; a click on the scrim closes it.
class Drawer : public QWidget {
    Q_OBJECT
public:
    Drawer(QWidget* content, QWidget* parent);
    bool isOpen() const { return _open; }
    void open();
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    QWidget* _content;
    bool _open = false;
    double _progress = 0;
    QVariantAnimation _animation;
    QPointer<QWidget> _focusBefore; // had the keys before the drawer opened
};

} // namespace quenda
