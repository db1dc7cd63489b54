#pragma once

#include "diagrams/core/diagram_box.h"

#include <QWidget>

namespace quenda::diagrams {

// Paints one rendered diagram box at its own size.
class DiagramCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DiagramCanvas(DiagramBox box, QWidget* parent = nullptr);

    const DiagramBox& box() const { return _box; }
    QSize sizeHint() const override;

    // The box painted into an image of its size at `devicePixelRatio` device pixels per logical
    // pixel, over a transparent background.
    QImage toImage(qreal devicePixelRatio = 1.0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiagramBox _box;
};

} // namespace quenda::diagrams
