#pragma once

// Keeps a frameless window resizable: near its edges (6 pixels) the pointer shows the resize
// cursor, and a press there hands the resize to the window system (or follows the pointer when
// the window system cannot).

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace quenda {

class WindowEdgeResizer : public QObject {
    Q_OBJECT
public:
    explicit WindowEdgeResizer(QWidget* window);
    ~WindowEdgeResizer() override;

    static constexpr int kBorder = 6;
    // The edges under a point in window coordinates.
    Qt::Edges edgesAt(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOverrideCursor(Qt::Edges edges);

    QPointer<QWidget> _window;
    Qt::Edges _cursorEdges;
    Qt::Edges _dragEdges;
    QRect _startGeometry;
    QPoint _startPos;
};

} // namespace quenda
