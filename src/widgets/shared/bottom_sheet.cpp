/*
 * showBottomSheet finds the navigator and hands the sheet to a SheetBarrier, a child covering the
 * whole navigator that takes the sheet as its own child. The barrier dims the area and animates
 * _shown from 0 to 1 over 250 ms, and place() repositions the sheet from _shown on every frame. It
 * watches for the sheet closing or being deleted and for the navigator resizing, and it deletes
 * itself on close, taking the sheet with it.
 */
#include "widgets/shared/bottom_sheet.h"

#include "widgets/navigation/navigator.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace quenda {

namespace {

class SheetBarrier : public QWidget {
public:
    SheetBarrier(QWidget* parent, QWidget* sheet) : QWidget(parent), _sheet(sheet) {
        setAttribute(Qt::WA_DeleteOnClose);
        // Once reparented, the sheet is deleted together with the barrier.
        sheet->setParent(this);
        sheet->installEventFilter(this);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
        _slide.setDuration(250);
        _slide.setEasingCurve(QEasingCurve::OutCubic);
        _slide.setStartValue(0.0);
        _slide.setEndValue(1.0);
        connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _shown = v.toDouble();
            place();
            update();
        });
        place();
        show();
        raise();
        sheet->show();
        sheet->setFocus();
        _slide.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _sheet && (event->type() == QEvent::Close || event->type() == QEvent::DeferredDelete))
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The dim fades in with the slide, from alpha 0 to 138.
        p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(138 * _shown)));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only clicks outside the sheet close it; both rects are in barrier coordinates.
        if (_sheet && !_sheet->geometry().contains(event->position().toPoint()))
            close();
    }

private:
    void place() {
        if (!_sheet)
            return;
        // For example, with an area 600 px high and a hint of 700, h is 540, and halfway through
        // the slide y is 600 − 270 = 330.
        const int h = std::min(_sheet->sizeHint().height(), static_cast<int>(height() * 0.9));
        const int y = height() - static_cast<int>(h * _shown);
        _sheet->setGeometry(0, y, width(), h);
    }

    QPointer<QWidget> _sheet;
    QVariantAnimation _slide;
    double _shown = 0;
};

} // namespace

bool showBottomSheet(QWidget* context, QWidget* sheet) {
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // The sheet is deleted even here, so the caller gives up ownership on either outcome.
        delete sheet;
        return false;
    }
    new SheetBarrier(navigator, sheet);
    return true;
}

} // namespace quenda
