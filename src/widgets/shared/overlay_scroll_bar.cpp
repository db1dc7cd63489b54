/*
 * Replaces a scroll area's native bars with child widgets laid over the viewport's edge that read
 * and write the hidden QScrollBar, whose range and value stay authoritative. Each bar runs two
 * animations: _widen moves the painted thickness between the idle and hover values, _fade moves
 * the opacity toward _shown. A single-shot timer keeps the thumb shown for a second after
 * scrolling or after the pointer enters the area; syncVisibility derives _shown from hover, drag
 * and that timer and hides the whole widget when nothing scrolls. Event filters on the area and
 * its viewport keep the strip placed along the viewport's edge.
 */
#include "widgets/shared/overlay_scroll_bar.h"

#include "widgets/theme/app_theme.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quenda {

namespace {

constexpr int kMargin = 2;    // between the thumb and the view's edge
constexpr int kMinThumb = 24; // the thumb never gets shorter than this
constexpr int kShowAfterScrollMs = 1000;

} // namespace

void applyOverlayScrollBars(QAbstractScrollArea* area) {
    // The property marks an area already handled, so a second call cannot stack a second pair of
    // bars.
    if (!area || area->property("quendaOverlayScrollBars").toBool())
        return;
    area->setProperty("quendaOverlayScrollBars", true);
    if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The bar is parented to the area, which owns and deletes it; no pointer is kept here.
        new OverlayScrollBar(area, Qt::Vertical);
    }
    if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        new OverlayScrollBar(area, Qt::Horizontal);
    }
}

OverlayScrollBar::OverlayScrollBar(QAbstractScrollArea* area, Qt::Orientation orientation)
    : QWidget(area), _area(area), _orientation(orientation), _widen(new QVariantAnimation(this)),
      _fade(new QVariantAnimation(this)), _hideTimer(new QTimer(this)) {
    setObjectName(orientation == Qt::Vertical ? QStringLiteral("overlayVerticalScrollBar")
                                              : QStringLiteral("overlayHorizontalScrollBar"));
    // Nothing is filled behind the strip, so the content stays visible outside the painted thumb.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    _widen->setDuration(120);
    connect(_widen, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _thickness = value.toDouble();
        update();
    });
    _fade->setDuration(150);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _opacity = value.toDouble();
        update();
    });
    _hideTimer->setSingleShot(true);
    _hideTimer->setInterval(kShowAfterScrollMs);
    // When the timer runs out it is no longer active, so the thumb fades out unless it is hovered
    // or dragged.
    connect(_hideTimer, &QTimer::timeout, this, &OverlayScrollBar::syncVisibility);

    QScrollBar* bar = target();
    // Any value change, including scrolling done by code or the wheel over the content, shows the
    // thumb for a while.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        showForAWhile();
        update();
    });
    // A range change can start or stop there being anything to scroll.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        syncVisibility();
        update();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    // Placed and sized once here; later the filters keep it in step with the view.
    place();
    syncVisibility();
}

QScrollBar* OverlayScrollBar::target() const {
    return _orientation == Qt::Vertical ? _area->verticalScrollBar() : _area->horizontalScrollBar();
}

void OverlayScrollBar::place() {
    // The viewport's geometry is in the area's coordinates, the same as this child's: a 400 x 300
    // viewport at the origin gives a vertical strip at x 388, 12 wide and 300 tall.
    const QRect view = _area->viewport()->geometry();
    if (_orientation == Qt::Vertical)
        setGeometry(view.right() + 1 - kHitThickness, view.top(), kHitThickness, view.height());
    else
        setGeometry(view.left(), view.bottom() + 1 - kHitThickness, view.width(), kHitThickness);
    // Raised so it paints above the viewport, a sibling under the same parent.
    raise();
}

void OverlayScrollBar::showForAWhile() {
    // With nothing to scroll the timer is not started; syncing hides the bar.
    if (target()->maximum() <= target()->minimum())
        return syncVisibility();
    _hideTimer->start();
    // The widget may be hidden, and a fade on a hidden widget would not be seen.
    if (!isVisible())
        show();
    setShown(true);
}

void OverlayScrollBar::setShown(bool shown) {
    // When the state does not change the running fade is left alone, so repeated scrolling does
    // not restart it.
    if (shown == _shown)
        return update();
    _shown = shown;
    _fade->stop();
    // Starting from the current opacity lets a fade reversed midway continue without a jump.
    _fade->setStartValue(_opacity);
    _fade->setEndValue(shown ? 1.0 : 0.0);
    _fade->start();
}

void OverlayScrollBar::syncVisibility() {
    const bool scrolls = target()->maximum() > target()->minimum();
    setShown(scrolls && (_hovered || _dragging || _hideTimer->isActive()));
    // The widget stays while there is anything to scroll, so the edge reacts to the pointer even
    // while the thumb is hidden.
    setVisible(scrolls);
}

void OverlayScrollBar::setWide(bool wide) {
    const double to = wide ? kHoverThickness : kIdleThickness;
    // A widen already heading to the same thickness is left to finish; otherwise it restarts from
    // the thickness painted now.
    if (qFuzzyCompare(_widen->endValue().toDouble(), to) && _widen->state() == QAbstractAnimation::Running)
        return;
    _widen->stop();
    _widen->setStartValue(_thickness);
    _widen->setEndValue(to);
    _widen->start();
}

bool OverlayScrollBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        if (watched == _area || watched == _area->viewport())
            place();
        break;
    case QEvent::Enter:
        // The pointer coming over the view shows where it stands, for a moment.
        if (watched == _area)
            showForAWhile();
        break;
    default:
        break;
    }
    // The filter never consumes an event; the area and viewport still handle it.
    return QWidget::eventFilter(watched, event);
}

double OverlayScrollBar::trackLength() const {
    return (_orientation == Qt::Vertical ? height() : width()) - 2.0 * kMargin;
}

// The thumb covers the share of the track that the page is of the whole content: range 900 and
// page 100 on a 296 track give 29.6; range 9900 gives 2.96, raised to 24.
double OverlayScrollBar::thumbLength() const {
    const QScrollBar* bar = target();
    const double range = bar->maximum() - bar->minimum();
    const double page = std::max(1, bar->pageStep());
    const double track = trackLength();
    // The lower bound is capped at the track so it never exceeds the upper one, which std::clamp
    // requires.
    return std::clamp(track * page / (range + page), std::min<double>(kMinThumb, track), track);
}

QRectF OverlayScrollBar::thumbRect() const {
    const QScrollBar* bar = target();
    const double range = bar->maximum() - bar->minimum();
    if (range <= 0)
        return {};
    const double length = thumbLength();
    // The thumb travels the track less its own length: track 296, length 24, value halfway gives 2
    // + 272 x 0.5 = 138.
    const double start = kMargin + (trackLength() - length) * (bar->value() - bar->minimum()) / range;
    // The thumb sits against the far edge less the margin, so it grows inward: 12 - 2 - 4 = 6 when
    // idle, 12 - 2 - 8 = 2 when wide.
    const double across = kHitThickness - kMargin - _thickness;
    if (_orientation == Qt::Vertical)
        return {across, start, _thickness, length};
    return {start, across, length, _thickness};
}

double OverlayScrollBar::along(const QPointF& point) const {
    return _orientation == Qt::Vertical ? point.y() : point.x();
}

void OverlayScrollBar::paintEvent(QPaintEvent*) {
    // A fully faded bar paints nothing, though it still takes the pointer.
    if (_opacity <= 0)
        return;
    const QRectF thumb = thumbRect();
    if (thumb.isEmpty())
        return;
    const MaterialScheme& scheme = currentTheme().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(_opacity);
    const double radius = _thickness / 2;
    // The track follows the hover and drag state, not the animated thickness, so it appears at
    // once while the thumb widens.
    const bool wide = _hovered || _dragging;
    if (wide) {
        QRectF track = _orientation == Qt::Vertical
                           ? QRectF(thumb.left(), kMargin, thumb.width(), trackLength())
                           : QRectF(kMargin, thumb.top(), trackLength(), thumb.height());
        painter.setBrush(AppTheme::alpha(scheme.onSurface, 0.06));
        painter.drawRoundedRect(track, radius, radius);
    }
    // The thumb darkens as the bar is engaged: 0.35 idle, 0.55 hovered, 0.7 while dragged.
    const double opacity = _dragging ? 0.7 : wide ? 0.55 : 0.35;
    painter.setBrush(AppTheme::alpha(scheme.onSurfaceVariant, opacity));
    painter.drawRoundedRect(thumb, radius, radius);
}

void OverlayScrollBar::enterEvent(QEnterEvent*) {
    _hovered = true;
    setWide(true);
    syncVisibility();
}

void OverlayScrollBar::leaveEvent(QEvent*) {
    _hovered = false;
    // A drag that leaves the strip keeps the bar wide until released.
    if (!_dragging)
        setWide(false);
    syncVisibility();
}

void OverlayScrollBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QScrollBar* bar = target();
    const QRectF thumb = thumbRect();
    const double at = along(event->position());
    const double thumbStart = _orientation == Qt::Vertical ? thumb.top() : thumb.left();
    // The hit test runs along the bar only, so anywhere across the strip's width counts.
    if (at >= thumbStart && at <= thumbStart + thumbLength()) {
        _dragging = true;
        _dragOffset = at - thumbStart;
    } else {
        // A press on the track moves a page towards it.
        bar->setValue(bar->value() + (at < thumbStart ? -bar->pageStep() : bar->pageStep()));
    }
    event->accept();
    update();
}

void OverlayScrollBar::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging)
        return QWidget::mouseMoveEvent(event);
    QScrollBar* bar = target();
    // The distance the thumb can travel; zero or less when the thumb fills the track, and then
    // dragging does nothing.
    const double free = trackLength() - thumbLength();
    if (free <= 0)
        return;
    // Example: free 272, pointer at 140, grabbed 12 into the thumb: (140 - 12 - 2) / 272 is about
    // 0.463, which over a range of 900 sets value 417.
    const double share = std::clamp((along(event->position()) - _dragOffset - kMargin) / free, 0.0, 1.0);
    bar->setValue(bar->minimum() + static_cast<int>(std::lround(share * (bar->maximum() - bar->minimum()))));
    event->accept();
}

void OverlayScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_dragging)
        return QWidget::mouseReleaseEvent(event);
    _dragging = false;
    if (!_hovered)
        setWide(false);
    // After a drag the thumb stays for a second before fading.
    showForAWhile();
    event->accept();
}

void OverlayScrollBar::wheelEvent(QWheelEvent* event) {
    // The view scrolls as if the wheel had turned over its content.
    QCoreApplication::sendEvent(target(), event);
}

} // namespace quenda
