#include "widgets/shared/backdrop.h"

#include <QPainter>
#include <QWidget>

namespace quenda {

QPixmap blurredBackdrop(QWidget* window, const QRect& area, int radius) {
    if (!window || area.isEmpty())
        return {};
    const QPixmap shot = window->grab(area);
    if (shot.isNull())
        return {};
    // Shrinking and growing again with smooth scaling is a cheap approximation of a Gaussian blur.
    const int factor = std::max(2, radius / 2);
    const QSize small = (shot.size() / factor).expandedTo(QSize(1, 1));
    const QImage reduced = shot.toImage().scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap blurred =
        QPixmap::fromImage(reduced.scaled(shot.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    blurred.setDevicePixelRatio(shot.devicePixelRatio());
    return blurred;
}

} // namespace quenda
