/*
 * Keeps a stack of page widgets, animates between them and hosts modal dialogs. For opaque pages,
 * push and pop grab both pages into pixmaps and hide the real widgets; paintEvent then draws those
 * pixmaps through _builder's transforms while _animation runs. Overlay pages instead fade the live
 * widget through a QGraphicsOpacityEffect. finishTransition runs when the animation ends: it
 * clears the pixmaps, deletes a popped page, sets which pages are visible and restores focus.
 * Dialogs live in DialogBarrier children, which hasDialog finds so that Escape and focus handling
 * leave the pages beneath alone.
 */
#include "widgets/navigation/navigator.h"

#include "widgets/theme/app_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace quenda {

namespace {

// A full-area layer that dims what is beneath and centres a dialog.
class DialogBarrier : public QWidget {
public:
    // Takes the dialog as its child and watches its events; the barrier deletes itself when
    // closed, and its child dialog with it.
    DialogBarrier(QWidget* parent, QWidget* dialog, bool dismissible)
        : QWidget(parent), _dialog(dialog), _dismissible(dismissible) {
        setAttribute(Qt::WA_DeleteOnClose);
        dialog->setParent(this);
        dialog->installEventFilter(this);
        setGeometry(parent->rect());
        centre();
        show();
        raise();
        dialog->show();
        dialog->setFocus();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Queued, so the barrier closes after the dialog has finished its own close or deletion.
        if (watched == _dialog && (event->type() == QEvent::Close || event->type() == QEvent::DeferredDelete))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        if (watched == _dialog && event->type() == QEvent::Resize)
            centre();
        return false;
    }
    void resizeEvent(QResizeEvent*) override { centre(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Black at alpha 138 of 255 dims the pages beneath.
        p.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only presses outside the dialog's rectangle close the barrier, and only when it is
        // dismissible; presses inside reach the dialog itself.
        if (_dismissible && _dialog && !_dialog->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    void centre() {
        if (!_dialog)
            return;
        // The dialog is clamped to the barrier's size, so a 760 x 860 dialog in a 700 x 600
        // barrier becomes 700 x 600 at (0, 0).
        const QSize size = _dialog->size().boundedTo(this->size());
        _dialog->setGeometry(
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    // Becomes null once the dialog is deleted, which centre and mousePressEvent check.
    QPointer<QWidget> _dialog;
    bool _dismissible;
};

// A dialog is shown over the navigator's pages.
bool hasDialog(const QWidget* navigator) {
    // Only direct children are checked.
    for (QObject* child : navigator->children())
        if (dynamic_cast<DialogBarrier*>(child))
            return true;
    return false;
}

} // namespace

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
    // The default builder uses only the first value, so the page beneath keeps a fixed transform
    // while the top one changes.
    _builder = [](double animation, double) { return PageTransform{animation, 1.0}; };
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        // Overlay transitions change the live widget's opacity: the new top page when pushing, or
        // the popped page (already out of _pages) when popping.
        if (_overlayTransition) {
            if (auto* effect =
                    qobject_cast<QGraphicsOpacityEffect*>(top() ? top()->graphicsEffect() : nullptr))
                effect->setOpacity(t);
            else if (_popping)
                if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(_popping->graphicsEffect()))
                    e->setOpacity(t);
            return;
        }
        // The top page gets (t, 0) and the page beneath gets (1, t).
        _topTransform = _builder(t, 0.0);
        _beneathTransform = _builder(1.0, t);
        update();
    });
    connect(&_animation, &QVariantAnimation::finished, this, &Navigator::finishTransition);
}

Navigator* Navigator::of(const QWidget* widget) {
    // Starts at the widget itself and walks up its parents; the nearest Navigator wins.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return nav;
    return nullptr;
}

void Navigator::setHome(QWidget* page) {
    page->setParent(this);
    // Replaces the whole stack with this one page, which keeps no saved focus.
    _pages = {Page{page, false, 0, {}}};
    layoutPages();
    page->show();
    emit pagesChanged();
}

void Navigator::push(QWidget* page) {
    // Jumps the running animation to its end before this push.
    if (isAnimating())
        _animation.setCurrentTime(_animation.duration()); // settle the running one first
    QWidget* beneath = top();
    // Saved so that popping this page can give focus back.
    QPointer<QWidget> focused = QApplication::focusWidget();
    page->setParent(this);
    _pages.append(Page{page, false, 0, focused});
    layoutPages();
    // Grabbed while the page beneath is still visible.
    if (beneath)
        _beneathShot = beneath->grab();
    // Shown just long enough for grab; both real pages stay hidden during the animation and only
    // the pixmaps are painted.
    page->show();
    page->raise();
    _topShot = page->grab();
    page->hide();
    if (beneath)
        beneath->hide();
    startTransition(true, false, _durationMs);
    emit pagesChanged();
}

void Navigator::pushOverlay(QWidget* page, int fadeMs) {
    if (isAnimating())
        _animation.setCurrentTime(_animation.duration());
    QPointer<QWidget> focused = QApplication::focusWidget();
    page->setParent(this);
    _pages.append(Page{page, true, fadeMs, focused});
    layoutPages();
    // The effect starts at 0 and the animation raises it to 1; the page is live and focused during
    // the fade.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0.0);
    page->setGraphicsEffect(effect);
    page->show();
    page->raise();
    page->setFocus();
    startTransition(true, true, fadeMs);
    emit pagesChanged();
}

void Navigator::pop() {
    // The bottom page is never popped.
    if (_pages.size() <= 1)
        return;
    if (isAnimating())
        _animation.setCurrentTime(_animation.duration());
    // Removed before the transition starts, so top() already returns the page beneath.
    const Page leaving = _pages.takeLast();
    _popping = leaving.widget;
    _focusAfterPop = leaving.focusBefore;
    if (leaving.overlay) {
        if (_popping && !_popping->graphicsEffect())
            _popping->setGraphicsEffect(new QGraphicsOpacityEffect(_popping));
        if (_popping)
            _popping->setEnabled(false); // fading out: keys go to the page beneath at once
        restoreFocus();
        startTransition(false, true, leaving.fadeMs);
    } else {
        QWidget* beneath = top();
        if (_popping)
            _topShot = _popping->grab();
        // The page beneath is hidden while covered, so it is shown briefly to be grabbed.
        if (beneath) {
            beneath->show();
            _beneathShot = beneath->grab();
            beneath->hide();
        }
        if (_popping)
            _popping->hide();
        startTransition(false, false, _durationMs);
    }
    emit pagesChanged();
}

void Navigator::startTransition(bool forward, bool overlay, int durationMs) {
    _forward = forward;
    _overlayTransition = overlay;
    // At least 1 ms, so a zero fade still runs and reaches finishTransition.
    _animation.setDuration(std::max(1, durationMs));
    // Pops run the same 0-to-1 animation backward, so values fall from 1 to 0.
    _animation.setDirection(forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    _topTransform = _builder(forward ? 0.0 : 1.0, 0.0);
    _beneathTransform = _builder(1.0, forward ? 0.0 : 1.0);
    _animation.start();
    update();
}

void Navigator::finishTransition() {
    _topShot = QPixmap();
    _beneathShot = QPixmap();
    _topTransform = PageTransform{};
    _beneathTransform = PageTransform{};
    if (_popping) {
        _popping->deleteLater();
        _popping = nullptr;
    }
    // Opaque pages hide what is beneath them; overlays let it show.
    for (int i = 0; i < _pages.size(); ++i) {
        QWidget* w = _pages[i].widget;
        if (!w)
            continue;
        bool covered = false;
        // A page is covered when any later page is opaque. Example: [home, A opaque, B overlay]
        // hides home and shows A and B.
        for (int j = i + 1; j < _pages.size(); ++j)
            covered = covered || !_pages[j].overlay;
        w->setVisible(!covered);
        // The fade effect is removed once an overlay is fully in.
        if (_pages[i].overlay && w->graphicsEffect())
            w->setGraphicsEffect(nullptr);
    }
    if (QWidget* t = top())
        t->raise();
    restoreFocus();
    // A page that came in takes the keys (Tab reaches its controls, Escape leaves it) unless one
    // of its own widgets already has them.
    if (_forward && !_overlayTransition && !hasDialog(this))
        if (QWidget* t = top()) {
            QWidget* focused = QApplication::focusWidget();
            if (!focused || (focused != t && !t->isAncestorOf(focused)))
                t->setFocus(Qt::OtherFocusReason);
        }
    update();
}

void Navigator::keyPressEvent(QKeyEvent* event) {
    // Escape leaves a pushed page as its back button does (dialogs and overlays close themselves).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && _pages.size() > 1 &&
        !_pages.last().overlay && !hasDialog(this)) {
        pop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::restoreFocus() {
    if (!_focusAfterPop)
        return;
    QWidget* page = top();
    // Only a widget of the page now on top that can be seen takes it back.
    if (_focusAfterPop->isVisible() && page &&
        (page == _focusAfterPop || page->isAncestorOf(_focusAfterPop))) {
        _focusAfterPop->setFocus(Qt::OtherFocusReason);
        // Cleared only once used; otherwise it is kept for the next restoreFocus, such as the one
        // in finishTransition after an overlay pop.
        _focusAfterPop = nullptr;
    }
}

// Pages and dialog barriers all fill the navigator.
void Navigator::layoutPages() {
    for (const Page& page : _pages)
        if (page.widget)
            page.widget->setGeometry(rect());
    for (QObject* child : children())
        if (auto* barrier = dynamic_cast<DialogBarrier*>(child))
            barrier->setGeometry(rect());
}

void Navigator::resizeEvent(QResizeEvent*) {
    layoutPages();
}

void Navigator::paintEvent(QPaintEvent*) {
    // Only opaque transitions paint here; otherwise the child widgets draw themselves.
    if (!isAnimating() || _overlayTransition)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto drawShot = [&](const QPixmap& shot, const PageTransform& t) {
        if (shot.isNull())
            return;
        p.save();
        p.setOpacity(std::clamp(t.opacity, 0.0, 1.0));
        // Scales about the centre of the navigator.
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(t.scale, t.scale);
        p.translate(-centre);
        p.drawPixmap(rect(), shot);
        p.restore();
    };
    // The page beneath is drawn first, so the top page is drawn over it.
    drawShot(_beneathShot, _beneathTransform);
    drawShot(_topShot, _topTransform);
}

void Navigator::showDialog(QWidget* dialog, bool barrierDismissible) {
    // The barrier takes the dialog as its child and deletes itself on close, so no pointer to it
    // is kept.
    new DialogBarrier(this, dialog, barrierDismissible);
}

} // namespace quenda
