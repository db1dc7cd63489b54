#pragma once

#include <QPixmap>
#include <QRect>

class QWidget;

namespace quenda {

// A blurred copy of what the window shows in `area` (window coordinates), for the frosted
// backgrounds of menus and overlay cards. Null when the window cannot be captured.
QPixmap blurredBackdrop(QWidget* window, const QRect& area, int radius = 20);

} // namespace quenda
