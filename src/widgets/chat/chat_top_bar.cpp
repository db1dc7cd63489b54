/*
 * Draws the chat screen's 48-pixel top bar and places its three icon buttons by hand, without a
 * layout. setState stores the sidebar-button kind, the wide flag, the Agent flag and the workspace
 * path, then shows, relabels and moves the buttons; event() calls it again on every resize so the
 * positions follow the width. paintEvent and the delayed tooltip both use titleRect, the gap
 * between the sidebar button and the right-hand buttons, so the drawn title and its tooltip cover
 * the same area. In Ask mode no title is drawn and no workspace tooltip is shown.
 */
#include "widgets/chat/chat_top_bar.h"

#include "widgets/shared/icon_button.h"
#include "widgets/style/app_fonts.h"
#include "widgets/theme/app_theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace quenda {

ChatTopBar::ChatTopBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(48);
    _sidebar = new IconButton(icons::menu, 20, this);
    _workspace = new IconButton(icons::folderOpen, 20, this);
    _workspace->setToolTip(QStringLiteral("选择工作目录"));
    _newChat = new IconButton(icons::addComment, 20, this);
    _newChat->setToolTip(QStringLiteral("新建会话"));
    connect(_sidebar, &IconButton::clicked, this, &ChatTopBar::sidebarButtonClicked);
    connect(_workspace, &IconButton::clicked, this, &ChatTopBar::chooseWorkspaceClicked);
    connect(_newChat, &IconButton::clicked, this, &ChatTopBar::newChatClicked);
    setMouseTracking(true);
}

void ChatTopBar::setState(SidebarButton button, bool wide, bool agent, const QString& workspacePath) {
    _button = button;
    _wide = wide;
    _agent = agent;
    _workspacePath = workspacePath;
    _sidebar->setVisible(button != SidebarButton::none);
    // The openDrawer kind gets the menu icon; showSidebar, and none (whose button is hidden
    // anyway), get the sidebar icon.
    _sidebar->setIcon(button == SidebarButton::openDrawer ? icons::menu : icons::viewSidebar);
    _sidebar->setToolTip(button == SidebarButton::openDrawer ? QStringLiteral("打开侧边栏")
                                                             : QStringLiteral("显示侧边栏"));
    _workspace->setVisible(agent);
    // All three buttons share one vertical centre: with the 48-pixel height and buttons h pixels
    // tall, y = (48 - h) / 2. The new-chat button sits 8 px from the right edge and the workspace
    // button 4 px left of it, whether or not the workspace button is visible.
    const int y = (height() - _newChat->height()) / 2;
    _sidebar->move(8, y);
    _newChat->move(width() - 8 - _newChat->width(), y);
    _workspace->move(_newChat->x() - 4 - _workspace->width(), y);
    update();
}

QString ChatTopBar::workspaceText() const {
    if (!_agent)
        return {};
    // With Agent mode but no path, a string of blanks is returned rather than an empty one.
    if (_workspacePath.isEmpty())
        return QStringLiteral("     ");
    // cleanPath drops a trailing separator so fileName yields the last folder, e.g.
    // "/home/u/proj/" gives "proj"; a root such as "/" has no file name, so the whole path is
    // shown instead.
    const QString name = QFileInfo(QDir::cleanPath(_workspacePath)).fileName();
    return name.isEmpty() ? _workspacePath : name;
}

QString ChatTopBar::workspaceTooltip() const {
    return _workspacePath.isEmpty() ? QStringLiteral("未设置工作目录") : _workspacePath;
}

QRect ChatTopBar::titleRect() const {
    // Left edge: 8 px past the sidebar button, or 16 px when it is hidden, and at least 40 in the
    // wide layout. Right edge: 8 px before the leftmost visible right-hand button. A negative
    // width is clamped to zero.
    int left = _sidebar->isVisible() ? _sidebar->geometry().right() + 8 : 16;
    if (_wide)
        left = std::max(left, 40);
    const int right = (_workspace->isVisible() ? _workspace->x() : _newChat->x()) - 8;
    return QRect(left, 0, std::max(0, right - left), height());
}

void ChatTopBar::paintEvent(QPaintEvent*) {
    const AppTheme& theme = currentTheme();
    QPainter p(this);
    p.fillRect(rect(), theme.scheme.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::alpha(theme.scheme.outlineVariant, 0.6));
    if (!_agent)
        return;
    p.setFont(AppFonts::text(16, QFont::DemiBold));
    p.setPen(theme.scheme.onSurface);
    const QRect r = titleRect();
    p.drawText(r, Qt::AlignCenter,
               QFontMetrics(p.font()).elidedText(workspaceText(), Qt::ElideRight, r.width()));
}

bool ChatTopBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && _agent) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (titleRect().contains(help->pos())) {
            // The workspace tooltip waits 500 ms.
            const QPoint global = help->globalPos();
            // The pointer's position is captured now; after 500 ms the tooltip appears only if the
            // pointer is still over the title or has not moved. Returning true keeps the default
            // tooltip handling from running for this event.
            QTimer::singleShot(500, this, [this, global] {
                if (titleRect().contains(mapFromGlobal(QCursor::pos())) || QCursor::pos() == global)
                    QToolTip::showText(global, workspaceTooltip(), this);
            });
            return true;
        }
    }
    if (event->type() == QEvent::Resize)
        setState(_button, _wide, _agent, _workspacePath);
    return QWidget::event(event);
}

} // namespace quenda
