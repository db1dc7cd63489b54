#include "markdown/widgets/scroll_style.h"

#include <QScrollArea>

namespace quenda::markdown {

namespace {

QString rgba(QColor color, qreal alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(alpha, 'f', 2));
}

} // namespace

QString replyScrollStyle(const MarkdownTheme& theme) {
    const QColor ink = theme.textColor();
    // The scrolled content shows the block's background (a scroll area fills its content by default).
    return QStringLiteral("QScrollArea{background:transparent;border:none;}"
                          "#qt_scrollarea_viewport>QWidget{background:transparent;}"
                          "QScrollBar:horizontal{height:8px;background:transparent;margin:0 4px 2px 4px;}"
                          "QScrollBar::handle:horizontal{background:%1;border-radius:3px;min-width:32px;"
                          "margin:0 0 0 0;}"
                          "QScrollBar::handle:horizontal:hover{background:%2;}"
                          "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;height:0;"
                          "border:none;background:none;}"
                          "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none;}"
                          "QScrollBar:vertical{width:8px;background:transparent;margin:4px 2px 4px 0;}"
                          "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;}"
                          "QScrollBar::handle:vertical:hover{background:%2;}"
                          "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{width:0;height:0;"
                          "border:none;background:none;}"
                          "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}")
        .arg(rgba(ink, 0.28), rgba(ink, 0.45));
}

void styleReplyScrollArea(QScrollArea* area, const MarkdownTheme& theme) {
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(replyScrollStyle(theme));
    area->viewport()->setAutoFillBackground(false);
    if (area->widget())
        area->widget()->setAutoFillBackground(false);
}

} // namespace quenda::markdown
