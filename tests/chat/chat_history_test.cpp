// Opening, starting, leaving, deleting and exporting conversations through the chat controller.
#include "chat/chat_fixture.h"

using namespace quenda;
using namespace quenda::test;

namespace {

ConversationPtr storedConversation(ConversationService& store, ConversationMode mode, const QString& id,
                                   const QString& modelId, const QString& workspace = {}) {
    auto c = std::make_shared<Conversation>(mode);
    c->id = id;
    c->title = "stored " + id;
    c->modelId = modelId;
    if (!workspace.isEmpty())
        c->workspacePath = workspace;
    c->updatedAt = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    c->messages.append(std::make_shared<ChatMessage>(MessageRole::user, "question " + id));
    auto reply = std::make_shared<ChatMessage>(MessageRole::assistant, "answer " + id);
    reply->inputTokens = 6400;
    c->messages.append(reply);
    store.saveConversation(*c);
    return c;
}

} // namespace

TEST_F(ChatFixture, FirstMessageGivesTheTitleCutAtThirtyUnits) {
    server.enqueue(ScriptedResponse::sse({sseDelta("ok"), kSseDone}));
    const QString longText = QString(31, QChar(0x597D)); // 31 characters
    send(longText);
    EXPECT_EQ(chat->currentConversation()->title, QString(30, QChar(0x597D)) + "...");
    send("second message keeps the title");
    EXPECT_EQ(chat->currentConversation()->title, QString(30, QChar(0x597D)) + "...");
}

TEST_F(ChatFixture, OpeningAConversationRestoresItsModelAndWorkspace) {
    settings.addModel("m2", server.baseUrl());
    settings.addModel("off", server.baseUrl()).enabled = false;
    storedConversation(store, ConversationMode::agent, "a1", "m2", "/work/space");
    storedConversation(store, ConversationMode::agent, "a2", "off");
    chat->switchMode(ConversationMode::agent);
    ASSERT_EQ(chat->conversations().size(), 2); // the history was loaded

    QCoro::waitFor(chat->loadChat("a1"));
    EXPECT_EQ(chat->currentConversation()->id, "a1");
    EXPECT_EQ(settings.agentId, "m2");
    EXPECT_EQ(settings.workspace, "/work/space");
    EXPECT_EQ(settings.askId, "m1"); // the other mode's choice is untouched
    EXPECT_NEAR(chat->contextUsage(), 6400.0 / 128000, 1e-9);

    QCoro::waitFor(chat->loadChat("a2"));
    EXPECT_EQ(settings.agentId, "m2"); // a disabled model is not selected
    QCoro::waitFor(chat->loadChat("missing"));
    EXPECT_EQ(chat->currentConversation()->id, "a2");
}

TEST_F(ChatFixture, LeavingAConversationDoesNotMoveItUpTheHistory) {
    storedConversation(store, ConversationMode::ask, "old", "m1");
    chat->loadHistory();
    QCoro::waitFor(chat->loadChat("old"));
    const QDateTime before = chat->currentConversation()->updatedAt;
    chat->newChat();
    EXPECT_TRUE(chat->currentConversation()->messages.isEmpty());
    EXPECT_EQ(chat->currentConversation()->modelId, "m1");
    const ConversationPtr reread = store.loadConversation("old", ConversationMode::ask);
    EXPECT_EQ(reread->updatedAt, before);
    // An empty new conversation is never written.
    chat->newChat();
    EXPECT_EQ(store.loadConversationList(ConversationMode::ask).size(), 1);
}

TEST_F(ChatFixture, NewAgentConversationTakesTheWorkspace) {
    settings.workspace = "/projects/x";
    chat->onSettingsChanged(&settings);
    chat->switchMode(ConversationMode::agent);
    chat->newChat();
    EXPECT_EQ(chat->currentConversation()->workspacePath, "/projects/x");
    chat->switchMode(ConversationMode::ask);
    chat->newChat();
    EXPECT_FALSE(chat->currentConversation()->workspacePath.has_value());
}

TEST_F(ChatFixture, DeletingTheOpenConversationOpensTheNextOne) {
    storedConversation(store, ConversationMode::ask, "1", "m1");
    storedConversation(store, ConversationMode::ask, "2", "m1");
    storedConversation(store, ConversationMode::ask, "3", "m1");
    chat->loadHistory();
    QCoro::waitFor(chat->loadChat("2"));
    QCoro::waitFor(chat->deleteChats({"2", "3"}));
    ASSERT_TRUE(chat->currentConversation());
    EXPECT_EQ(chat->currentConversation()->id, "1");
    EXPECT_EQ(chat->currentConversation()->messages.size(), 2); // opened, not just listed
    EXPECT_EQ(store.loadConversationList(ConversationMode::ask).size(), 1);
    QCoro::waitFor(chat->deleteChat("1"));
    ASSERT_TRUE(chat->currentConversation());
    EXPECT_TRUE(chat->currentConversation()->messages.isEmpty()); // a fresh one
    EXPECT_TRUE(chat->conversations().isEmpty());
}

TEST_F(ChatFixture, DeletingTheConversationBeingAnsweredDoesNotBringItBack) {
    ScriptedResponse slow = ScriptedResponse::sse({sseDelta("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    auto task = chat->sendMessage("question");
    ASSERT_TRUE(waitUntil([&] { return last().content == "partial"; }));
    const QString id = chat->currentConversation()->id;
    QCoro::waitFor(chat->deleteChat(id));
    QCoro::waitFor(task);
    EXPECT_FALSE(store.loadConversation(id, ConversationMode::ask));
    EXPECT_FALSE(chat->isProcessing());
}

TEST_F(ChatFixture, ExportsReadTheStoredConversation) {
    storedConversation(store, ConversationMode::ask, "e1", "m1");
    const auto md = chat->buildExportMarkdown("e1");
    ASSERT_TRUE(md.has_value());
    EXPECT_EQ(md->fileName, "stored_e1.md");
    EXPECT_TRUE(md->text.contains("### 助手\n\nanswer e1\n"));
    const auto json = chat->buildExportJson("e1");
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(Json::parse(json->text.toStdString())["messages"].size(), 2u);
    EXPECT_FALSE(chat->buildExportMarkdown("nope").has_value());
}
