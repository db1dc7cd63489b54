#pragma once

// The page stack under the title bar. Pages are pushed and popped with a transition that the
// application installs (opacity and scale of the entering page and of the page beneath it, as
// functions of the route's animation and of the secondary animation); while a transition runs the
// two pages are painted from snapshots. Modal dialogs are shown over the top page, inside the
// navigator, so the title bar stays above them.

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quenda {

struct PageTransform {
    double opacity = 1.0;
    double scale = 1.0;
};

// animation: 0..1 as the page enters; secondary: 0..1 as another page covers it.
using PageTransitionBuilder = std::function<PageTransform(double animation, double secondary)>;

class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    // The navigator that shows `widget`, or null.
    static Navigator* of(const QWidget* widget);

    void setTransitionBuilder(PageTransitionBuilder builder) { _builder = std::move(builder); }
    void setTransitionDuration(int ms) { _durationMs = ms; }

    // The first page; the navigator takes ownership.
    void setHome(QWidget* page);
    // Pushes an opaque page with the installed transition.
    void push(QWidget* page);
    // Pushes a page that lets the one beneath show through, fading it in and out over `fadeMs`.
    void pushOverlay(QWidget* page, int fadeMs = 300);
    // Removes the top page (not the home page) with the reverse animation and deletes it.
    void pop();
    int depth() const { return static_cast<int>(_pages.size()); }
    QWidget* top() const { return _pages.isEmpty() ? nullptr : _pages.last().widget; }
    bool isAnimating() const { return _animation.state() == QAbstractAnimation::Running; }
    // The current transforms while a transition runs (for tests): the page on top and beneath.
    PageTransform topTransform() const { return _topTransform; }
    PageTransform beneathTransform() const { return _beneathTransform; }
    QAbstractAnimation* transitionAnimation() { return &_animation; }

    // Shows `dialog` centred over a dimming barrier; `onBarrierClick` null keeps it modal.
    // The dialog is deleted when closed or when the barrier is dismissed.
    void showDialog(QWidget* dialog, bool barrierDismissible = true);

signals:
    void pagesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Page {
        QPointer<QWidget> widget;
        bool overlay = false;
        int fadeMs = 0;
        QPointer<QWidget> focusBefore; // had the keyboard focus when the page was pushed
    };
    // Gives the keyboard focus back to the widget that had it before the popped page came.
    void restoreFocus();

    void startTransition(bool forward, bool overlay, int durationMs);
    void finishTransition();
    void layoutPages();

    QList<Page> _pages;
    PageTransitionBuilder _builder;
    int _durationMs = 300;
    QVariantAnimation _animation;
    bool _forward = true;
    bool _overlayTransition = false;
    QPixmap _topShot;
    QPixmap _beneathShot;
    PageTransform _topTransform;
    PageTransform _beneathTransform;
    QPointer<QWidget> _popping;
    QPointer<QWidget> _focusAfterPop;
};

} // namespace quenda
