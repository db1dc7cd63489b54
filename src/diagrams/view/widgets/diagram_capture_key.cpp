/*
 * Holds a guarded pointer to the current canvas, so target and capture give null or nothing once
 * the canvas is detached or destroyed.
 */
#include "diagrams/view/widgets/diagram_capture_key.h"

#include "diagrams/view/widgets/diagram_canvas.h"

namespace quenda::diagrams {

QWidget* DiagramCaptureKey::target() const {
    return _canvas.data();
}

std::optional<QImage> DiagramCaptureKey::capture(qreal devicePixelRatio) const {
    // A hidden canvas gives nothing.
    if (!_canvas || !_canvas->isVisible()) return std::nullopt;
    QImage image = _canvas->toImage(devicePixelRatio);
    if (image.isNull()) return std::nullopt;
    return image;
}

void DiagramCaptureKey::attach(DiagramCanvas* canvas) {
    _canvas = canvas;
}

void DiagramCaptureKey::detach() {
    _canvas.clear();
}

} // namespace quenda::diagrams
