#include "app/app_controllers.h"

#include "utils/app_directories.h"

namespace quenda {

AppControllers AppControllers::create() {
    std::unique_ptr<SettingsProvider> settings = SettingsProvider::create();
    return create(std::move(settings), AppDirectories::getAppSupportDirectory());
}

AppControllers AppControllers::create(std::unique_ptr<SettingsProvider> settings, const QString& appFolder) {
    AppControllers c;
    c.settings = std::move(settings);
    c.conversations = std::make_unique<ConversationService>(appFolder);
    c.chat = std::make_unique<ChatProvider>(*c.conversations);
    SettingsProvider* s = c.settings.get();
    ChatProvider* chat = c.chat.get();
    QObject::connect(s, &SettingsProvider::changed, chat, [s, chat] { chat->onSettingsChanged(s); });
    chat->onSettingsChanged(s);
    return c;
}

AppControllers::~AppControllers() {
    // The chat controller closes its model connection before the stores go.
    if (chat)
        chat->dispose();
    chat.reset();
}

} // namespace quenda
