#pragma once

#include <QImage>
#include <QPointer>
#include <optional>

namespace quenda::diagrams {

class DiagramCanvas;

// The handle by which the owner of a MermaidDiagramView finds the drawn diagram (not its scroll
// frame) and captures it as an image, for example to export it. One key follows one view; the view
// attaches its diagram each time it draws one.
class DiagramCaptureKey {
public:
    // The drawn diagram, or null when the view shows no diagram (an error, or not built yet).
    QWidget* target() const;
    // The diagram as an image at `devicePixelRatio` device pixels per logical pixel over a
    // transparent background; none when no diagram is shown on screen.
    std::optional<QImage> capture(qreal devicePixelRatio = 1.0) const;

    void attach(DiagramCanvas* canvas);
    void detach();

private:
    QPointer<DiagramCanvas> _canvas;
};

} // namespace quenda::diagrams
