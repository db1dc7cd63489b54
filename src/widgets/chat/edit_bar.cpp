/*
 * Paints the edit bar by hand except for its cancel button, which the layout pins to the right
 * edge behind a stretch. setOriginal stores the question flattened to one line, and paintEvent
 * fits it into the space between the title and the cancel button. A click on the cancel button is
 * forwarded as cancelRequested.
 */
#include "widgets/chat/edit_bar.h"

#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

namespace {
constexpr int kHeight = 34;
const QString& title() {
    static const QString text = QStringLiteral("编辑消息");
    return text;
}
} // namespace

EditBar::EditBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 4, 0);
    row->addStretch(1);
    _cancel = new IconButton(icons::close, 16, this);
    _cancel->setFixedSize(26, 26);
    _cancel->setToolTip(QStringLiteral("取消编辑 (Esc)"));
    row->addWidget(_cancel, 0, Qt::AlignVCenter);
    connect(_cancel, &IconButton::clicked, this, &EditBar::cancelRequested);
    setFixedHeight(kHeight);
}

void EditBar::setOriginal(const QString& text) {
    QString line = text.simplified();
    // simplified turns line breaks and runs of spaces into single spaces, so a multi-line question
    // is compared and shown as one line; an unchanged text skips the repaint.
    if (line == _original)
        return;
    _original = line;
    update();
}

QSize EditBar::sizeHint() const {
    return {200, kHeight};
}

void EditBar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, AppTheme::alpha(theme.scheme.primary, theme.dark ? 0.16 : 0.08));
    // A stripe of the primary colour on the leading edge.
    QPainterPath stripe;
    stripe.addRoundedRect(QRectF(6, 7, 3, height() - 14), 1.5, 1.5);
    p.fillPath(stripe, theme.scheme.primary);

    drawIcon(p, QRectF(14, 0, 18, height()), icons::edit, theme.scheme.primary, 16);
    const QFont bold = AppFonts::text(13, QFont::DemiBold);
    p.setFont(bold);
    p.setPen(theme.scheme.primary);
    // The title starts 38 px in, past the stripe at 6 and the 18-px icon cell at 14; the question
    // starts 10 px after the title and stops 8 px before the cancel button.
    const int titleLeft = 38;
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title());
    p.drawText(QRect(titleLeft, 0, titleWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, title());

    const int textLeft = titleLeft + titleWidth + 10;
    const int textRight = _cancel->geometry().left() - 8;
    // When the bar leaves no room for the question, or the question is empty, only the icon and
    // title are drawn.
    if (textRight > textLeft && !_original.isEmpty()) {
        const QFont font = AppFonts::text(13);
        p.setFont(font);
        p.setPen(AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.9));
        const QString shown = QFontMetrics(font).elidedText(_original, Qt::ElideRight, textRight - textLeft);
        p.drawText(QRect(textLeft, 0, textRight - textLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown);
    }
}

} // namespace quenda
