/*
 * Creates the application's controllers in a fixed order, wires them together, and tears them down
 * in an order that keeps each still-used dependency alive. The search index hears of every save
 * and delete through the conversation store's listener. The skill controller follows the settings'
 * workspace path. The chat controller is refreshed with the settings, skills and web search
 * manager whenever any of the three changes, and once at start. Move assignment and destruction
 * both go through release(), which disposes the chat controller first and the settings store last.
 */
#include "app/app_controllers.h"

#include "mcp/stdio_mcp_transport.h"
#include "utils/app_directories.h"

#include <QDir>

namespace quenda {

AppControllers AppControllers::create() {
    std::unique_ptr<SettingsProvider> settings = SettingsProvider::create();
    return create(std::move(settings), AppDirectories::getAppSupportDirectory());
}

AppControllers AppControllers::create(std::unique_ptr<SettingsProvider> settings, const QString& appFolder) {
    AppControllers c;
    c.settings = std::move(settings);
    c.conversations = std::make_unique<ConversationService>(appFolder);
    c.search = std::make_unique<ConversationSearchIndex>();
    // The listener lambdas hold this raw pointer, so release() clears the listener before it
    // destroys the index.
    ConversationSearchIndex* search = c.search.get();
    c.conversations->setListener(
        {[search](const Conversation& conversation) { search->conversationSaved(conversation); },
         [search](const QString& id, ConversationMode mode) { search->conversationDeleted(id, mode); }});
    // The listener is installed before the build, so saves and deletes that come after it also
    // reach the index.
    search->build(*c.conversations);
    c.webSearch = std::make_unique<WebSearchManager>(WebSearchStore(appFolder, c.settings->crypto()));
    c.webSearch->load(); // reads the file and ends without waiting for anything
    // The servers are only read here; they connect once the window shows.
    c.mcp = std::make_unique<McpService>(QDir(appFolder).filePath(QStringLiteral("mcp_config.json")));
    c.mcp->load();
    // The skill controller follows the settings' workspace; it loads when that changes.
    c.skills = std::make_unique<SkillProvider>(appFolder + QStringLiteral("/skills_config.json"));
    c.chat = std::make_unique<ChatProvider>(*c.conversations);
    c.chat->setMcpService(c.mcp.get());
    // These raw pointers stay valid when AppControllers is moved, because moving a unique_ptr
    // moves ownership only, not the object.
    SettingsProvider* s = c.settings.get();
    WebSearchManager* webSearch = c.webSearch.get();
    SkillProvider* skills = c.skills.get();
    ChatProvider* chat = c.chat.get();
    // With skills as the context object, the connection ends when the skill controller is
    // destroyed.
    QObject::connect(s, &SettingsProvider::changed, skills,
                     [s, skills] { skills->updateWorkspacePath(s->workspacePath()); });
    // The signal only reports later changes, so the current workspace is pushed once here.
    skills->updateWorkspacePath(s->workspacePath());
    const auto refresh = [s, webSearch, skills, chat] {
        chat->onSettingsChanged(s);
        chat->setSkillProvider(skills);
        chat->onWebSearchManagerChanged(webSearch);
    };
    // Chat is the context object, so these three connections end when the chat controller is
    // destroyed.
    QObject::connect(s, &SettingsProvider::changed, chat, refresh);
    QObject::connect(webSearch, &WebSearchManager::changed, chat, refresh);
    QObject::connect(skills, &SkillProvider::changed, chat, refresh);
    // The first call gives the chat controller the current state before any signal fires.
    refresh();
    return c;
}

// The guard makes self-move a no-op; release() shuts down this object's own controllers in order
// before it takes over the other's.
AppControllers& AppControllers::operator=(AppControllers&& other) {
    if (this != &other) {
        release();
        settings = std::move(other.settings);
        conversations = std::move(other.conversations);
        search = std::move(other.search);
        webSearch = std::move(other.webSearch);
        mcp = std::move(other.mcp);
        skills = std::move(other.skills);
        chat = std::move(other.chat);
    }
    return *this;
}

void AppControllers::release() {
    // The chat controller closes its model connection (and saves) before the stores go.
    if (chat)
        chat->dispose();
    chat.reset();
    if (webSearch)
        webSearch->dispose();
    webSearch.reset();
    // Every MCP server process ends with the application: asked first, killed after a grace.
    if (mcp) {
        mcp->dispose();
        mcp.reset();
        // Runs only when an MCP service existed, after it has been disposed and destroyed.
        StdioMcpTransport::endAllChildren(std::chrono::milliseconds(1500));
    }
    skills.reset();
    if (conversations)
        conversations->setListener({});
    search.reset();
    conversations.reset();
    // Settings go last; skills and chat, which were connected to its signal, are already gone.
    settings.reset();
}

AppControllers::~AppControllers() {
    // On a moved-from object every pointer is null, so release() does nothing.
    release();
}

} // namespace quenda
