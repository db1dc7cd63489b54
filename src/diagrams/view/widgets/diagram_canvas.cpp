/*
 * Shows one DiagramBox as a widget of fixed size and paints it into images. The widget size is the
 * box size rounded up to whole pixels. paintEvent and toImage both draw through the box's own
 * paint function from the origin.
 */
#include "diagrams/view/widgets/diagram_canvas.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

namespace quenda::diagrams {

namespace {

QSize pixelSize(const QSizeF& size) {
    // Rounds up, so a 100.2 × 50 box gets 101 × 50 pixels and its edge is not cut off.
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

} // namespace

DiagramCanvas::DiagramCanvas(DiagramBox box, QWidget* parent) : QWidget(parent), _box(std::move(box)) {
    setFixedSize(pixelSize(_box.size));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

QSize DiagramCanvas::sizeHint() const {
    return pixelSize(_box.size);
}

QImage DiagramCanvas::toImage(qreal devicePixelRatio) const {
    const QSize size = pixelSize(_box.size);
    // At a ratio of 2, a 101 × 50 box gives a 202 × 100 image; the ratio set below lets the
    // painter keep drawing in logical units.
    QImage image(QSize(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    // A null image, as when the allocation fails, is returned unpainted.
    if (image.isNull()) return image;
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    _box.paintOn(painter);
    return image;
}

void DiagramCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _box.paintOn(painter);
}

} // namespace quenda::diagrams
