/*
 * Keeps a frameless window resizable by watching every mouse event in the application through one
 * application-wide event filter, acting only on events for widgets inside the given top-level
 * window. A move with no left button held sets the window's cursor from the edges under the
 * pointer. A left press on an edge first asks the window system to resize. If it cannot, the start
 * geometry and pointer are recorded, and each later move rebuilds the geometry from the total
 * offset until the release. The filter is installed on construction and removed on destruction.
 */
#include "app/window_edge_resizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace quenda {

// The window is the QObject parent, so the resizer is deleted with it; `_window` is still guarded
// because events can arrive while the window is being torn down.
WindowEdgeResizer::WindowEdgeResizer(QWidget* window) : QObject(window), _window(window) {
    qApp->installEventFilter(this);
}

WindowEdgeResizer::~WindowEdgeResizer() {
    // `qApp` can already be null when the resizer is destroyed during shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

Qt::Edges WindowEdgeResizer::edgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    // A maximised or full-screen window reports no edges, so it never shows a resize cursor or
    // captures a press.
    if (!_window || _window->isMaximized() || _window->isFullScreen())
        return edges;
    const QRect r = _window->rect();
    // With a width of 800, x 0–5 is the left edge and x 794–799 the right; a corner gets two
    // edges, and a window narrower than 12 pixels can get both left and right.
    if (pos.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (pos.x() >= r.width() - kBorder)
        edges |= Qt::RightEdge;
    if (pos.y() < kBorder)
        edges |= Qt::TopEdge;
    if (pos.y() >= r.height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

void WindowEdgeResizer::setOverrideCursor(Qt::Edges edges) {
    // `_cursorEdges` starts empty, so moves that stay away from the edges never touch the cursor.
    if (edges == _cursorEdges)
        return;
    _cursorEdges = edges;
    if (!_window)
        return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Diagonal cursors need exactly two adjacent edges; any other mix with a side edge falls
    // through to the horizontal cursor.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    if (edges)
        _window->setCursor(shape);
    else
        _window->unsetCursor();
}

bool WindowEdgeResizer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Returning false lets every other event reach its widget unchanged.
    if (!_window ||
        (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // `window()` is the widget's top-level, so events for children of this window are handled and
    // those of other windows pass through.
    if (!widget || widget->window() != _window)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Global coordinates stay meaningful while the window itself moves under the pointer during a
    // drag.
    const QPoint global = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseMove) {
        // Each move starts again from `_startGeometry` with the whole offset. Clamping keeps the
        // minimum size: with left 100, right 899 and a minimum width of 300, the left edge stops
        // at 600, leaving a width of 300.
        if (_dragEdges) {
            QRect g = _startGeometry;
            const QPoint d = global - _startPos;
            const QSize min = _window->minimumSize();
            if (_dragEdges & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
            if (_dragEdges & Qt::RightEdge)
                g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
            if (_dragEdges & Qt::TopEdge)
                g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
            if (_dragEdges & Qt::BottomEdge)
                g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
            _window->setGeometry(g);
            // The drag's moves are consumed so the widget under the pointer does not react to
            // them.
            return true;
        }
        // No cursor change while the left button is held, so a press that began away from the
        // edges is not disturbed.
        if (!(mouse->buttons() & Qt::LeftButton))
            setOverrideCursor(edgesAt(_window->mapFromGlobal(global)));
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        const Qt::Edges edges = edgesAt(_window->mapFromGlobal(global));
        if (!edges)
            return false;
        QWindow* handle = _window->windowHandle();
        // When the window system accepts the resize it owns the whole drag, and no manual state is
        // kept.
        if (handle && handle->startSystemResize(edges))
            return true;
        // Manual fallback: later moves and the release are handled above and below.
        _dragEdges = edges;
        _startGeometry = _window->geometry();
        _startPos = global;
        return true;
    }
    // A release is consumed only when it ends a manual drag.
    if (type == QEvent::MouseButtonRelease && _dragEdges) {
        _dragEdges = {};
        return true;
    }
    return false;
}

} // namespace quenda
