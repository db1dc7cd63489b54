/*
 * Shows a failed or stopped request under a reply. errorPresentation maps each error type to an
 * icon, a title and a hint, and a private header widget paints them. ErrorDetailsWidget is a
 * "查看详情" link that expands the raw message in monospace. ErrorBox stacks the header and details in
 * a rounded box tinted for errors, or in neutral colours for a stopped request. setError updates
 * the header, the details and the box tint together.
 */
#include "widgets/message/error_box.h"

#include "widgets/shared/selectable_text.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenda {

ErrorPresentation errorPresentation(ErrorType type) {
    switch (type) {
    case ErrorType::network:
        return {icons::wifiOff, QStringLiteral("网络错误"),
                QStringLiteral("请检查网络连接是否正常，或稍后重试")};
    case ErrorType::serverError:
        return {icons::cloudOff, QStringLiteral("服务器错误"),
                QStringLiteral("API 服务暂时不可用，请稍后重试")};
    case ErrorType::apiError:
        return {icons::warning, QStringLiteral("API 错误"),
                QStringLiteral("请检查 API 密钥、模型配置或账户余额")};
    case ErrorType::cancelled:
        // A stopped request has no hint, so its header is a single line.
        return {icons::stopCircle, QStringLiteral("已停止"), QString()};
    case ErrorType::unknown:
        // unknown leaves the switch for the default below, which also covers any value not listed.
        break;
    }
    return {icons::errorOutline, QStringLiteral("请求失败"), QStringLiteral("发生未知错误，请重试")};
}

namespace {

// Both the box's painting and its layout's top margin start this far down, leaving a gap above the
// visible box.
constexpr int kTopGap = 8;

// The icon, title and hint lines.
class ErrorHeader : public QWidget {
public:
    explicit ErrorHeader(QWidget* parent) : QWidget(parent) {}
    void setType(ErrorType type) {
        _type = type;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const ErrorPresentation e = errorPresentation(_type);
        const QFontMetrics title(AppFonts::text(14, QFont::DemiBold));
        const QFontMetrics hint(AppFonts::text(12));
        // Width is 26 for the 18-pixel icon and its gap, plus the title. The hint has no icon
        // indent, so it widens the header only if it is longer than that.
        int w = 26 + title.horizontalAdvance(e.title);
        // The title line is at least 18 high so the icon fits.
        int h = std::max(18, title.height());
        if (!e.hint.isEmpty()) {
            w = std::max(w, hint.horizontalAdvance(e.hint));
            h += 6 + hint.height();
        }
        return {w, h};
    }
    // The header may shrink to 60 wide because the painted hint is elided to the width, but it
    // keeps its full height.
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& theme = currentTheme();
        const ErrorPresentation e = errorPresentation(_type);
        // A stopped request uses the ordinary text colour instead of the error colour.
        const bool quiet = _type == ErrorType::cancelled;
        const QColor titleColor = quiet ? theme.scheme.onSurface : theme.scheme.error;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics title(AppFonts::text(14, QFont::DemiBold));
        const int lineH = std::max(18, title.height());
        // The icon is centred vertically on the title line.
        drawIcon(p, QRectF(0, (lineH - 18) / 2.0, 18, 18), e.icon, titleColor, 18);
        p.setFont(AppFonts::text(14, QFont::DemiBold));
        p.setPen(titleColor);
        p.drawText(QRect(26, 0, width() - 26, lineH), Qt::AlignVCenter | Qt::AlignLeft, e.title);
        if (!e.hint.isEmpty()) {
            p.setFont(AppFonts::text(12));
            p.setPen(AppTheme::alpha(theme.scheme.onSurface, 0.75));
            const QFontMetrics hint(p.font());
            p.drawText(QRect(0, lineH + 6, width(), hint.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       hint.elidedText(e.hint, Qt::ElideRight, width()));
        }
    }

private:
    ErrorType _type = ErrorType::unknown;
};

} // namespace

ErrorDetailsWidget::ErrorDetailsWidget(const QString& message, QWidget* parent) : QWidget(parent) {
    _text = new SelectableText(this);
    _text->setTextFont(AppFonts::monospace(11));
    _text->setLineHeight(1.4);
    _text->setText(message);
    _text->hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width is off because sizeHint already computes the height from the width the text
    // will get.
    policy.setHeightForWidth(false);
    setSizePolicy(policy);
}

void ErrorDetailsWidget::setMessage(const QString& message) {
    _text->setText(message);
    relayout();
}

QRect ErrorDetailsWidget::linkRect() const {
    const QFontMetrics fm(AppFonts::text(12));
    // The link area is the label plus 18 for the chevron, at 12-pixel text; painting and clicks
    // both use it.
    return QRect(0, 0, fm.horizontalAdvance(QStringLiteral("查看详情")) + 18, fm.height() + 2);
}

void ErrorDetailsWidget::toggle() {
    // Only the state flips here; the text's geometry and the size hint follow through relayout.
    _expanded = !_expanded;
    _text->setVisible(_expanded);
    relayout();
    update();
}

QSize ErrorDetailsWidget::sizeHint() const {
    const QRect link = linkRect();
    if (!_expanded)
        return link.size();
    // As wide as the text's longest line wants, up to what the box around may give (the bubble
    // caps the box); the height is that of the text wrapped at the width it will get.
    int w = std::max(link.width(), _text->naturalWidth() + 20);
    // The cap is the parent's maximum width less its layout margins, so the details never ask for
    // more than the box can give. With no maximum set, the text's own width stands.
    const QWidget* box = parentWidget();
    if (box && box->maximumWidth() < QWIDGETSIZE_MAX) {
        const QMargins margins = box->layout() ? box->layout()->contentsMargins() : QMargins();
        w = std::max(link.width(), std::min(w, box->maximumWidth() - margins.left() - margins.right()));
    }
    // Height is the link, 6 of gap, the text wrapped at the width less 20 (at least 40), and 16
    // more; at a width of 300 the text wraps at 280.
    return {w, link.height() + 6 + _text->heightForWidth(std::max(40, w - 20)) + 16};
}

void ErrorDetailsWidget::relayout() {
    const QRect link = linkRect();
    // The text sits 10 in from each side and 8 below the top of its background, which begins 6
    // below the link. It is placed even while hidden, so showing it needs no extra layout.
    _text->setGeometry(10, link.height() + 6 + 8, std::max(40, width() - 20),
                       _text->heightForWidth(std::max(40, width() - 20)));
    // updateGeometry lets the parent layout pick up the new size hint after a toggle, a resize or
    // a new message.
    updateGeometry();
}

void ErrorDetailsWidget::resizeEvent(QResizeEvent*) {
    relayout();
}

void ErrorDetailsWidget::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect link = linkRect();
    p.setFont(AppFonts::text(12));
    p.setPen(theme.scheme.error);
    p.drawText(QRect(0, 0, link.width() - 18, link.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("查看详情"));
    drawIcon(p, QRectF(link.width() - 17, (link.height() - 16) / 2.0, 16, 16),
             _expanded ? icons::expandMore : icons::chevronRight, theme.scheme.error, 16);
    if (_expanded) {
        QPainterPath box;
        // The background starts below the link and fills the rest of the widget.
        box.addRoundedRect(QRectF(0, link.height() + 6, width(), height() - link.height() - 6), 6, 6);
        p.fillPath(box, AppTheme::alpha(theme.scheme.surfaceContainerHighest, 0.8));
    }
}

void ErrorDetailsWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside the link area toggles the details.
    if (event->button() == Qt::LeftButton && linkRect().contains(event->position().toPoint()))
        toggle();
}

ErrorBox::ErrorBox(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10 + kTopGap, 14, 10); // the box stands 8 pixels below the content
    layout->setSpacing(8);
    _header = new ErrorHeader(this);
    _details = new ErrorDetailsWidget(QString(), this);
    layout->addWidget(_header);
    layout->addWidget(_details);
    // The details start hidden until setError decides.
    _details->hide();
}

void ErrorBox::setError(ErrorType type, const QString& message) {
    _type = type;
    static_cast<ErrorHeader*>(_header)->setType(type);
    // The details are shown only for a non-empty message and never for a stopped request, but the
    // message is stored either way.
    const bool showDetails = !message.isEmpty() && type != ErrorType::cancelled;
    _details->setMessage(message);
    _details->setVisible(showDetails);
    update();
}

void ErrorBox::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border on whole pixels inside the widget, and the top
    // starts kTopGap down to match the layout's top margin.
    const QRectF r = QRectF(rect()).adjusted(0.5, kTopGap + 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    if (_type == ErrorType::cancelled) {
        p.fillPath(path, AppTheme::alpha(theme.scheme.surfaceContainerHighest, 0.5));
        p.setPen(QPen(AppTheme::alpha(theme.scheme.outline, 0.3), 1));
    } else {
        p.fillPath(path, AppTheme::alpha(theme.scheme.errorContainer, 0.3));
        p.setPen(QPen(AppTheme::alpha(theme.scheme.error, 0.6), 1));
    }
    p.drawPath(path);
}

} // namespace quenda
