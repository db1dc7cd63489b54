/*
 * Draws a 16 px ring for how much of the context is used: a faint full track plus an arc running
 * clockwise from the top, proportional to the clamped ratio and coloured by thresholds. On hover
 * it shows its own label in the top-level window instead of the system tooltip, above the ring or
 * below it when there is no room. The label hides after 5 s or on leave, hide or click. It is
 * created on first use, parented to the window, and deleted in the destructor.
 */
#include "widgets/shared/context_circular_indicator.h"

#include "widgets/theme/app_theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quenda {

ContextCircularIndicator::ContextCircularIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
}

void ContextCircularIndicator::setUsage(double ratio, int currentTokens, int maxTokens) {
    // Exact comparison, so a repeated update does not trigger a repaint.
    if (ratio == _ratio && currentTokens == _current && maxTokens == _max)
        return;
    _ratio = ratio;
    _current = currentTokens;
    _max = maxTokens;
    update();
}

QColor ContextCircularIndicator::ringColor(double ratio) {
    // Fixed colours from 90 % and from 80 %, the theme's primary from 50 %, and its outline below
    // that.
    if (ratio >= 0.9)
        return QColor(0xE5, 0x39, 0x35);
    if (ratio >= 0.8)
        return QColor(0xFB, 0x8C, 0x00);
    if (ratio >= 0.5)
        return currentTheme().scheme.primary;
    return currentTheme().scheme.outline;
}

double ContextCircularIndicator::ringOpacity(double ratio) {
    // Below 1 %, including negative ratios after clamping, the whole ring is drawn at 35 %
    // opacity.
    return std::clamp(ratio, 0.0, 1.0) < 0.01 ? 0.35 : 1.0;
}

QString ContextCircularIndicator::formatTokens(int tokens) {
    auto scaled = [](double value, const char* unit) {
        // Whole values drop the decimal: 128000 gives "128K", 1500 gives "1.5K", 2000000 gives
        // "2M".
        const bool whole = std::abs(value - std::round(value)) < 1e-9;
        return (whole ? QString::number(static_cast<long long>(std::round(value)))
                      : QString::number(value, 'f', 1)) +
               QLatin1String(unit);
    };
    if (tokens < 1000)
        return QString::number(tokens);
    if (tokens < 1000000)
        return scaled(tokens / 1000.0, "K");
    return scaled(tokens / 1000000.0, "M");
}

QString ContextCircularIndicator::tooltipText(double ratio, int currentTokens, int maxTokens) {
    // For example, a ratio of 0.456 with 58000 of 128000 tokens gives "上下文已使用 46% (58K / 128K)".
    return QStringLiteral("上下文已使用 %1% (%2 / %3)")
        .arg(static_cast<long long>(std::round(ratio * 100)))
        .arg(formatTokens(currentTokens), formatTokens(maxTokens));
}

void ContextCircularIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor color = ringColor(_ratio);
    p.setOpacity(ringOpacity(_ratio));
    QPen track(AppTheme::alpha(color, 0.18), 2);
    p.setPen(track);
    p.drawEllipse(ring);
    const double clamped = std::clamp(_ratio, 0.0, 1.0);
    if (clamped > 0) {
        QPen arc(color, 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // The arc starts at 12 o'clock (90°) and a negative span runs clockwise: a ratio of 0.25
        // gives −1440, a quarter turn.
        p.drawArc(ring, 90 * 16, -static_cast<int>(std::round(clamped * 360 * 16)));
    }
}

QRect ContextCircularIndicator::tooltipRect(QSize tip, const QRect& ring, QSize window) {
    constexpr int kGap = 6;
    constexpr int kEdge = 8;
    // Centred above the ring with a 6 px gap; if that would come within 8 px of the window's top,
    // the label moves below the ring instead.
    QRect r(QPoint(ring.center().x() - tip.width() / 2, ring.top() - kGap - tip.height()), tip);
    if (r.top() < kEdge)
        r.moveTop(ring.bottom() + 1 + kGap);
    // Keeps the label 8 px from both sides; the outer max pins it at 8 when it is wider than the
    // window allows.
    r.moveLeft(std::clamp(r.left(), kEdge, std::max(kEdge, window.width() - kEdge - tip.width())));
    return r;
}

void ContextCircularIndicator::showTooltip() {
    QWidget* window = this->window();
    if (!_tip) {
        _tip = new QLabel(window);
        _tip->setObjectName(QStringLiteral("contextRingTooltip"));
        _tip->setAttribute(Qt::WA_TransparentForMouseEvents);
        _tip->setContentsMargins(8, 4, 8, 4);
    }
    const AppTheme& theme = currentTheme();
    // The style is set again on every show, so a change of theme takes effect.
    _tip->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; font-size: 12px; }")
            .arg(theme.scheme.inverseSurface.name(), theme.scheme.inverseOnSurface.name()));
    _tip->setText(tooltipText(_ratio, _current, _max));
    _tip->adjustSize();
    // The ring in window coordinates, because the label is a child of the window.
    const QRect ring(mapTo(window, QPoint(0, 0)), size());
    _tip->setGeometry(tooltipRect(_tip->size(), ring, window->size()));
    _tip->show();
    _tip->raise();
    // With the label as the context, the hide is dropped if the label is deleted first.
    QTimer::singleShot(5000, _tip, [tip = _tip] {
        if (tip)
            tip->hide();
    });
}

QLabel* ContextCircularIndicator::tooltip() const {
    return _tip;
}

void ContextCircularIndicator::hideTooltip() {
    if (_tip)
        _tip->hide();
}

bool ContextCircularIndicator::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // Our own label: the system tooltip would sit level with the ring, over the send button,
        // and could leave the window at its right edge.
        showTooltip();
        // Returning true consumes the event, so no system tooltip appears.
        return true;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
        hideTooltip();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

ContextCircularIndicator::~ContextCircularIndicator() {
    // The label belongs to the window, not to this widget, so it would otherwise outlive the ring.
    delete _tip;
}

} // namespace quenda
