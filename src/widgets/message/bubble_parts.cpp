#include "widgets/message/bubble_parts.h"

#include "markdown/markdown_preview.h"
#include "widgets/message/bubble_markdown.h"

#include "widgets/shared/image_preview_dialog.h"
#include "widgets/shared/selectable_text.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

// ---------------------------------------------------------------- avatar

BubbleAvatar::BubbleAvatar(bool isUser, QWidget* parent) : QWidget(parent), _isUser(isUser) {
    setFixedSize(34, 34);
}

void BubbleAvatar::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, _isUser ? s.primary : s.secondary);
    g.setColorAt(1, _isUser ? s.tertiary : s.primary);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, g);
    drawIcon(p, rect(), _isUser ? icons::person : icons::autoAwesome, Qt::white, 18);
}

// ---------------------------------------------------------------- images

ImageStrip::ImageStrip(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ImageStrip::setImages(const QList<ImageAttachment>& images) {
    _thumbs.clear();
    for (const ImageAttachment& a : images) {
        QPixmap full = ImagePreviewDialog::loadAttachment(a);
        // Keep only a thumbnail: the full image is decoded again when previewed.
        _thumbs.append(full.isNull() ? QPixmap()
                                     : full.scaled(400, 400, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    updateGeometry();
    update();
}

QSize ImageStrip::thumbSize(int index) const {
    const QPixmap& pm = _thumbs[index];
    if (pm.isNull())
        return {120, 120};
    QSize size = pm.size();
    size.scale(QSize(200, 200), Qt::KeepAspectRatio);
    return size.expandedTo(QSize(24, 24));
}

QList<QRect> ImageStrip::layoutAt(int width) const {
    QList<QRect> rects;
    int x = 0, y = 0, rowHeight = 0;
    for (int i = 0; i < _thumbs.size(); ++i) {
        const QSize s = thumbSize(i);
        if (x > 0 && x + s.width() > width) {
            x = 0;
            y += rowHeight + 8;
            rowHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), s));
        x += s.width() + 8;
        rowHeight = std::max(rowHeight, s.height());
    }
    return rects;
}

QRect ImageStrip::thumbRect(int index) const {
    return layoutAt(width()).value(index);
}

int ImageStrip::heightForWidth(int width) const {
    int bottom = 0;
    for (const QRect& r : layoutAt(width))
        bottom = std::max(bottom, r.bottom() + 1);
    return bottom;
}

QSize ImageStrip::sizeHint() const {
    int w = 0;
    for (int i = 0; i < _thumbs.size(); ++i)
        w += thumbSize(i).width() + (i ? 8 : 0);
    w = std::min(w, 720);
    return {w, heightForWidth(w)};
}

void ImageStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QRect> rects = layoutAt(width());
    for (int i = 0; i < rects.size(); ++i) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rects[i]), 12, 12);
        p.save();
        p.setClipPath(clip);
        const QPixmap& pm = _thumbs[i];
        if (pm.isNull()) {
            p.fillRect(rects[i], currentTheme().scheme.surfaceContainerHighest);
            drawIcon(p, rects[i], icons::brokenImage, currentTheme().scheme.onSurfaceVariant, 40);
        } else {
            // Cover fit: fill the box, cropping the longer side.
            const QSizeF src =
                QSizeF(pm.size()).scaled(QSizeF(rects[i].size()), Qt::KeepAspectRatioByExpanding);
            const double sx = pm.width() / src.width();
            const double sy = pm.height() / src.height();
            const QRectF source((src.width() - rects[i].width()) / 2 * sx,
                                (src.height() - rects[i].height()) / 2 * sy, rects[i].width() * sx,
                                rects[i].height() * sy);
            p.drawPixmap(QRectF(rects[i]), pm, source);
        }
        p.restore();
    }
}

void ImageStrip::mouseMoveEvent(QMouseEvent* event) {
    const QList<QRect> rects = layoutAt(width());
    bool over = false;
    for (const QRect& r : rects)
        over = over || r.contains(event->position().toPoint());
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ImageStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRect> rects = layoutAt(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position().toPoint())) {
            emit imageClicked(i);
            return;
        }
}

// ---------------------------------------------------------------- text box

TextBox::TextBox(bool isUser, QWidget* parent) : QWidget(parent), _isUser(isUser) {
    if (isUser) {
        _text = new SelectableText(this);
        _text->setTextFont(AppFonts::text(15));
        _text->setLineHeight(1.5);
        _text->setNaturalWidthCap(_maxWidth - 32);
    } else {
        _markdown = new markdown::MarkdownPreview(this);
        _markdown->setTheme(bubbleMarkdownTheme(currentTheme()));
        _markdown->setConfig(bubbleMarkdownConfig(this));
        connect(&ThemeController::instance(), &ThemeController::changed, _markdown,
                [this] { _markdown->setTheme(bubbleMarkdownTheme(currentTheme())); });
    }
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QWidget* TextBox::body() const {
    return _text ? static_cast<QWidget*>(_text) : _markdown;
}

void TextBox::setContent(const QString& content) {
    if (_text)
        _text->setText(content);
    else
        _markdown->setText(content);
    updateGeometry();
}

QString TextBox::content() const {
    return _text ? _text->text() : _markdown->text();
}

void TextBox::setMaxWidth(int width) {
    if (width == _maxWidth)
        return;
    _maxWidth = width;
    if (_text)
        _text->setNaturalWidthCap(width - 32);
    setMaximumWidth(width);
    updateGeometry();
}

int TextBox::heightForWidth(int width) const {
    return body()->heightForWidth(std::max(1, std::min(width, _maxWidth) - 32)) + 24;
}

QSize TextBox::sizeHint() const {
    const int natural = _text ? _text->naturalWidth() : _markdown->naturalWidth(_maxWidth - 32);
    const int w = std::min(natural + 32, _maxWidth);
    return {w, heightForWidth(w)};
}

QSize TextBox::minimumSizeHint() const {
    return {48, 24 + QFontMetrics(AppFonts::text(15)).height()};
}

void TextBox::resizeEvent(QResizeEvent*) {
    body()->setGeometry(16, 12, std::max(1, width() - 32), std::max(1, height() - 24));
}

void TextBox::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double big = 18, small = 4;
    // Corners: top-left, top-right, bottom-right, bottom-left.
    const double tl = big, tr = big, br = _isUser ? small : big, bl = _isUser ? big : small;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    const QColor fill = _isUser ? AppTheme::alpha(theme.scheme.primary, 0.12)
                                : AppTheme::alpha(theme.scheme.surfaceContainerHighest, 0.70);
    p.fillPath(path, fill);
}

// ---------------------------------------------------------------- footer

AssistantFooter::AssistantFooter(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

void AssistantFooter::setTokens(std::optional<int> input, std::optional<int> output) {
    const QString text =
        input && output ? QStringLiteral("输入 %1 · 输出 %2").arg(*input).arg(*output) : QString();
    if (text == _tokens)
        return;
    _tokens = text;
    updateGeometry();
    update();
}

QRect AssistantFooter::copyRect() const {
    const QFontMetrics fm(AppFonts::text(12));
    int x = 0;
    if (!_tokens.isEmpty())
        x = 16 + QFontMetrics(AppFonts::text(11)).horizontalAdvance(_tokens) + 12;
    return QRect(x, 2, 16 + 4 + fm.horizontalAdvance(QStringLiteral("复制")) + 12, 22);
}

QSize AssistantFooter::sizeHint() const {
    const QRect copy = copyRect();
    return {copy.right() + 1, 26};
}

void AssistantFooter::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.8);
    if (!_tokens.isEmpty()) {
        drawIcon(p, QRectF(0, 5, 14, 14), icons::token, muted, 13);
        p.setFont(AppFonts::text(11));
        p.setPen(muted);
        p.drawText(QRect(16, 0, width(), 24), Qt::AlignVCenter | Qt::AlignLeft, _tokens);
    }
    const QRect copy = copyRect();
    if (_copyHovered) {
        QPainterPath path;
        path.addRoundedRect(QRectF(copy), 6, 6);
        p.fillPath(path, AppTheme::alpha(theme.scheme.onSurface, 0.08));
    }
    drawIcon(p, QRectF(copy.left() + 6, copy.top() + 3, 16, 16), icons::contentCopy, muted, 14);
    p.setFont(AppFonts::text(12));
    p.setPen(muted);
    p.drawText(copy.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("复制"));
}

void AssistantFooter::mouseMoveEvent(QMouseEvent* event) {
    const bool over = copyRect().contains(event->position().toPoint());
    if (over != _copyHovered) {
        _copyHovered = over;
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void AssistantFooter::leaveEvent(QEvent*) {
    _copyHovered = false;
    update();
}

void AssistantFooter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && copyRect().contains(event->position().toPoint()))
        emit copyClicked();
}

} // namespace quenda
