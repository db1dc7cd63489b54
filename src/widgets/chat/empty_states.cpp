/*
 * Paints the placeholders shown in each mode while a conversation is empty, using one helper that
 * lays out a tile, a title and wrapped text as a column centred vertically in a given area. The
 * Agent placeholder also takes drops: a drag with URLs sets a dragging flag and animates _dragMix
 * over 200 ms from its current value toward 1 or 0, and paintEvent fades the highlight box by that
 * value. While dragging, the column switches to a drop prompt; otherwise, without a workspace, a
 * drag hint is drawn under the column. A dropped local path is turned into a folder and emitted.
 */
#include "widgets/chat/empty_states.h"

#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace quenda {

namespace {

// A centred column: an 80 x 80 tile with an icon, a title and a centred text.
void paintEmptyColumn(QPainter& p, const QRectF& area, char16_t icon, const QString& title,
                      const QString& text, const QColor& titleColor, const QColor& tileFrom,
                      const QColor& tileTo, double extraBottom = 0) {
    const AppTheme& theme = currentTheme();
    const QFont titleFont = AppFonts::text(20, QFont::DemiBold);
    const QFont bodyFont = AppFonts::text(14);
    const QFontMetrics bodyMetrics(bodyFont);
    // Text wraps at most 460 px wide and keeps 24 px clear on each side; its wrapped height is
    // measured inside a 1000-px-tall box so it can grow freely.
    const double textWidth = std::min(area.width() - 48, 460.0);
    const QRect textBounds = bodyMetrics.boundingRect(QRect(0, 0, static_cast<int>(textWidth), 1000),
                                                      Qt::AlignHCenter | Qt::TextWordWrap, text);
    // The column's height is the 80-px tile, a 20-px gap, the title line, a 10-px gap, the wrapped
    // text and any extra room the caller reserves; starting at the centre minus half of it centres
    // the whole, so an extraBottom of 40 lifts the column by 20.
    const double total = 80 + 20 + QFontMetrics(titleFont).height() + 10 + textBounds.height() + extraBottom;
    double y = area.center().y() - total / 2;
    const QRectF tile(area.center().x() - 40, y, 80, 80);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, tileFrom);
    g.setColorAt(1, tileTo);
    QPainterPath path;
    path.addRoundedRect(tile, 24, 24);
    p.fillPath(path, g);
    drawIcon(p, tile, icon, theme.scheme.primary, 40);
    y += 80 + 20;
    p.setFont(titleFont);
    p.setPen(titleColor);
    p.drawText(QRectF(area.left(), y, area.width(), QFontMetrics(titleFont).height()), Qt::AlignCenter,
               title);
    y += QFontMetrics(titleFont).height() + 10;
    p.setFont(bodyFont);
    p.setPen(theme.scheme.onSurfaceVariant);
    p.drawText(QRectF(area.center().x() - textWidth / 2, y, textWidth, textBounds.height() + 4),
               Qt::AlignHCenter | Qt::TextWordWrap, text);
}

} // namespace

AskEmptyState::AskEmptyState(QWidget* parent) : QWidget(parent) {}

void AskEmptyState::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintEmptyColumn(p, rect(), icons::chatBubble, QStringLiteral("开始问答"),
                     QStringLiteral("输入你的问题，或发送一张图片，我会帮你分析并给出答案。\n支持总结、翻译、"
                                    "改写、代码解释等常见需求。"),
                     s.onSurface, AppTheme::alpha(s.primaryContainer, 0.9),
                     AppTheme::alpha(s.tertiaryContainer, 0.9));
}

AgentEmptyState::AgentEmptyState(QWidget* parent) : QWidget(parent) {
    // Without accepting drops, the widget would receive none of the drag events below.
    setAcceptDrops(true);
    _animation.setDuration(200);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _dragMix = v.toDouble();
        update();
    });
}

void AgentEmptyState::setHasWorkspace(bool has) {
    if (has == _hasWorkspace)
        return;
    _hasWorkspace = has;
    update();
}

QString AgentEmptyState::workspaceForDroppedPath(const QString& path) {
    const QFileInfo info(path);
    // A folder maps to itself; anything else, including a path that does not exist, maps to its
    // parent, e.g. "/a/b/notes.txt" gives "/a/b".
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir::cleanPath(info.absolutePath());
}

void AgentEmptyState::setDragging(bool dragging) {
    if (dragging == _isDragging)
        return;
    _isDragging = dragging;
    _animation.stop();
    // Starting from the current _dragMix lets a quick enter and leave reverse the fade midway
    // instead of jumping.
    _animation.setStartValue(_dragMix);
    _animation.setEndValue(dragging ? 1.0 : 0.0);
    _animation.start();
    update();
}

void AgentEmptyState::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted; others leave the widget unhighlighted and no drop
    // follows.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragging(true);
    }
}

void AgentEmptyState::dragLeaveEvent(QDragLeaveEvent*) {
    setDragging(false);
}

void AgentEmptyState::dropEvent(QDropEvent* event) {
    setDragging(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, and it must be a local file; otherwise the drop is not accepted
    // and nothing is emitted.
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    emit workspaceDropped(workspaceForDroppedPath(urls.first().toLocalFile()));
}

void AgentEmptyState::paintEvent(QPaintEvent*) {
    const MaterialScheme& s = currentTheme().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight box is inset 24 px and faded in by _dragMix, while the column's content
    // switches at once on _isDragging.
    const QRectF area = QRectF(rect()).adjusted(24, 24, -24, -24);
    QPainterPath box;
    box.addRoundedRect(area, 20, 20);
    if (_dragMix > 0) {
        p.fillPath(box, AppTheme::alpha(s.primary, 0.06 * _dragMix));
        p.setPen(QPen(AppTheme::alpha(s.primary, _dragMix), 2));
        p.drawPath(box);
    }
    if (_isDragging) {
        paintEmptyColumn(p, area, icons::folderOpen, QStringLiteral("拖放以设置工作区"),
                         QStringLiteral("松开以将此文件夹作为工作区打开"), s.primary,
                         AppTheme::alpha(s.primaryContainer, 0.9), AppTheme::alpha(s.primaryContainer, 0.6));
        return;
    }
    // Without a workspace, 40 px are reserved under the column for the drag hint, which lifts the
    // column by 20.
    const double hintHeight = _hasWorkspace ? 0 : 40;
    paintEmptyColumn(p, area, icons::autoAwesome, QStringLiteral("开始使用智能体"),
                     QStringLiteral("设置工作目录后，我就能基于你的文件协助完成任务。\n例如：代码编写、批量改"
                                    "文案、生成文件、整理资料等。"),
                     s.onSurface, AppTheme::alpha(s.secondaryContainer, 0.9),
                     AppTheme::alpha(s.primaryContainer, 0.9), hintHeight);
    if (!_hasWorkspace) {
        const QString hint = QStringLiteral("将文件夹拖放到此处以设置工作区");
        const QFont font = AppFonts::text(13);
        const QFontMetrics fm(font);
        const double w = fm.horizontalAdvance(hint) + 24;
        const QFontMetrics titleFm(AppFonts::text(20, QFont::DemiBold));
        const QFontMetrics bodyFm(AppFonts::text(14));
        // The hint's position estimates the column with two body lines rather than measuring the
        // wrapped text; the column ends near centre + columnHeight / 2, and the hint sits 24 px
        // above that, inside the reserved 40 px.
        const double columnHeight = 80 + 20 + titleFm.height() + 10 + 2 * bodyFm.lineSpacing() + hintHeight;
        const double y = area.center().y() + columnHeight / 2 - 24;
        // The drag icon sits 6 px left of the hint box's start and the text begins 18 px right of
        // it.
        drawIcon(p, QRectF(area.center().x() - w / 2 - 6, y, 20, 20), icons::dragIndicator,
                 s.onSurfaceVariant, 18);
        p.setFont(font);
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRectF(area.center().x() - w / 2 + 18, y, w, 20), Qt::AlignVCenter | Qt::AlignLeft, hint);
    }
}

} // namespace quenda
