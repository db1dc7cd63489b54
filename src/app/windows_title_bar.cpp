/*
 * Draws the application's title bar and routes its mouse input to the window it controls. A left
 * press asks the window system to move the window; failing that, a manual move follows the pointer
 * until the release. A double click toggles the maximised state. The maximised state is cached in
 * `_isMaximized`, refreshed from the window's WindowStateChange events through an event filter and
 * by one deferred check after construction. `updateMaximizeButton` swaps the maximise button's
 * icon from that cache. `resizeEvent` lays out the three 47-pixel buttons at the right end.
 */
#include "app/windows_title_bar.h"

#include "app/window_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace quenda {

// `_window` is a QPointer and may be or become null, so each button action checks it first.
WindowsTitleBar::WindowsTitleBar(QWidget* window, QWidget* parent) : QWidget(parent), _window(window) {
    // The 30 pixels include the 1-pixel divider painted along the bottom.
    setFixedHeight(30);
    _icon = QPixmap(QStringLiteral(":/assets/app_icon.png"));
    _minimize = new WindowButton(
        icons::remove, 14, false,
        [this] {
            if (_window)
                _window->showMinimized();
        },
        this);
    _maximize = new WindowButton(
        icons::cropSquare, 14, false,
        [this] {
            if (!_window)
                return;
            // Chooses between restore and maximise from the cached flag, which the event filter
            // keeps in step with the window.
            if (_isMaximized)
                _window->showNormal();
            else
                _window->showMaximized();
        },
        this);
    _close = new WindowButton(
        icons::close, 14, true,
        [this] {
            if (_window)
                _window->close();
        },
        this);
    if (_window) {
        _window->installEventFilter(this);
        // Ask once for the current state; the answer is dropped when the bar is gone by then.
        QTimer::singleShot(0, this, [this] {
            const bool maximized = _window && _window->isMaximized();
            if (isVisible() && maximized != _isMaximized) {
                _isMaximized = maximized;
                updateMaximizeButton();
            }
        });
    }
}

WindowsTitleBar::~WindowsTitleBar() {
    if (_window)
        _window->removeEventFilter(this);
}

// Sets the flag unconditionally; the event filter calls this only when the state actually changed.
void WindowsTitleBar::onWindowMaximize() {
    _isMaximized = true;
    updateMaximizeButton();
}

void WindowsTitleBar::onWindowUnmaximize() {
    _isMaximized = false;
    updateMaximizeButton();
}

// The restore icon is drawn at 10 pixels and the maximise icon at 14; `update()` repaints the bar.
void WindowsTitleBar::updateMaximizeButton() {
    if (_isMaximized)
        _maximize->setIcon(icons::filterNone, 10);
    else
        _maximize->setIcon(icons::cropSquare, 14);
    update();
}

bool WindowsTitleBar::eventFilter(QObject* watched, QEvent* event) {
    // Comparing the live state with the cache means repeated state events with no maximise change
    // do nothing.
    if (watched == _window && event->type() == QEvent::WindowStateChange) {
        const bool maximized = _window->isMaximized();
        if (maximized && !_isMaximized)
            onWindowMaximize();
        else if (!maximized && _isMaximized)
            onWindowUnmaximize();
    }
    // Never consumes the event itself, so the window still handles its own state change.
    return QWidget::eventFilter(watched, event);
}

void WindowsTitleBar::resizeEvent(QResizeEvent*) {
    // The buttons stop one pixel short of the bottom so they do not cover the divider.
    const int h = height() - 1;
    // For a width of 400, close starts at x 353, maximise at 306 and minimise at 259.
    _close->setGeometry(width() - 47, 0, 47, h);
    _maximize->setGeometry(width() - 94, 0, 47, h);
    _minimize->setGeometry(width() - 141, 0, 47, h);
}

void WindowsTitleBar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), theme.scheme.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme.titleBarDivider);
    // An 18-pixel square at x 8, centred above the divider: (30 − 1 − 18) / 2 = 5.5.
    const QRectF iconRect(8, (height() - 1 - 18) / 2.0, 18, 18);
    // Falls back to a drawn glyph when the icon resource did not load.
    if (!_icon.isNull())
        p.drawPixmap(iconRect, _icon, _icon.rect());
    else
        drawIcon(p, iconRect, icons::apps, theme.scheme.onSurface, 18);
    p.setFont(AppFonts::text(12, QFont::Medium));
    p.setPen(theme.scheme.onSurface);
    // The name is centred on the whole bar width, not on the space left of the buttons.
    p.drawText(QRect(0, 0, width(), height() - 1), Qt::AlignCenter, QStringLiteral("Quenda"));
}

void WindowsTitleBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_window)
        return;
    QWindow* handle = _window->windowHandle();
    // A maximised window is never moved; only a normal one is offered to the window system.
    if (handle && !_window->isMaximized() && handle->startSystemMove())
        return;
    // The window system cannot move it for us: follow the pointer ourselves.
    _manualDrag = !_window->isMaximized();
    // The offset is taken from the frame's top-left, which is what `move()` positions, so the
    // grabbed point stays under the pointer.
    _dragOffset = event->globalPosition().toPoint() - _window->frameGeometry().topLeft();
}

void WindowsTitleBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while a manual drag is on and the left button is still held.
    if (_manualDrag && _window && (event->buttons() & Qt::LeftButton))
        _window->move(event->globalPosition().toPoint() - _dragOffset);
}

void WindowsTitleBar::mouseReleaseEvent(QMouseEvent*) {
    _manualDrag = false;
}

// Double clicks on the buttons go to the buttons, so only the bar's own area toggles.
void WindowsTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        toggleMaximized();
}

// Decides from the window's live state rather than the cached flag.
void WindowsTitleBar::toggleMaximized() {
    if (!_window)
        return;
    if (_window->isMaximized())
        _window->showNormal();
    else
        _window->showMaximized();
}

} // namespace quenda
