// The globe switch of the input box: shows whether web search is on and turns it on or off.
#include "widgets/chat/chat_panel.h"

#include "web_search/web_search_manager.h"
#include "widgets/chat/input_card.h"
#include "widgets/shared/icon_button.h"
#include "widgets/shared/toast.h"
#include "widgets/theme/app_theme.h"

#include <qcoro/qcorotask.h>

namespace quenda {

// Only the old manager's connections to this panel are dropped, so two managers never both refresh
// the button; the refresh also runs for none, which disables the switch.
void ChatPanel::setWebSearchManager(WebSearchManager* manager) {
    if (_webSearch)
        disconnect(_webSearch, nullptr, this, nullptr);
    _webSearch = manager;
    if (manager)
        connect(manager, &WebSearchManager::changed, this, &ChatPanel::refreshWebSearchButton);
    refreshWebSearchButton();
}

void ChatPanel::refreshWebSearchButton() {
    IconButton* button = _card->webSearchButton();
    const bool on = _webSearch && _webSearch->config().enabled;
    const AppTheme& theme = currentTheme();
    // Disabled while a save is running, which also keeps repeated taps from starting a second
    // save.
    button->setEnabled(_webSearch && !_webSearch->isSaving());
    button->setColors(on ? theme.scheme.primary : AppTheme::alpha(theme.scheme.onSurfaceVariant, 0.6));
    button->setToolTip(on ? QStringLiteral("网络搜索已开启") : QStringLiteral("网络搜索已关闭"));
}

void ChatPanel::onWebSearchToggleTapped() {
    if (!_webSearch || _webSearch->isSaving())
        return;
    const WebSearchConfig config = _webSearch->config();
    // The checks apply only when turning search on; turning it off always goes through. SearXNG
    // needs a base URL, every other service an API key, and whitespace alone counts as empty.
    if (!config.enabled) {
        const bool searxng = config.activeProvider == WebSearchProvider::searxng;
        const ProviderConfig& entry = config.activeProviderConfig();
        if (searxng && entry.baseUrl.trimmed().isEmpty()) {
            Toast::show(this, QStringLiteral("请先在网络搜索管理中配置 Base URL"));
            return;
        }
        if (!searxng && entry.apiKey.trimmed().isEmpty()) {
            Toast::show(this, QStringLiteral("请先在网络搜索管理中配置 API Key"));
            return;
        }
    }
    // Saving reads and writes one small file and ends without waiting for anything.
    _webSearch->save(config.copyWith(!config.enabled));
}

} // namespace quenda
