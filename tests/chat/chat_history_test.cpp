// Opening, starting, leaving, deleting and exporting conversations through the chat controller.
#include "chat/chat_fixture.h"
#include "controllers/settings_provider.h"
#include "utils/config_crypto.h"

using namespace quenda;
using namespace quenda::test;

namespace {

// Writes a conversation of one question and one answer straight to the store and returns it. The
// title "stored <id>" feeds the export file name. The answer's 6400 input tokens give a known
// context share, and the fixed updatedAt shows whether the entry was rewritten later.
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

// 0x597D is a single UTF-16 unit, so 31 of them exceed the 30-unit limit: the title keeps 30 and
// gains "...". The second send shows that only the first message sets the title.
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
    // addModel returns a reference, so the new model is switched off in place.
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
    // The last reply's 6400 input tokens over 128000 give a share of 0.05.
    EXPECT_NEAR(chat->contextUsage(), 6400.0 / 128000, 1e-9);

    // a2 names the disabled model "off", so agentId stays at m2. An id with no stored conversation
    // leaves the open conversation as it was.
    QCoro::waitFor(chat->loadChat("a2"));
    EXPECT_EQ(settings.agentId, "m2"); // a disabled model is not selected
    QCoro::waitFor(chat->loadChat("missing"));
    EXPECT_EQ(chat->currentConversation()->id, "a2");
}

// Merely opening and then leaving a conversation must not rewrite it, so its updatedAt on disk
// stays the same.
TEST_F(ChatFixture, LeavingAConversationDoesNotMoveItUpTheHistory) {
    storedConversation(store, ConversationMode::ask, "old", "m1");
    chat->loadHistory();
    QCoro::waitFor(chat->loadChat("old"));
    const QDateTime before = chat->currentConversation()->updatedAt;
    chat->newChat();
    EXPECT_TRUE(chat->currentConversation()->messages.isEmpty());
    // The new conversation takes the mode's current model.
    EXPECT_EQ(chat->currentConversation()->modelId, "m1");
    const ConversationPtr reread = store.loadConversation("old", ConversationMode::ask);
    EXPECT_EQ(reread->updatedAt, before);
    // An empty new conversation is never written.
    chat->newChat();
    // Only "old" is on disk; neither empty conversation was saved.
    EXPECT_EQ(store.loadConversationList(ConversationMode::ask).size(), 1);
}

// The changed workspace reaches the controller through onSettingsChanged. Only an agent
// conversation takes it; an ask conversation has no workspace at all.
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

// Deleting the open conversation together with another opens the remaining one with its messages
// loaded. Deleting that last one leaves a new empty conversation and an empty history.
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

// holdOpenAfter keeps the stream open after "partial", so the reply is still streaming when the
// conversation is deleted. The turn that ends afterwards must not write the conversation back.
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

// Exports read from the store: e1 was never opened. The Markdown file name comes from the title
// "stored e1" with the space turned into an underscore. An unknown id yields no value.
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

namespace {

// A reply that sends its first words and then stays open.
ScriptedResponse heldReply(const std::string& firstWords) {
    ScriptedResponse response = ScriptedResponse::sse({sseDelta(firstWords)});
    response.holdOpenAfter = true;
    return response;
}

} // namespace

// The conversation reaches the disk as soon as the message is sent, before the first chunk.
// Closing then saves the partial reply as a cancelled error.
TEST_F(ChatFixture, TheQuestionIsSavedWhenSentAndThePartialReplyWhenClosing) {
    server.enqueue(heldReply("partial "));
    auto task = chat->sendMessage("question one");
    const QString id = chat->currentConversation()->id;
    // On disk before any answer arrives: the question and the reply as it stands.
    ConversationPtr saved = store.loadConversation(id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->messages.size(), 2);
    EXPECT_EQ(saved->messages[0]->content, "question one");
    // The reply is saved while it is still streaming.
    EXPECT_EQ(saved->messages[1]->status, MessageStatus::streaming);
    EXPECT_EQ(chat->conversations().size(), 1); // listed in the history at once

    ASSERT_TRUE(waitUntil([&] { return last().content == "partial "; }));
    chat->dispose(); // the application closes
    saved = store.loadConversation(id, ConversationMode::ask);
    ASSERT_EQ(saved->messages.size(), 2);
    EXPECT_EQ(saved->messages[1]->content, "partial ");
    EXPECT_EQ(saved->messages[1]->status, MessageStatus::error);
    EXPECT_EQ(saved->messages[1]->errorType, ErrorType::cancelled);
    // The send task still has to be awaited after dispose before the fixture is torn down.
    QCoro::waitFor(task);
}

// When the conversation opens, a reply stored as streaming becomes a cancelled error and keeps its
// text.
TEST_F(ChatFixture, AReplyCutOffInAnEarlierRunOpensAsStopped) {
    // What a killed run leaves behind: the reply still marked as streaming.
    auto c = std::make_shared<Conversation>(ConversationMode::ask);
    c->messages.append(std::make_shared<ChatMessage>(MessageRole::user, "asked"));
    c->messages.append(
        std::make_shared<ChatMessage>(MessageRole::assistant, "half an ans", MessageStatus::streaming));
    store.saveConversation(*c);
    chat->loadHistory();
    QCoro::waitFor(chat->loadChat(c->id));
    EXPECT_EQ(last().status, MessageStatus::error);
    EXPECT_EQ(last().errorType, ErrorType::cancelled);
    EXPECT_EQ(last().content, "half an ans");
    EXPECT_FALSE(chat->isProcessing());
}

// A new conversation left during its first reply stays in the history and on disk with the text
// streamed so far.
TEST_F(ChatFixture, ANewConversationLeftDuringItsFirstReplyStays) {
    server.enqueue(heldReply("first words"));
    auto task = chat->sendMessage("first question");
    const QString id = chat->currentConversation()->id;
    ASSERT_TRUE(waitUntil([&] { return last().content == "first words"; }));
    chat->newChat();
    QCoro::waitFor(task);
    ASSERT_EQ(chat->conversations().size(), 1);
    EXPECT_EQ(chat->conversations()[0]->id, id);
    const ConversationPtr saved = store.loadConversation(id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messages[0]->content, "first question");
    EXPECT_EQ(saved->messages[1]->content, "first words");
}

// A conversation that is no longer on show keeps only its history entry in memory: its messages are
// freed (also those of one whose reply ended after it was left) and read from disk when it opens again.
TEST_F(ChatFixture, ConversationsLeftKeepOnlyTheirEntryInMemory) {
    storedConversation(store, ConversationMode::ask, "stored", "m1");
    chat->loadHistory();
    server.enqueue(ScriptedResponse::sse({sseDelta("first answer"), kSseDone}));
    send("first question");
    const QString id = chat->currentConversation()->id;
    // The weak_ptrs watch the message objects without owning them, so expired() shows whether the
    // controller released them.
    const std::weak_ptr<ChatMessage> answer = chat->messages().last();
    server.enqueue(heldReply("late answer"));
    auto task = chat->sendMessage("second question");
    ASSERT_TRUE(waitUntil([&] { return last().content == "late answer"; }));
    const std::weak_ptr<ChatMessage> lateAnswer = chat->messages().last();

    // The second turn is still streaming when "stored" opens; awaiting the task lets that reply
    // finish after its conversation was left.
    QCoro::waitFor(chat->loadChat("stored")); // leaves the conversation while it is answered
    QCoro::waitFor(task);
    const std::weak_ptr<ChatMessage> storedAnswer = chat->messages().last();
    // Leaving "stored" as well means all three watched answers belong to conversations that are no
    // longer on show.
    chat->newChat();

    EXPECT_TRUE(answer.expired());
    EXPECT_TRUE(lateAnswer.expired());
    EXPECT_TRUE(storedAnswer.expired());
    ASSERT_EQ(chat->conversations().size(), 2);
    for (const ConversationPtr& entry : chat->conversations()) {
        EXPECT_TRUE(entry->messages.isEmpty()) << entry->id.toStdString();
        // The entries keep a message count without their messages: four for the two-turn
        // conversation and two for the stored one.
        EXPECT_EQ(entry->messageCount(), entry->id == id ? 4 : 2) << entry->id.toStdString();
    }
    // The conversation just answered is at index 0 and takes its title from its first question.
    EXPECT_EQ(chat->conversations()[0]->title, "first question");

    QCoro::waitFor(chat->loadChat(id));
    ASSERT_EQ(chat->messages().size(), 4);
    EXPECT_EQ(chat->messages()[1]->content, "first answer");
    EXPECT_EQ(chat->messages()[3]->content, "late answer");
    EXPECT_EQ(chat->conversations()[0]->messages.size(), 4); // the one on show is whole
}

// Uses the real SettingsProvider with its changed signal wired to the controller, so every setter
// call notifies the chat controller while the call is still running.
TEST(ConversationWorkspace, OpeningOrChangingFoldersNeverMovesAConversation) {
    // The real settings store, which notifies the chat controller inside every write.
    QTemporaryDir dir;
    SseServer server;
    ConversationService store(dir.filePath("app"));
    auto settings = SettingsProvider::create(dir.filePath("settings"),
                                             ConfigCrypto(QByteArray("quenda-test-key-0123456789abcdef")));
    for (const char* id : {"m1", "m2"}) {
        ModelConfig m;
        m.id = id;
        m.name = id;
        m.baseUrl = server.baseUrl();
        m.apiKey = "sk-test";
        m.model = "test-model";
        settings->addModel(m);
    }
    settings->setAgentModel("m1");
    settings->setWorkspacePath("/ws/current");
    ChatProvider chat(store);
    SettingsProvider* s = settings.get();
    QObject::connect(s, &SettingsProvider::changed, &chat, [s, &chat] { chat.onSettingsChanged(s); });
    chat.onSettingsChanged(s);
    chat.switchMode(ConversationMode::agent);
    storedConversation(store, ConversationMode::agent, "a1", "m2", "/ws/a1");

    // Opening a conversation of another model and folder brings both back, and keeps its folder.
    QCoro::waitFor(chat.loadChat("a1"));
    EXPECT_EQ(chat.currentConversation()->workspacePath, "/ws/a1");
    EXPECT_EQ(settings->activeAgentModelId(), "m2");
    // Opening a1 writes its model and folder into the settings. The notification this triggers
    // must not write a folder back onto a1.
    EXPECT_EQ(settings->workspacePath(), "/ws/a1");

    // Choosing another folder for the next conversation leaves this one in its own.
    settings->setWorkspacePath("/ws/new");
    chat.newChat();
    // On disk a1 keeps /ws/a1 after the settings folder changed, while the new conversation takes
    // /ws/new.
    EXPECT_EQ(store.loadConversation("a1", ConversationMode::agent)->workspacePath, "/ws/a1");
    EXPECT_EQ(chat.currentConversation()->workspacePath, "/ws/new");
    // The controller is disposed explicitly before the local objects are destroyed.
    chat.dispose();
}
