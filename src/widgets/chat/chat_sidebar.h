#pragma once

// The sidebar of the chat screen (beside the chat in the wide layout, in the drawer in the narrow
// one): the mode header, the entries to the other screens and dialogs, the history and the
// settings button. Entries whose screens are not part of the application yet are shown disabled.

#include <QWidget>

namespace quenda {

class IconButton;

class SidebarEntry : public QWidget {
    Q_OBJECT
public:
    SidebarEntry(char16_t icon, const QString& label, QWidget* parent = nullptr);
    QString label() const { return _label; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    char16_t _icon;
    QString _label;
    bool _hovered = false;
};

class ChatSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    // `inDrawer`: the close button says "关闭" and closes the drawer; otherwise "收起侧边栏".
    ChatSidebar(bool inDrawer, QWidget* parent = nullptr);

    void setAgentMode(bool agent);
    QString modeTitle() const;
    IconButton* headerButton() const { return _headerButton; }
    QList<SidebarEntry*> entries() const { return _entries; }
    IconButton* settingsButton() const { return _settings; }
    // Where the history panel goes.
    QWidget* historyArea() const { return _history; }

signals:
    void headerButtonClicked();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _inDrawer;
    bool _agent = false;
    IconButton* _headerButton;
    QList<SidebarEntry*> _entries;
    QWidget* _history;
    IconButton* _settings;
};

} // namespace quenda
