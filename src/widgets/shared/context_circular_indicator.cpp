#include "widgets/shared/context_circular_indicator.h"

#include "widgets/theme/app_theme.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace quenda {

ContextCircularIndicator::ContextCircularIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
}

void ContextCircularIndicator::setUsage(double ratio, int currentTokens, int maxTokens) {
    if (ratio == _ratio && currentTokens == _current && maxTokens == _max)
        return;
    _ratio = ratio;
    _current = currentTokens;
    _max = maxTokens;
    update();
}

QColor ContextCircularIndicator::ringColor(double ratio) {
    if (ratio >= 0.9)
        return QColor(0xE5, 0x39, 0x35);
    if (ratio >= 0.8)
        return QColor(0xFB, 0x8C, 0x00);
    if (ratio >= 0.5)
        return currentTheme().scheme.primary;
    return currentTheme().scheme.outline;
}

double ContextCircularIndicator::ringOpacity(double ratio) {
    return std::clamp(ratio, 0.0, 1.0) < 0.01 ? 0.35 : 1.0;
}

QString ContextCircularIndicator::formatTokens(int tokens) {
    auto scaled = [](double value, const char* unit) {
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
        p.drawArc(ring, 90 * 16, -static_cast<int>(std::round(clamped * 360 * 16)));
    }
}

bool ContextCircularIndicator::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QPoint above = mapToGlobal(QPoint(width() / 2, -28));
        QToolTip::showText(above, tooltipText(_ratio, _current, _max), this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace quenda
