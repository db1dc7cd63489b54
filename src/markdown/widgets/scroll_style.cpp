/*
 * Gives the scroll bars of reply blocks a thin, rounded handle in the text colour, in one of two
 * ways. The first is a proxy style set directly on a scroll bar, one shared instance per colour.
 * The second is an equivalent style sheet for widgets that create their scroll areas later. The
 * proxy style works out the handle, page and groove rectangles itself. It returns empty rectangles
 * for the arrow buttons, so they take no space. It paints only the translucent handle over an
 * empty track. styleReplyScrollArea fetches the shared style for the theme's text colour, puts it
 * on both bars, and turns off background filling so the block behind shows through.
 */
#include "markdown/widgets/scroll_style.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace quenda::markdown {

namespace {

// Bar thickness and shortest handle, in pixels; they match the 8px and 32px in the style sheet
// below.
constexpr int kExtent = 8;
constexpr int kMinHandle = 32;

// Formats the colour as a CSS rgba() string, with `alpha` to two decimals, for example 0.28 gives
// "rgba(r,g,b,0.28)". The colour's own alpha is ignored.
QString rgba(QColor color, qreal alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha, 'f', 2));
}

// Draws scroll bars as a rounded handle only; everything else is the application's style.
class ReplyScrollBarStyle : public QProxyStyle {
public:
    // Only the hue of `ink` is used: drawComplexControl sets the alpha on each paint.
    explicit ReplyScrollBarStyle(QColor ink) : _ink(ink) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_ScrollBarExtent)
            return kExtent;
        if (metric == PM_ScrollBarSliderMin)
            return kMinHandle;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // A click on the track jumps there; no context menu of scroll actions.
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return 1;
        if (hint == SH_ScrollBar_ContextMenu)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }

    // Lays the bar out without the base style, so there are no arrow buttons. The handle gets the
    // visible share of the length: length 400, range 600, pageStep 200 gives 400*200/800 = 100
    // pixels. The result is clamped to at least min(32, length) and at most length. The qint64
    // keeps length*pageStep from overflowing. With a range of 0 the handle fills the bar.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect r = bar->rect;
        const int length = horizontal ? r.width() : r.height();
        const int range = bar->maximum - bar->minimum;
        int handle = length;
        if (range > 0)
            handle = std::clamp(int(qint64(length) * bar->pageStep / (range + bar->pageStep)),
                                std::min(kMinHandle, length), length);
        // Maps the slider position onto [0, length - handle]; for example, position 300 of 0..600
        // with 300 pixels of travel gives 150.
        const int at = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                               length - handle, bar->upsideDown);
        auto span = [&](int from, int size) {
            return horizontal ? QRect(r.left() + from, r.top(), size, r.height())
                              : QRect(r.left(), r.top() + from, r.width(), size);
        };
        // Only these four sub-controls have area. Everything else, including the line-step arrows,
        // gets an empty rectangle, so nothing there can be hit.
        switch (sub) {
        case SC_ScrollBarGroove:
            return r;
        case SC_ScrollBarSlider:
            return span(at, handle);
        case SC_ScrollBarSubPage:
            return span(0, at);
        case SC_ScrollBarAddPage:
            return span(at + handle, length - at - handle);
        default:
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // With nothing to scroll nothing is drawn, not even the track.
        if (bar->maximum <= bar->minimum)
            return;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        // The handle 6 pixels thick, 2 pixels off the far edge.
        QRectF handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        // The inset is 2 pixels at each end along the bar and 1 pixel on each side across it.
        handle = horizontal ? handle.adjusted(2, 1, -2, -1) : handle.adjusted(1, 2, -1, -2);
        // The hover highlight needs the pointer over the handle itself; hovering the track leaves
        // the handle at its resting alpha.
        const bool hot = (bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider);
        const bool pressed = bar->state & State_Sunken;
        QColor color = _ink;
        // Same two alphas the style sheet uses for the resting and hovered handle.
        color.setAlphaF(hot || pressed ? 0.45 : 0.28);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(handle, 3, 3);
        painter->fillPath(path, color);
        painter->restore();
    }

private:
    QColor _ink;
};

// Keyed by QRgb, alpha included. The styles have no parent. If one is destroyed, its QPointer
// reads null and a fresh style is made on the next request.
QStyle* scrollStyleFor(QColor ink) {
    // One per colour, for the life of the application.
    static QHash<QRgb, QPointer<QStyle>> styles;
    // operator[] inserts a null pointer for a colour not seen yet, which the check below then
    // fills.
    QPointer<QStyle>& style = styles[ink.rgba()];
    if (!style)
        style = new ReplyScrollBarStyle(ink);
    return style;
}

} // namespace

// Builds the style sheet, with %1 as the resting handle colour and %2 as the hovered one.
// Zero-sized add-line and sub-line remove the arrow buttons. Pages with no background keep the
// track clear. The 2px end margins and 1px side margins mirror the proxy style's handle inset.
QString replyScrollStyle(const MarkdownTheme& theme) {
    const QColor ink = theme.textColor();
    // The scrolled content shows the block's background (a scroll area fills its content by default).
    return QStringLiteral("QScrollArea{background:transparent;border:none;}"
                          "#qt_scrollarea_viewport>QWidget{background:transparent;}"
                          "QScrollBar:horizontal{height:8px;background:transparent;margin:0 2px 0 2px;}"
                          "QScrollBar::handle:horizontal{background:%1;border-radius:3px;min-width:32px;"
                          "margin:1px 0 1px 0;}"
                          "QScrollBar::handle:horizontal:hover{background:%2;}"
                          "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;height:0;"
                          "border:none;background:none;}"
                          "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"
                          "QScrollBar:vertical{width:8px;background:transparent;margin:2px 0 2px 0;}"
                          "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;"
                          "margin:0 1px 0 1px;}"
                          "QScrollBar::handle:vertical:hover{background:%2;}"
                          "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{width:0;height:0;"
                          "border:none;background:none;}"
                          "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
        .arg(rgba(ink, 0.28), rgba(ink, 0.45));
}

// The style goes on the two scroll bars only, so the area and its content keep the application's
// style.
void styleReplyScrollArea(QScrollArea* area, const MarkdownTheme& theme) {
    QStyle* style = scrollStyleFor(theme.textColor());
    area->setFrameShape(QFrame::NoFrame);
    area->horizontalScrollBar()->setStyle(style);
    area->verticalScrollBar()->setStyle(style);
    // Both the area and its viewport stop filling, so the block's background shows behind the
    // content.
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // The scroll area turned its content's filling on.
    if (area->widget())
        area->widget()->setAutoFillBackground(false);
}

} // namespace quenda::markdown
