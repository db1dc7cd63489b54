/*
 * Paints and lays out the parts of a message bubble. ImageStrip keeps scaled thumbnails and
 * computes one wrapping layout, from which its height, painting, cursor and clicks are all
 * derived. TextBox holds either a SelectableText for the user or a MarkdownPreview for a reply. It
 * pads the body by 16 on each side and 12 above and below, and rebuilds fonts or theme when the
 * theme or text scale changes. AssistantFooter holds the action buttons and paints the token line
 * itself into an empty widget kept in its row.
 */
#include "widgets/message/bubble_parts.h"

#include "markdown/markdown_preview.h"
#include "widgets/message/bubble_actions.h"
#include "widgets/message/bubble_markdown.h"
#include "widgets/message/text_scale.h"

#include "widgets/shared/image_preview_dialog.h"
#include "widgets/shared/selectable_text.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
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
    // The diagonal gradient runs from the top-left to the bottom-right: primary to tertiary for
    // the user, secondary to primary for a reply.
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
    // Thumbnails are rebuilt from scratch in the order given. An image that fails to load keeps a
    // null slot, so indices still match the attachments.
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
    // A broken image gets a fixed 120 square. Otherwise the thumbnail fits within 200 x 200,
    // keeping its aspect, and is never under 24 on either side: 400 x 40 scales to 200 x 20 and
    // then grows to 200 x 24.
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
        // A thumbnail wraps only if it is not first in its row, so one wider than the width still
        // gets a row of its own instead of wrapping endlessly.
        if (x > 0 && x + s.width() > width) {
            x = 0;
            // The next row starts 8 below the tallest thumbnail of the row before.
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
    // QList::value gives an empty rect for an index out of range.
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
    // The natural width is all thumbnails in one row with their 8-pixel gaps, capped at 720; three
    // 200-wide thumbnails give 616.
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
            // src is the pixmap size scaled to cover the box. sx and sy convert box pixels back to
            // pixmap pixels, and the source is the centred box-sized window of src. A 400 x 200
            // thumbnail in a 100 x 100 box covers at 200 x 100 with sx = 2, so the source is x 100
            // to 300 at full height.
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
    // A click counts on release of the left button, and the first rect holding the point reports
    // its index.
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
        _text->setTextFont(AppFonts::text(TextScale::px(15)));
        _text->setLineHeight(1.5);
        // The plain text's natural width is capped at the box's maximum less its 32 of side
        // padding.
        _text->setNaturalWidthCap(_maxWidth - 32);
    } else {
        _markdown = new markdown::MarkdownPreview(this);
        _markdown->setTheme(bubbleMarkdownTheme(currentTheme()));
        _markdown->setConfig(bubbleMarkdownConfig(this));
        // The preview is the connection's context, so the connection ends with the preview.
        connect(&ThemeController::instance(), &ThemeController::changed, _markdown,
                [this] { _markdown->setTheme(bubbleMarkdownTheme(currentTheme())); });
    }
    // Only one body exists. A text size change refreshes the plain text's font or rebuilds the
    // Markdown theme, which reads the current scale itself.
    connect(&TextScale::instance(), &TextScale::changed, this, [this] {
        if (_text)
            _text->setTextFont(AppFonts::text(TextScale::px(15)));
        else
            _markdown->setTheme(bubbleMarkdownTheme(currentTheme()));
        updateGeometry();
    });
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QWidget* TextBox::body() const {
    // The constructor creates exactly one of the two, so this never returns null.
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
    // The cap follows the new width with the same 32 of padding.
    if (_text)
        _text->setNaturalWidthCap(width - 32);
    setMaximumWidth(width);
    updateGeometry();
}

int TextBox::heightForWidth(int width) const {
    // The body is measured at the width clamped to the maximum, less 32 of side padding and never
    // below 1, and then 24 of vertical padding is added; 800 with the default 720 cap asks the
    // body for 688.
    return body()->heightForWidth(std::max(1, std::min(width, _maxWidth) - 32)) + 24;
}

QSize TextBox::sizeHint() const {
    // The natural width is the body's preferred width plus padding, capped at the maximum; a reply
    // is asked with the room it may take.
    const int natural = _text ? _text->naturalWidth() : _markdown->naturalWidth(_maxWidth - 32);
    const int w = std::min(natural + 32, _maxWidth);
    // Once placed, the height at the width the box has: the layout asks the height for that width
    // anyway, and asking at another width would lay a long reply out twice every time.
    const int at = testAttribute(Qt::WA_Resized) && width() > 32 ? std::min(width(), w) : w;
    return {w, heightForWidth(at)};
}

QSize TextBox::minimumSizeHint() const {
    // The minimum height is one line of text at the current scale plus 24 of vertical padding.
    return {48, 24 + QFontMetrics(AppFonts::text(TextScale::px(15))).height()};
}

void TextBox::resizeEvent(QResizeEvent*) {
    // The body fills the box inside 16 on each side and 12 above and below, and is kept at least 1
    // x 1.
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
    // The path runs clockwise from the top-left. Each corner is a quadratic curve whose control
    // point is the rectangle's corner, so its size is set by tl, tr, br or bl.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    // The user's bubble takes a light primary tint; a reply's takes a translucent container
    // colour.
    const QColor fill = _isUser ? AppTheme::alpha(theme.scheme.primary, 0.12)
                                : AppTheme::alpha(theme.scheme.surfaceContainerHighest, 0.70);
    p.fillPath(path, fill);
}

// ---------------------------------------------------------------- footer

AssistantFooter::AssistantFooter(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(2);
    // The token line is painted by the footer into this room.
    _tokenRoom = new QWidget(this);
    // The room starts 0 wide, so no space is kept before the buttons until both counts arrive.
    _tokenRoom->setFixedSize(0, 22);
    _copy = new BubbleAction(icons::contentCopy, QStringLiteral("复制"), this);
    _copy->setToolTip(QStringLiteral("复制 Markdown 原文"));
    _copyPlain = new BubbleAction(icons::subject, QStringLiteral("复制纯文本"), this);
    _copyPlain->setToolTip(QStringLiteral("复制显示的文字，不带 Markdown 标记"));
    _regenerate = new BubbleAction(icons::refresh, QStringLiteral("重新生成"), this);
    _regenerate->setToolTip(QStringLiteral("用同样的对话重新生成这条回复"));
    // Regenerate starts hidden; the copy buttons start visible until setActions says otherwise.
    _regenerate->hide();
    row->addWidget(_tokenRoom);
    row->addWidget(_copy);
    row->addWidget(_copyPlain);
    row->addWidget(_regenerate);
    row->addStretch(1);
    connect(_copy, &BubbleAction::clicked, this, &AssistantFooter::copyClicked);
    connect(_copyPlain, &BubbleAction::clicked, this, &AssistantFooter::copyPlainClicked);
    connect(_regenerate, &BubbleAction::clicked, this, &AssistantFooter::regenerateClicked);
}

int AssistantFooter::tokensWidth() const {
    // Width is 16 for the token icon, the text at 11 pixels, and 10 of trailing space; an empty
    // text takes no room.
    return _tokens.isEmpty() ? 0 : 16 + QFontMetrics(AppFonts::text(11)).horizontalAdvance(_tokens) + 10;
}

void AssistantFooter::setTokens(std::optional<int> input, std::optional<int> output) {
    // Both counts must be known. With either missing the text is empty and the room collapses to
    // 0.
    const QString text =
        input && output ? QStringLiteral("输入 %1 · 输出 %2").arg(*input).arg(*output) : QString();
    // An unchanged text skips the resize and repaint.
    if (text == _tokens)
        return;
    _tokens = text;
    _tokenRoom->setFixedWidth(tokensWidth());
    update();
}

void AssistantFooter::setActions(bool hasText, bool canRegenerate) {
    _copy->setVisible(hasText);
    _copyPlain->setVisible(hasText);
    _regenerate->setVisible(canRegenerate);
}

void AssistantFooter::paintEvent(QPaintEvent*) {
    if (_tokens.isEmpty())
        return;
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor muted = AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.8);
    // The text is painted wherever the row layout placed the room, so it stays in line with the
    // buttons.
    const QRect room = _tokenRoom->geometry();
    // The icon sits 4 below the room's top in a 14-pixel box, inside the 22-pixel-high room.
    drawIcon(p, QRectF(room.left(), room.top() + 4, 14, 14), icons::token, muted, 13);
    p.setFont(AppFonts::text(11));
    p.setPen(muted);
    p.drawText(QRect(room.left() + 16, room.top(), room.width(), room.height()),
               Qt::AlignVCenter | Qt::AlignLeft, _tokens);
}

} // namespace quenda
