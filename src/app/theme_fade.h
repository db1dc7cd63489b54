#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace quenda {

// A snapshot of the window in its old theme laid over the new one and faded out, which
// cross-fades the two themes. It lets the pointer through and deletes itself when done.
class ThemeFade : public QWidget {
    Q_OBJECT
public:
    ThemeFade(QWidget* window, const QPixmap& before, int durationMs);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap _before;
    double _opacity = 1.0;
    QVariantAnimation _animation;
};

} // namespace quenda
