#pragma once

#include <QWidget>

namespace quenda {

class IconButton;

// The chat screen's top bar: the sidebar button, the workspace name in Agent mode with the
// folder button, and the new-conversation button.
class ChatTopBar : public QWidget {
    Q_OBJECT
public:
    enum class SidebarButton { openDrawer, showSidebar, none };

    explicit ChatTopBar(QWidget* parent = nullptr);
    void setState(SidebarButton button, bool wide, bool agent, const QString& workspacePath);

    IconButton* sidebarButton() const { return _sidebar; }
    IconButton* workspaceButton() const { return _workspace; }
    IconButton* newChatButton() const { return _newChat; }
    QString workspaceText() const;
    QString workspaceTooltip() const;

signals:
    void sidebarButtonClicked();
    void chooseWorkspaceClicked();
    void newChatClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    QRect titleRect() const;

    IconButton* _sidebar;
    IconButton* _workspace;
    IconButton* _newChat;
    SidebarButton _button = SidebarButton::none;
    bool _wide = false;
    bool _agent = false;
    QString _workspacePath;
};

} // namespace quenda
