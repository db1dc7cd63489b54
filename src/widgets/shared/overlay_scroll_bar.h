#pragma once

// Thin scroll bars drawn over the content of a scrolling view, in the theme's colours: a slim
// rounded thumb that shows for a moment when the view scrolls or the pointer comes over it, and
// while the pointer is on the bar's edge strip, where it widens and can be dragged; the track shows only
// while the bar is widened. The view's own scroll bars keep their range and value (code that scrolls through
// them goes on working) but are never shown.

#include <QWidget>

class QAbstractScrollArea;
class QScrollBar;
class QVariantAnimation;
class QTimer;

namespace quenda {

// Gives `area` overlay scroll bars for every direction whose scroll bar is not turned off.
// Calling it again on the same area does nothing.
void applyOverlayScrollBars(QAbstractScrollArea* area);

// One overlay bar; made by applyOverlayScrollBars, public for tests.
class OverlayScrollBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIdleThickness = 4;
    static constexpr int kHoverThickness = 8;
    static constexpr int kHitThickness = 12; // the strip along the edge that reacts to the pointer

    OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation);

    Qt::Orientation orientation() const { return _orientation; }
    QScrollBar* target() const;
    // The painted thumb's rectangle in this widget's coordinates (empty when nothing scrolls).
    QRectF thumbRect() const;
    // The thickness painted now (between the idle and the hover thickness).
    double thickness() const { return _thickness; }
    // Whether the thumb is showing (it fades in, and fades out a moment after the last scroll).
    bool showing() const { return _shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void place();
    void syncVisibility();
    void showForAWhile();
    void setWide(bool wide);
    void setShown(bool shown);
    double along(const QPointF& point) const;
    double trackLength() const;
    double thumbLength() const;

    QAbstractScrollArea* _area;
    Qt::Orientation _orientation;
    QVariantAnimation* _widen;
    QVariantAnimation* _fade;
    QTimer* _hideTimer;
    double _thickness = kIdleThickness;
    bool _hovered = false;
    bool _dragging = false;
    bool _shown = false;
    double _opacity = 0;    // of the thumb and track, following _shown
    double _dragOffset = 0; // where in the thumb the drag grabbed it
};

} // namespace quenda
