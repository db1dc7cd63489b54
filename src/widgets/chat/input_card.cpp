/*
 * Builds the input card as a vertical stack (edit bar and image strip, both hidden at first, then
 * the message box, then a toolbar row) and paints the rounded card behind them. The outer 12-px
 * margin leaves room for the painted shadow, and the layout adds 8 px horizontally and 6 px
 * vertically inside the card's edge. A drag carrying URLs sets a dragging flag that recolours the
 * border and is reported through draggingChanged; a drop gathers every local file path and emits
 * them together.
 */
#include "widgets/chat/input_card.h"

#include "widgets/chat/chat_input_box.h"
#include "widgets/chat/edit_bar.h"
#include "widgets/chat/toolbar_widgets.h"
#include "widgets/shared/context_circular_indicator.h"
#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quenda {

namespace {
constexpr int kMargin = 12;
}

InputCard::InputCard(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin + 8, kMargin + 6, kMargin + 8, kMargin + 6);
    column->setSpacing(4);
    _editBar = new EditBar(this);
    _editBar->hide();
    _strip = new PendingImagesStrip(this);
    _strip->hide();
    _box = new ChatInputBox(this);
    column->addWidget(_editBar);
    column->addWidget(_strip);
    column->addWidget(_box);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(6);
    _addImage = new IconButton(icons::addPhoto, 20, this);
    _addImage->setFixedSize(32, 32);
    _addImage->setToolTip(QStringLiteral("添加图片"));
    _modelChip = new ChipButton(icons::smartToy, 120, this);
    _modeChip = new ChipButton(icons::questionAnswer, 80, this);
    _webSearch = new IconButton(icons::travelExplore, 20, this);
    _webSearch->setFixedSize(32, 32);
    _webSearch->setToolTip(QStringLiteral("网络搜索已关闭"));
    _webSearch->setEnabled(false); // web search arrives with its manager
    _ring = new ContextCircularIndicator(this);
    _send = new SendButton(this);
    toolbar->addWidget(_addImage);
    toolbar->addWidget(_modelChip);
    toolbar->addWidget(_modeChip);
    toolbar->addWidget(_webSearch);
    // The stretch pushes the context ring and send button to the right end of the row.
    toolbar->addStretch(1);
    toolbar->addWidget(_ring);
    toolbar->addSpacing(6);
    toolbar->addWidget(_send);
    column->addLayout(toolbar);
}

void InputCard::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Four layers at i = 8, 6, 4, 2, each a few pixels larger than the card and shifted downward,
    // stack their low alpha into a shadow that is darkest next to the card's edge.
    for (int i = 8; i > 0; i -= 2) { // a soft shadow
        QPainterPath s;
        s.addRoundedRect(card.adjusted(-i / 2.0, -i / 4.0 + 1, i / 2.0, i / 2.0 + 1), 16 + i / 2.0,
                         16 + i / 2.0);
        p.fillPath(s, QColor(0, 0, 0, theme.dark ? 12 : 5));
    }
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path,
               theme.dark ? AppTheme::alpha(theme.scheme.surfaceContainerHigh, 0.85) : QColor(Qt::white));
    const QColor border = _isDragging ? theme.scheme.primary
                                      : AppTheme::alpha(theme.scheme.outlineVariant, theme.dark ? 0.5 : 0.6);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

void InputCard::setDragging(bool dragging) {
    if (dragging == _isDragging)
        return;
    _isDragging = dragging;
    update();
    // draggingChanged fires only on a real change, since equal values return early above.
    emit draggingChanged(dragging);
}

void InputCard::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void InputCard::dragLeaveEvent(QDragLeaveEvent*) {
    setDragging(false);
}

void InputCard::dropEvent(QDropEvent* event) {
    setDragging(false);
    QStringList paths;
    // Remote URLs are skipped; the drop is accepted and filesDropped emitted even when no local
    // path remains, so receivers can get an empty list.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    event->acceptProposedAction();
    emit filesDropped(paths);
}

} // namespace quenda
