// End to end against a third-party OpenAI-compatible mock server from npm: the chat controller
// sends, the peer streams the echo back, the assistant message finishes.
#include "chat/chat_fixture.h"
#include "support/node_peer.h"
#include "support/test_paths.h"

using namespace quenda;
using namespace quenda::test;

TEST(MockLlmPeer, ReplyStreamsIntoAFinishedAssistantMessage) {
    const quint16 port = freePort();
    QProcessEnvironment env;
    env.insert("HOST", "127.0.0.1");
    env.insert("PORT", QString::number(port));
    NodePeer peer("@dwmkerr/mock-llm/dist/main.js", {}, env, port);
    ASSERT_TRUE(peer.started());

    QTemporaryDir dir;
    ConversationService store(dir.path());
    TestSettings settings;
    settings.addModel("mock", QStringLiteral("http://127.0.0.1:%1/v1").arg(port), "mock-model");
    settings.askId = "mock";
    ChatProvider chat(store);
    chat.onSettingsChanged(&settings);

    QCoro::waitFor(chat.sendMessage("Hello mock, 你好"));
    ASSERT_EQ(chat.messages().size(), 2);
    const ChatMessage& reply = *chat.messages().last();
    EXPECT_EQ(reply.status, MessageStatus::done) << reply.errorMessage.value_or("").toStdString();
    EXPECT_EQ(reply.content, "Hello mock, 你好"); // the peer echoes the last user message
    EXPECT_FALSE(chat.isProcessing());
    EXPECT_FALSE(reply.inputTokens.has_value()); // the peer reports no usage, so none is recorded
    EXPECT_TRUE(store.loadConversation(chat.currentConversation()->id, ConversationMode::ask));
}
