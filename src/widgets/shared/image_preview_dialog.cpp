/*
 * Shows image attachments full-window, one at a time, with paging by arrow buttons, keys or
 * horizontal drag and zoom by the wheel. Every attachment is loaded into a pixmap up front. _index
 * is the chosen image, while _page is a fractional scroll position that _slide animates towards
 * it; painting offsets each image by (index - _page) widget widths. dismiss emits closed once,
 * then pops the viewer from its Navigator when it is on top or else hides and deletes it.
 */
#include "widgets/shared/image_preview_dialog.h"

#include "widgets/navigation/navigator.h"
#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/style/curves.h"
#include "widgets/theme/app_theme.h"

#include <QFile>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace quenda {

// Bytes are tried before the path; a null pixmap results when both are absent or fail, and it is
// painted as a broken-image placeholder.
QPixmap ImagePreviewDialog::loadAttachment(const ImageAttachment& attachment) {
    QPixmap pixmap;
    if (attachment.bytes && !attachment.bytes->isEmpty() && pixmap.loadFromData(*attachment.bytes))
        return pixmap;
    if (attachment.path && !attachment.path->isEmpty() && pixmap.load(*attachment.path))
        return pixmap;
    return {};
}

ImagePreviewDialog::ImagePreviewDialog(const QList<ImageAttachment>& attachments, int initialIndex,
                                       QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    for (const ImageAttachment& a : attachments)
        _images.append(loadAttachment(a));
    // An initial index of 7 with 3 images becomes 2; with no images it becomes 0.
    _index = std::clamp(initialIndex, 0, std::max(0, count() - 1));
    // _page starts on the chosen image, so opening does not slide.
    _page = _index;
    _slide.setDuration(300);
    _slide.setEasingCurve(curves::easeInOut());
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _page = v.toDouble();
        update();
    });

    auto* close = new IconButton(icons::close, 24, this);
    close->setFixedSize(40, 40);
    close->setToolTip(QStringLiteral("关闭"));
    close->setColors(Qt::white, AppTheme::alpha(Qt::white, 0.12));
    connect(close, &IconButton::clicked, this, &ImagePreviewDialog::dismiss);
    _closeButton = close;
    // Arrow buttons exist only for more than one image; later code checks _prevButton for null.
    if (count() > 1) {
        auto makeArrow = [this](char16_t icon, const QString& tip, int delta) {
            auto* b = new IconButton(icon, 28, this);
            b->setFixedSize(44, 44);
            b->setRound(true, AppTheme::alpha(Qt::black, 0.45));
            b->setColors(Qt::white, AppTheme::alpha(Qt::white, 0.12));
            b->setToolTip(tip);
            // goTo ignores out-of-range indices, and updateButtons disables arrows at the ends.
            connect(b, &IconButton::clicked, this, [this, delta] { goTo(_index + delta); });
            return b;
        };
        _prevButton = makeArrow(icons::chevronLeft, QStringLiteral("上一张"), -1);
        _nextButton = makeArrow(icons::chevronRight, QStringLiteral("下一张"), 1);
    }
    updateButtons();
}

QString ImagePreviewDialog::counterText() const {
    // One-based: index 0 of 3 reads "1 / 3"; a single image has no counter.
    return count() > 1 ? QStringLiteral("%1 / %2").arg(_index + 1).arg(count()) : QString();
}

QString ImagePreviewDialog::hintText() const {
    return count() > 1 ? QStringLiteral("双指缩放 · 左右滑动切换 · 双击关闭")
                       : QStringLiteral("双指缩放 · 双击关闭");
}

void ImagePreviewDialog::goTo(int index, bool animate) {
    // Out-of-range indices are ignored; a new image always starts unzoomed and centred.
    if (index < 0 || index >= count())
        return;
    _index = index;
    _zoom = 1.0;
    _pan = QPointF();
    if (animate) {
        _slide.stop();
        // The slide starts from the current _page, so a drag or an interrupted slide continues
        // without a jump.
        _slide.setStartValue(_page);
        _slide.setEndValue(static_cast<double>(index));
        _slide.start();
    } else {
        _page = index;
    }
    updateButtons();
    update();
}

void ImagePreviewDialog::dismiss() {
    // Repeated calls, such as Escape after a double-click, emit closed only once.
    if (_dismissed)
        return;
    _dismissed = true;
    emit closed();
    Navigator* navigator = Navigator::of(this);
    if (navigator && navigator->top() == this)
        navigator->pop();
    else {
        hide();
        deleteLater();
    }
}

void ImagePreviewDialog::updateButtons() {
    auto setEnabled = [](QWidget* b, bool enabled) {
        if (!b)
            return;
        b->setEnabled(enabled);
        if (auto* ib = qobject_cast<IconButton*>(b))
            ib->setOpacity(enabled ? 1.0 : 0.3);
    };
    setEnabled(_prevButton, canGoPrevious());
    setEnabled(_nextButton, canGoNext());
}

// Close sits 12 px from the top-right corner; arrows sit 8 px from the sides, centred vertically.
void ImagePreviewDialog::layoutButtons() {
    _closeButton->move(width() - _closeButton->width() - 12, 12);
    if (_prevButton) {
        _prevButton->move(8, (height() - _prevButton->height()) / 2);
        _nextButton->move(width() - 8 - _nextButton->width(), (height() - _nextButton->height()) / 2);
    }
}

void ImagePreviewDialog::resizeEvent(QResizeEvent*) {
    layoutButtons();
}

QRectF ImagePreviewDialog::imageRect(int index, double pagePosition) const {
    const QPixmap& image = _images[index];
    // Worked example: a 1600 x 800 image in an 800 x 500 area scales to 800 x 400; images that fit
    // are never enlarged, and a null image gets a 64 x 64 box for its placeholder.
    const QRectF area = QRectF(rect()).adjusted(16, 64, -16, -64);
    QSizeF size = image.isNull() ? QSizeF(64, 64) : QSizeF(image.size()) / image.devicePixelRatio();
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    const double zoom = index == _index ? _zoom : 1.0;
    size *= zoom;
    // With width 1000, image 2 at page 1.5 is centred 500 px right of the area's centre; zoom and
    // pan apply only to the chosen image.
    QPointF centre = area.center() + QPointF((index - pagePosition) * width(), 0);
    if (index == _index)
        centre += _pan;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

void ImagePreviewDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), AppTheme::alpha(Qt::black, 0.87)); // the modal barrier
    p.fillRect(rect(), AppTheme::alpha(Qt::black, 0.85)); // the viewer's own layer
    for (int i = 0; i < count(); ++i) {
        // Only images less than one page from _page are drawn, so at most two show during a slide.
        if (std::abs(i - _page) >= 1.0)
            continue;
        const QRectF r = imageRect(i, _page);
        if (_images[i].isNull()) {
            const QColor dim = AppTheme::alpha(Qt::white, 0.54);
            drawIcon(p, QRectF(r.center().x() - 32, r.center().y() - 48, 64, 64), icons::brokenImage, dim,
                     64);
            p.setPen(dim);
            p.setFont(AppFonts::text(16));
            p.drawText(QRectF(r.center().x() - 150, r.center().y() + 24, 300, 24), Qt::AlignCenter,
                       QStringLiteral("图片加载失败"));
        } else {
            p.drawPixmap(r, _images[i], QRectF(_images[i].rect()));
        }
    }
    // The top shade behind the close button.
    QLinearGradient shade(0, 0, 0, 72);
    shade.setColorAt(0, AppTheme::alpha(Qt::black, 0.5));
    shade.setColorAt(1, Qt::transparent);
    p.fillRect(QRect(0, 0, width(), 72), shade);

    // Bottom pills: the counter, then the hint.
    p.setFont(AppFonts::text(13));
    const QFontMetrics fm(p.font());
    auto pill = [&](const QString& text, char16_t icon, int bottom) {
        // The icon reserves 20 px to the left of the text when present.
        const int iconWidth = icon ? 20 : 0;
        const int w = fm.horizontalAdvance(text) + 28 + iconWidth;
        const QRectF r((width() - w) / 2.0, bottom - 30, w, 30);
        QPainterPath path;
        path.addRoundedRect(r, 15, 15);
        p.fillPath(path, AppTheme::alpha(Qt::black, 0.55));
        if (icon)
            drawIcon(p, QRectF(r.left() + 12, r.top() + 7, 16, 16), icon, AppTheme::alpha(Qt::white, 0.8),
                     16);
        p.setPen(AppTheme::alpha(Qt::white, 0.9));
        p.drawText(r.adjusted(14 + iconWidth, 0, -14, 0), Qt::AlignCenter, text);
        return r.top();
    };
    int bottom = height() - 16;
    // The hint pill sits 16 px above the bottom; the counter pill sits 8 px above the hint.
    bottom = static_cast<int>(pill(hintText(), icons::zoomIn, bottom)) - 8;
    if (count() > 1)
        pill(counterText(), 0, bottom);
}

void ImagePreviewDialog::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so a held arrow key moves one image, not many.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Left:
        if (canGoPrevious())
            goTo(_index - 1);
        break;
    case Qt::Key_Right:
        if (canGoNext())
            goTo(_index + 1);
        break;
    default:
        // Other keys are ignored so they can propagate.
        event->ignore();
    }
}

void ImagePreviewDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    _dragging = true;
    _dragStart = event->position();
    _panStart = _pan;
    _pageStart = _page;
    // Stopping the slide lets the drag take over from the current page position.
    _slide.stop();
}

void ImagePreviewDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging)
        return;
    const QPointF d = event->position() - _dragStart;
    // When zoomed, dragging pans; otherwise dragging left by half the width moves _page forward by
    // 0.5, clamped to the first and last image.
    if (_zoom > 1.0) {
        _pan = _panStart + d;
    } else if (count() > 1 && width() > 0) {
        _page = std::clamp(_pageStart - d.x() / width(), 0.0, static_cast<double>(count() - 1));
    }
    update();
}

void ImagePreviewDialog::mouseReleaseEvent(QMouseEvent*) {
    if (!_dragging)
        return;
    _dragging = false;
    if (_zoom <= 1.0 && count() > 1) {
        int target = _index;
        // More than 0.15 page from _index switches image: at index 1, page 1.2 goes to 2, while
        // page 1.1 slides back to 1.
        if (_page - _index > 0.15)
            target = std::min(_index + 1, count() - 1);
        else if (_index - _page > 0.15)
            target = std::max(_index - 1, 0);
        if (target != _index) {
            goTo(target);
        } else {
            _slide.stop();
            _slide.setStartValue(_page);
            _slide.setEndValue(static_cast<double>(_index));
            _slide.start();
        }
    }
}

void ImagePreviewDialog::mouseDoubleClickEvent(QMouseEvent*) {
    dismiss();
}

void ImagePreviewDialog::wheelEvent(QWheelEvent* event) {
    // One notch up (120) multiplies the zoom by about 1.2; zoom stays between 1 and 5, and
    // returning to 1 recentres the image.
    const double factor = std::pow(1.0015, event->angleDelta().y());
    _zoom = std::clamp(_zoom * factor, 1.0, 5.0);
    if (_zoom == 1.0)
        _pan = QPointF();
    update();
}

void showAttachmentPreview(QWidget* context, const QList<ImageAttachment>& attachments, int initialIndex) {
    if (!context || attachments.isEmpty())
        return;
    Navigator* navigator = Navigator::of(context);
    // With a Navigator the viewer is pushed as an overlay; without one it becomes a child covering
    // the whole window.
    if (navigator) {
        auto* viewer = new ImagePreviewDialog(attachments, initialIndex);
        navigator->pushOverlay(viewer, 300);
        // Focus lets the viewer receive the Escape and arrow keys.
        viewer->setFocus();
        return;
    }
    QWidget* window = context->window();
    auto* viewer = new ImagePreviewDialog(attachments, initialIndex, window);
    viewer->setGeometry(window->rect());
    viewer->show();
    viewer->raise();
    viewer->setFocus();
}

} // namespace quenda
