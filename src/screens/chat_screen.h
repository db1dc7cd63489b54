#pragma once

// The home page: the sidebar (beside the chat when the window is wider than 800 pixels, in a
// drawer otherwise), the top bar and the chat panel.

#include <QWidget>

#include <functional>

namespace quenda {

class ChatPanel;
class ChatHistoryPanel;
class ChatProvider;
class ChatShortcuts;
class ChatSidebar;
class ChatTopBar;
class ConversationSearchIndex;
class Drawer;
class HistorySection;
class SettingsProvider;
class SkillProvider;
class WebSearchManager;

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideThreshold = 800;

    ChatScreen(SettingsProvider& settings, ChatProvider& chat, QWidget* parent = nullptr);
    ~ChatScreen() override;

    bool isWide() const { return width() > kWideThreshold; }
    bool sidebarVisible() const { return _sidebarVisible; }
    bool isDrawerOpen() const;
    ChatPanel* panel() const { return _panel; }
    ChatTopBar* topBar() const { return _topBar; }
    ChatSidebar* sidebar() const { return _sidebar; }
    ChatSidebar* drawerSidebar() const { return _drawerSidebar; }
    ChatHistoryPanel* historyPanel() const { return _history; }
    ChatHistoryPanel* drawerHistoryPanel() const { return _drawerHistory; }
    // The history with its search field (beside the chat, and in the drawer).
    HistorySection* historySection() const { return _historySection; }
    HistorySection* drawerHistorySection() const { return _drawerHistorySection; }
    // The search index behind both search fields (none: no search field).
    void setConversationSearch(ConversationSearchIndex* index);
    // Ctrl+K: shows the sidebar (or opens the drawer) and puts the cursor in its search field.
    void focusSearch();
    // Ctrl+ / Ctrl- (direction 1 / -1) and Ctrl+0 (direction 0): the size of the conversation text,
    // stored in the settings.
    void stepTextScale(int direction);
    ChatShortcuts* shortcuts() const { return _shortcuts; }
    // Opens the settings dialog (the sidebar's settings button).
    void openSettings();

    void setSidebarVisible(bool visible);
    void openDrawer();
    void closeDrawer();
    // A folder chosen for the workspace: stored when it differs from the current one, and a
    // conversation with messages is then left for a new one.
    void chooseWorkspace(const QString& folder);
    void setFolderPicker(std::function<QString()> picker) { _folderPicker = std::move(picker); }
    // Pushes the model screen (closing the drawer first when it is open).
    void openModelScreen();
    // The web search controller: the globe switch of the input box and "网络搜索管理".
    void setWebSearchManager(WebSearchManager* manager);
    void openWebSearchDialog(bool fromDrawer);
    // The skill controller: "Skills 管理" opens the skills screen (closing the drawer first).
    void setSkillProvider(SkillProvider* skills);
    void openSkillsScreen();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void refresh();

    SettingsProvider& _settings;
    ChatProvider& _chat;
    ChatSidebar* _sidebar;
    ChatSidebar* _drawerSidebar;
    ChatHistoryPanel* _history;
    ChatHistoryPanel* _drawerHistory;
    HistorySection* _historySection;
    HistorySection* _drawerHistorySection;
    Drawer* _drawer;
    ChatTopBar* _topBar;
    ChatPanel* _panel;
    ChatShortcuts* _shortcuts = nullptr;
    bool _sidebarVisible = true;
    bool _wasWide = false;
    int _edgeDragStart = -1;
    std::function<QString()> _folderPicker;
    WebSearchManager* _webSearch = nullptr;
    SkillProvider* _skills = nullptr;
};

} // namespace quenda
