/*
 * Main chat page: a fixed sidebar, top bar and chat panel for wide windows, and a drawer holding a
 * second sidebar for narrow ones. Each sidebar gets its own history section on the same chat
 * provider, and their buttons and entries lead to settings, the model page, the MCP page and the
 * workspace picker. Changes from the provider or the settings call refresh, which calls relayout
 * to place the children and choose the top bar's sidebar button. An application-wide event filter
 * lets a drag from the left edge open the drawer in the narrow layout.
 */
#include "screens/chat_screen.h"

#include "controllers/chat_provider.h"
#include "controllers/settings_provider.h"
#include "screens/chat_shortcuts.h"
#include "screens/model_screen.h"
#include "widgets/chat/chat_input_box.h"
#include "widgets/chat/chat_panel.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/chat/chat_top_bar.h"
#include "widgets/chat/drawer.h"
#include "widgets/chat/input_card.h"
#include "widgets/history/chat_history_panel.h"
#include "widgets/history/history_section.h"
#include "widgets/mcp/mcp_screen.h"
#include "widgets/message/text_scale.h"
#include "widgets/navigation/navigator.h"
#include "widgets/settings/settings_dialog.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/toast.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quenda {

ChatScreen::ChatScreen(SettingsProvider& settings, ChatProvider& chat, QWidget* parent)
    : QWidget(parent), _settings(settings), _chat(chat) {
    _sidebar = new ChatSidebar(false, this);
    _topBar = new ChatTopBar(this);
    _panel = new ChatPanel(settings, chat, this);
    // The drawer's sidebar is created without a parent and handed to the Drawer.
    _drawerSidebar = new ChatSidebar(true, nullptr);
    _drawer = new Drawer(_drawerSidebar, this);
    // Each sidebar gets a history section filling its history area without margins; returning it
    // lets both copies be wired alike.
    auto mountHistory = [&chat](ChatSidebar* sidebar) {
        auto* section = new HistorySection(chat, sidebar->historyArea());
        auto* column = new QVBoxLayout(sidebar->historyArea());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(section);
        return section;
    };
    _historySection = mountHistory(_sidebar);
    _drawerHistorySection = mountHistory(_drawerSidebar);
    _history = _historySection->historyPanel();
    _drawerHistory = _drawerHistorySection->historyPanel();
    // An opened search result: the conversation scrolls to the message, which glows briefly.
    _historySection->setOnOpened([this](const QString& messageId) { _panel->revealMessage(messageId); });
    // The drawer copy closes the drawer before revealing the message.
    _drawerHistorySection->setOnOpened([this](const QString& messageId) {
        closeDrawer();
        _panel->revealMessage(messageId);
    });
    // Leaving the search in either section returns the keys to the input box, closing the drawer
    // first when it is open.
    for (HistorySection* section : {_historySection, _drawerHistorySection})
        connect(section, &HistorySection::searchLeft, this, [this] {
            if (isDrawerOpen())
                closeDrawer();
            _panel->inputCard()->box()->setFocus();
        });
    // A conversation chosen from the history is ready to be continued: the input box takes the keys.
    _history->setOnSelect([this] { _panel->inputCard()->box()->setFocus(); });
    _drawerHistory->setOnSelect([this] {
        closeDrawer();
        _panel->inputCard()->box()->setFocus();
    });
    connect(_sidebar->settingsButton(), &IconButton::clicked, this, &ChatScreen::openSettings);
    connect(_drawerSidebar->settingsButton(), &IconButton::clicked, this, &ChatScreen::openSettings);

    // Hiding the fixed sidebar only clears a flag and lays out again; the drawer's header button
    // closes the drawer instead.
    connect(_sidebar, &ChatSidebar::headerButtonClicked, this, [this] { setSidebarVisible(false); });
    connect(_drawerSidebar, &ChatSidebar::headerButtonClicked, this, &ChatScreen::closeDrawer);
    connect(_topBar, &ChatTopBar::sidebarButtonClicked, this, [this] {
        if (isWide())
            setSidebarVisible(true);
        else
            openDrawer();
    });
    connect(_topBar, &ChatTopBar::newChatClicked, this, [this] { _chat.newChat(); });
    // A folder picker set on the screen replaces the system dialog, which starts at the current
    // workspace; an empty result changes nothing.
    connect(_topBar, &ChatTopBar::chooseWorkspaceClicked, this, [this] {
        const QString folder =
            _folderPicker ? _folderPicker()
                          : QFileDialog::getExistingDirectory(window(), QString(), _settings.workspacePath());
        if (!folder.isEmpty())
            chooseWorkspace(folder);
    });
    // Entries are matched by their displayed label, so the model entry is wired only when that
    // text matches exactly.
    for (ChatSidebar* sidebar : {_sidebar, _drawerSidebar})
        for (SidebarEntry* entry : sidebar->entries())
            if (entry->label() == QStringLiteral("模型管理"))
                connect(entry, &SidebarEntry::clicked, this, &ChatScreen::openModelScreen);
    connect(_panel, &ChatPanel::manageModelsRequested, this, &ChatScreen::openModelScreen);
    // The MCP entry opens the MCP page when the application has an MCP service.
    for (ChatSidebar* sidebar : {_sidebar, _drawerSidebar}) {
        for (SidebarEntry* entry : sidebar->entries()) {
            if (entry->label() != QStringLiteral("MCP 服务") || !_chat.mcpService())
                continue;
            entry->setEnabled(true);
            connect(entry, &SidebarEntry::clicked, this, [this] {
                Navigator* navigator = Navigator::of(this);
                // Pushes only while this screen is the top page, so a second click does not stack
                // another page.
                if (!navigator || navigator->top() != this)
                    return;
                if (_drawer->isOpen())
                    closeDrawer();
                navigator->push(new McpScreen(*_chat.mcpService()));
            });
        }
    }
    connect(&_chat, &ChatProvider::changed, this, &ChatScreen::refresh);
    connect(&_settings, &SettingsProvider::changed, this, &ChatScreen::refresh);
    _shortcuts = new ChatShortcuts(*this, chat);
    TextScale::instance().setScale(_settings.textScale());
    // Installed on the whole application so presses on any child reach eventFilter; the destructor
    // removes it.
    qApp->installEventFilter(this);
    refresh();
}

ChatScreen::~ChatScreen() {
    // The application object may already be gone at shutdown, hence the check.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ChatScreen::isDrawerOpen() const {
    return _drawer->isOpen();
}

void ChatScreen::setConversationSearch(ConversationSearchIndex* index) {
    _historySection->setSearchIndex(index);
    _drawerHistorySection->setSearchIndex(index);
}

void ChatScreen::focusSearch() {
    // Wide: shows the fixed sidebar if hidden and focuses its search; narrow: opens the drawer and
    // focuses its search.
    if (isWide()) {
        if (!_sidebarVisible)
            setSidebarVisible(true);
        _historySection->focusSearch();
    } else {
        if (!isDrawerOpen())
            openDrawer();
        _drawerHistorySection->focusSearch();
    }
}

void ChatScreen::stepTextScale(int direction) {
    // Direction 0 resets to the default; any other direction steps from the current scale.
    const double scale =
        direction == 0 ? TextScale::kDefault : TextScale::stepped(TextScale::instance().scale(), direction);
    TextScale::instance().setScale(scale);
    // A failed save is shown in a toast, yet the new scale stays applied and the size toast still
    // follows.
    try {
        _settings.setTextScale(TextScale::instance().scale());
    } catch (const std::exception& e) {
        Toast::show(this, QString::fromUtf8(e.what()));
    }
    // Shown as a whole percentage: a scale of 1.1 reads 110%.
    Toast::show(this, QStringLiteral("对话文字大小 %1%").arg(qRound(TextScale::instance().scale() * 100)));
}

void ChatScreen::setSidebarVisible(bool visible) {
    _sidebarVisible = visible;
    relayout();
}

void ChatScreen::openDrawer() {
    _drawer->open();
}

void ChatScreen::closeDrawer() {
    _drawer->close();
}

void ChatScreen::openSettings() {
    if (isDrawerOpen())
        closeDrawer();
    SettingsDialog* dialog = SettingsDialog::open(this, _settings);
    if (_shortcuts)
        dialog->setShortcuts(_shortcuts->listed());
}

void ChatScreen::openModelScreen() {
    Navigator* navigator = Navigator::of(this);
    if (!navigator || navigator->top() != this)
        return;
    if (_drawer->isOpen())
        closeDrawer();
    navigator->push(new ModelScreen(_settings));
}

void ChatScreen::chooseWorkspace(const QString& folder) {
    // Picking the current folder again does nothing, compared after cleanPath so "a/b/" equals
    // "a/b"; with no workspace set yet any folder is saved.
    if (QDir::cleanPath(folder) == QDir::cleanPath(_settings.workspacePath()) &&
        !_settings.workspacePath().isEmpty())
        return;
    // Read before the change; only a chat that had messages is replaced by a new one.
    const bool hadMessages = !_chat.messages().isEmpty();
    try {
        _settings.setWorkspacePath(folder);
    } catch (const std::exception& e) {
        Toast::show(this, QString::fromUtf8(e.what()));
        return;
    }
    if (hadMessages)
        _chat.newChat();
}

void ChatScreen::refresh() {
    const bool agent = _chat.mode() == ConversationMode::agent;
    _sidebar->setAgentMode(agent);
    _drawerSidebar->setAgentMode(agent);
    relayout();
}

void ChatScreen::relayout() {
    const bool wide = isWide();
    // Only the narrow-to-wide change schedules the close; the zero timer runs it after the current
    // event, and the QPointer skips it if the screen is gone.
    if (wide && !_wasWide) {
        // Grown into the wide layout: a drawer still open goes after this frame.
        QPointer<ChatScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isDrawerOpen())
                self->closeDrawer();
        });
    }
    _wasWide = wide;
    const bool showSidebar = wide && _sidebarVisible;
    _sidebar->setVisible(showSidebar);
    // The sidebar takes kWidth pixels at the left only when shown; top bar and panel share the
    // remaining width, the panel below the top bar.
    const int left = showSidebar ? ChatSidebar::kWidth : 0;
    if (showSidebar)
        _sidebar->setGeometry(0, 0, ChatSidebar::kWidth, height());
    _topBar->setGeometry(left, 0, width() - left, _topBar->height());
    _panel->setGeometry(left, _topBar->height(), width() - left, height() - _topBar->height());
    // Narrow gives the open-drawer button, wide with a hidden sidebar the show-sidebar button,
    // wide with the sidebar shown none.
    const ChatTopBar::SidebarButton button = !wide              ? ChatTopBar::SidebarButton::openDrawer
                                             : !_sidebarVisible ? ChatTopBar::SidebarButton::showSidebar
                                                                : ChatTopBar::SidebarButton::none;
    _topBar->setState(button, wide, _chat.mode() == ConversationMode::agent, _settings.workspacePath());
    _drawer->setGeometry(rect());
}

void ChatScreen::resizeEvent(QResizeEvent*) {
    relayout();
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Back from another page: the cursor returns to the input box.
    if (!isAncestorOf(QApplication::focusWidget()))
        _panel->inputCard()->box()->setFocus();
}

// Never consumes an event; it only watches mouse events aimed at this screen or its descendants.
bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    // In the narrow layout a drag from the left edge opens the drawer.
    if (isWide() || _drawer->isOpen() || !isVisible())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Mapped from global coordinates because the event's own position is relative to whichever
    // child was hit.
    const QPoint pos = mapFromGlobal(mouse->globalPosition().toPoint());
    // A left press within 16 px of the left edge, below the top bar, starts tracking; a move more
    // than 40 px right opens the drawer, a release ends tracking. Press at x=5: x=46 opens it,
    // x=45 does not.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && pos.x() >= 0 &&
        pos.x() < 16 && pos.y() > _topBar->height())
        _edgeDragStart = pos.x();
    else if (type == QEvent::MouseMove && _edgeDragStart >= 0 && pos.x() - _edgeDragStart > 40) {
        // Reset before opening so one drag opens the drawer only once.
        _edgeDragStart = -1;
        openDrawer();
    } else if (type == QEvent::MouseButtonRelease)
        _edgeDragStart = -1;
    return false;
}

} // namespace quenda
