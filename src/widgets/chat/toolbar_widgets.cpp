/*
 * Paints and handles input for three toolbar controls: a chip with a glyph or model logo, a label
 * and a chevron; a round send button that fades between send and stop colours; and a strip of
 * pending-image thumbnails with remove buttons. Each widget reads currentTheme() inside
 * paintEvent, so a theme change shows on the next repaint. The chip and the send button emit
 * clicked only for a left-button release inside their own rect while enabled. The strip emits
 * removeRequested with the index whose close circle was hit.
 */
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/shared/model_icon.h"

#include "widgets/shared/image_preview_dialog.h"
#include "widgets/shared/key_activation.h"
#include "widgets/style/app_fonts.h"
#include "widgets/style/curves.h"
#include "widgets/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

// ---------------------------------------------------------------- chip

ChipButton::ChipButton(char16_t icon, int maxLabelWidth, QWidget* parent)
    : QWidget(parent), _icon(icon), _maxLabelWidth(maxLabelWidth) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip and Space or Enter opens its menu; with the focus it looks hovered.
    enableKeyboardActivation(
        this, [this] { emit clicked(); }, [this](bool) { update(); });
    // Height 30 with the 15 px corner radius in paintEvent makes both ends semicircles; sizeHint
    // reports the same height.
    setFixedHeight(30);
}

void ChipButton::setLabel(const QString& label) {
    // An unchanged label skips the relayout and repaint below.
    if (label == _label)
        return;
    _label = label;
    // sizeHint depends on the label width, so the layout must ask again.
    updateGeometry();
    update();
}

void ChipButton::setIcon(char16_t icon, std::optional<QColor> color) {
    _icon = icon;
    _iconColor = color;
    // paintEvent draws the logo whenever _logo holds a value, so it has to be cleared for the
    // glyph to show.
    _logo.reset();
    update();
}

void ChipButton::setLogo(const QString& modelId, const QColor& fallback) {
    _logo = modelId;
    // The fallback colour is kept in _iconColor and handed to paintModelIcon as its colour.
    _iconColor = fallback;
    update();
}

QSize ChipButton::sizeHint() const {
    const QFontMetrics fm(AppFonts::text(13, QFont::Medium));
    // The sum is 10 left padding, 14 icon, 6 gap, the capped label, 2 + 4 spacing, 16 chevron and
    // 8 right padding; a 200 px label with a maximum of 120 gives 10+14+6+120+2+4+16+8 = 180.
    const int label = std::min(fm.horizontalAdvance(_label), _maxLabelWidth);
    return {10 + 14 + 6 + label + 2 + 4 + 16 + 8, 30};
}

void ChipButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget; radius 15 is half the
    // fixed height.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    // Keyboard focus uses the hover fill, so a chip reached with Tab looks hovered.
    p.fillPath(path, _hovered || hasFocus() ? AppTheme::alpha(theme.scheme.onSurface, 0.08)
                                            : AppTheme::alpha(theme.scheme.surfaceContainerHighest, 0.6));
    const QColor fg = theme.scheme.onSurfaceVariant;
    if (_logo)
        paintModelIcon(p, QRectF(10, 8, 14, 14), *_logo, 14, _iconColor.value_or(fg));
    else
        drawIcon(p, QRectF(10, 8, 14, 14), _icon, _iconColor.value_or(fg), 14);
    p.setFont(AppFonts::text(13, QFont::Medium));
    p.setPen(theme.scheme.onSurface);
    const QFontMetrics fm(p.font());
    // Leaves 30 px on the left and 28 on the right; at the 180 px hint width this gives 122, so a
    // label capped at 120 fits without eliding.
    const int labelWidth = width() - (10 + 14 + 6) - (4 + 16 + 8);
    p.drawText(QRect(30, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(_label, Qt::ElideRight, labelWidth));
    // The 16 px chevron ends 8 px from the right edge.
    drawIcon(p, QRectF(width() - 24, 7, 16, 16), icons::unfoldMore, fg, 16);
}

void ChipButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void ChipButton::leaveEvent(QEvent*) {
    _hovered = false;
    update();
}

void ChipButton::mouseReleaseEvent(QMouseEvent* event) {
    // The release must land inside the chip, so pressing and dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

// ---------------------------------------------------------------- send

SendButton::SendButton(QWidget* parent) : QWidget(parent) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    _animation.setDuration(200);
    _animation.setEasingCurve(curves::easeInOut());
    // Each animation step stores its progress in _mix, which paintEvent uses for both fill and
    // icon colour.
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _mix = v.toDouble();
        update();
    });
}

void SendButton::setStopMode(bool stop) {
    if (stop == _stop)
        return;
    _stop = stop;
    setToolTip(QString());
    _animation.stop();
    // The animation restarts from the current _mix, so toggling midway reverses from there:
    // stopping at 0.4 runs 0.4 to 0.0 over the full 200 ms.
    _animation.setStartValue(_mix);
    _animation.setEndValue(stop ? 1.0 : 0.0);
    _animation.start();
    update();
}

void SendButton::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Linear blend of each RGB channel by _mix; the result is opaque whatever the inputs' alpha.
    auto mix = [this](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * _mix,
                                a.greenF() + (b.greenF() - a.greenF()) * _mix,
                                a.blueF() + (b.blueF() - a.blueF()) * _mix);
    };
    p.setPen(Qt::NoPen);
    p.setBrush(mix(s.primary, s.error));
    p.drawEllipse(QRectF(rect()));
    // The glyph switches at once with _stop while only the colours fade.
    drawIcon(p, rect(), _stop ? icons::stop : icons::arrowUpward, mix(s.onPrimary, s.onError), 20);
}

void SendButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

// ---------------------------------------------------------------- pending images

PendingImagesStrip::PendingImagesStrip(QWidget* parent) : QWidget(parent) {
    // 76 = 6 top margin + 64 thumbnail + 6 bottom margin.
    setFixedHeight(76);
}

void PendingImagesStrip::setImages(const QList<ImageAttachment>& images) {
    QList<QByteArray> keys;
    for (const ImageAttachment& a : images)
        keys.append(a.bytes.value_or(QByteArray()).left(64) + a.path.value_or(QString()).toUtf8());
    if (keys == _keys)
        return;
    _keys = keys;
    _thumbs.clear();
    for (const ImageAttachment& a : images) {
        const QPixmap full = ImagePreviewDialog::loadAttachment(a);
        // A failed load keeps a null pixmap in its slot, so indices still match the images and
        // paintEvent shows a broken-image tile.
        _thumbs.append(full.isNull()
                           ? QPixmap()
                           : full.scaled(128, 128, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    update();
}

QRect PendingImagesStrip::removeButtonRect(int index) const {
    // Thumbnail i starts at 12 + i * 72; the 20 px circle overhangs its top-right corner by 4 px:
    // index 1 gives x 84 and the circle at (132, 2).
    const int x = 12 + index * (64 + 8);
    return QRect(x + 64 - 20 + 4, 6 - 4, 20, 20);
}

void PendingImagesStrip::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < _thumbs.size(); ++i) {
        const QRectF box(12 + i * (64 + 8), 6, 64, 64);
        QPainterPath clip;
        clip.addRoundedRect(box, 10, 10);
        // The rounded clip is scoped with save and restore so the close circle, drawn after
        // restore, can overhang the thumbnail.
        p.save();
        p.setClipPath(clip);
        if (_thumbs[i].isNull()) {
            p.fillRect(box, theme.scheme.surfaceContainerHighest);
            drawIcon(p, box, icons::brokenImage, theme.scheme.onSurfaceVariant, 28);
        } else {
            const QPixmap& pm = _thumbs[i];
            // Takes the largest centred square of the pixmap: a 192 x 128 thumbnail gives a 128 x
            // 128 source starting 32 px in.
            const QSizeF src = QSizeF(64, 64).scaled(QSizeF(pm.size()), Qt::KeepAspectRatio);
            p.drawPixmap(box, pm,
                         QRectF((pm.width() - src.width()) / 2, (pm.height() - src.height()) / 2, src.width(),
                                src.height()));
        }
        p.restore();
        const QRectF close(removeButtonRect(i));
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::alpha(Qt::black, 0.65));
        p.drawEllipse(close);
        drawIcon(p, close, icons::close, Qt::white, 14);
    }
}

void PendingImagesStrip::mouseReleaseEvent(QMouseEvent* event) {
    // The first index whose circle contains the point wins, and the handler stops there.
    for (int i = 0; i < _thumbs.size(); ++i)
        if (removeButtonRect(i).contains(event->position().toPoint())) {
            emit removeRequested(i);
            return;
        }
}

} // namespace quenda
