// "网络搜索管理" in the sidebar and the drawer, and the globe switch of the input box.
#include "screens/chat_screen.h"

#include "widgets/chat/chat_panel.h"
#include "widgets/chat/chat_sidebar.h"
#include "widgets/web_search/web_search_manager_dialog.h"

#include <QPointer>
#include <QTimer>

namespace quenda {

void ChatScreen::setWebSearchManager(WebSearchManager* manager) {
    _webSearch = manager;
    _panel->setWebSearchManager(manager);
    for (ChatSidebar* sidebar : {_sidebar, _drawerSidebar}) {
        for (SidebarEntry* entry : sidebar->entries()) {
            if (entry->label() != QStringLiteral("网络搜索管理"))
                continue;
            entry->setEnabled(manager != nullptr);
            const bool fromDrawer = sidebar == _drawerSidebar;
            disconnect(entry, &SidebarEntry::clicked, this, nullptr);
            connect(entry, &SidebarEntry::clicked, this,
                    [this, fromDrawer] { openWebSearchDialog(fromDrawer); });
        }
    }
}

void ChatScreen::openWebSearchDialog(bool fromDrawer) {
    if (!_webSearch)
        return;
    if (!fromDrawer) {
        showWebSearchManagerDialog(this, *_webSearch);
        return;
    }
    // From the drawer: close it first and open the dialog after the next frame.
    closeDrawer();
    QPointer<ChatScreen> self(this);
    QTimer::singleShot(16, this, [self] {
        if (self && self->_webSearch)
            showWebSearchManagerDialog(self, *self->_webSearch);
    });
}

} // namespace quenda
