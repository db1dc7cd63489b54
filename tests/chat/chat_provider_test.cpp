// Sending, streaming, stopping and failing through the chat controller, against a real local
// event-stream server and a real conversation store.
#include "chat/chat_fixture.h"
#include "utils/atomic_file.h"

using namespace quenda;
using namespace quenda::test;
using namespace std::chrono_literals;

TEST_F(ChatFixture, ReplyStreamsIntoTheAssistantMessageAndIsSaved) {
    // Five events arrive 60ms apart, so the controller reports changes between deltas; the usage
    // event carries 42 input and 3 output tokens.
    server.enqueue(ScriptedResponse::sse(
        {sseDelta("Hello"), sseDelta(", "), sseDelta("world"), sseUsage(42, 3), kSseDone}, 60ms));
    QStringList seen; // the assistant text at every notification
    QObject::connect(chat.get(), &ChatProvider::changed, [&] {
        // The guard keeps last() off an empty list when a change is reported before any message
        // exists.
        if (!chat->messages().isEmpty())
            seen << chat->messages().last()->content;
    });
    // The surrounding spaces must be trimmed away: the stored question and the request text are
    // both "hi there".
    send("  hi there  ");

    const QList<ChatMessagePtr> messages = chat->messages();
    // One user question and one assistant reply, with no system message in the visible list.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0]->role, MessageRole::user);
    EXPECT_EQ(messages[0]->content, "hi there");
    const ChatMessage& reply = *messages[1];
    EXPECT_EQ(reply.content, "Hello, world");
    EXPECT_EQ(reply.status, MessageStatus::done);
    // The token counts come from the usage event, not from counting the deltas.
    EXPECT_EQ(reply.inputTokens, 42);
    EXPECT_EQ(reply.outputTokens, 3);
    EXPECT_FALSE(chat->isProcessing());
    // The streaming buffer is emptied once the reply is final, so only the message holds the text.
    EXPECT_TRUE(chat->streamingContent().isEmpty());
    EXPECT_TRUE(seen.contains("Hello") && seen.contains("Hello, ")); // partial text was visible
    // Usage is input tokens over a 128000-token window: 42 / 128000 ≈ 0.000328.
    EXPECT_NEAR(chat->contextUsage(), 42.0 / 128000, 1e-9);

    // The request carried the history and the ask system prompt.
    const Json body = Json::parse(server.requests().at(0).body);
    // Index 0 is the system prompt, so the user's question sits at index 1.
    EXPECT_TRUE(
        body["messages"][0]["content"].get<std::string>().starts_with("You are a helpful assistant."));
    EXPECT_EQ(body["messages"][1]["content"], "hi there");
    // Only the system prompt and the question go out; the assistant message being filled is not
    // part of the history.
    EXPECT_EQ(body["messages"].size(), 2u);

    // Saved, titled and listed.
    const ConversationPtr saved =
        store.loadConversation(chat->currentConversation()->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    // The title is taken from the trimmed first question.
    EXPECT_EQ(saved->title, "hi there");
    EXPECT_EQ(saved->messages.last()->content, "Hello, world");
    EXPECT_EQ(saved->modelId, "m1");
    ASSERT_EQ(chat->askConversations().size(), 1);
}

TEST_F(ChatFixture, EmptyInputIsIgnoredButImagesAloneAreSent) {
    // Whitespace-only text with no pending images sends nothing and does not even create a
    // conversation.
    send("   \t ");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(chat->currentConversation());

    server.enqueue(ScriptedResponse::sse({sseDelta("a cat"), kSseDone}));
    ImageAttachment image;
    // Four arbitrary bytes are enough, because the image is only forwarded and never decoded here.
    image.bytes = QByteArray("\x89PNG", 4);
    chat->addPendingImage(image);
    // Empty text is accepted because an image is pending.
    send("");
    ASSERT_EQ(server.requests().size(), 1u);
    const Json user = Json::parse(server.requests()[0].body)["messages"][1];
    // With images the content becomes an array whose first part is the text, here empty, and whose
    // second part is the image.
    EXPECT_EQ(user["content"][0]["text"], "");
    EXPECT_EQ(user["content"][1]["type"], "image_url");
    // Pending images move onto the sent question and the pending list is emptied.
    EXPECT_TRUE(chat->pendingImages().isEmpty());
    EXPECT_EQ(chat->messages().first()->images.size(), 1);
    EXPECT_EQ(chat->currentConversation()->title, ""); // the first user message had no text
}

TEST_F(ChatFixture, PendingImagesAreLimitedToFive) {
    // The sixth add is dropped once five images are pending.
    for (int i = 0; i < 6; ++i)
        chat->addPendingImage(ImageAttachment{});
    EXPECT_EQ(chat->pendingImages().size(), 5);
    // Index 5 is one past the end of five images and -1 is negative, so neither removes anything.
    chat->removePendingImage(5);
    chat->removePendingImage(-1);
    EXPECT_EQ(chat->pendingImages().size(), 5);
    // A valid index removes exactly one image: 5 becomes 4.
    chat->removePendingImage(0);
    EXPECT_EQ(chat->pendingImages().size(), 4);
}

TEST_F(ChatFixture, StopKeepsThePartialTextAsCancelled) {
    std::vector<std::string> pieces;
    // Thirty pieces "w0 " to "w29 " make 110 characters in all, delivered over about 1.8 seconds.
    for (int i = 0; i < 30; ++i)
        pieces.push_back(sseDelta("w" + std::to_string(i) + " "));
    server.enqueue(ScriptedResponse::sse(pieces, 60ms));
    // The task is kept rather than awaited so the test can stop the reply while it streams.
    auto task = chat->sendMessage("write a lot");
    // Six characters means at least "w0 w1 " has arrived.
    ASSERT_TRUE(waitUntil([&] { return last().content.size() >= 6; }));
    chat->stopGeneration();
    EXPECT_FALSE(chat->isProcessing()); // at once
    // Taken right after stopping; the later equality shows that no text was appended after the
    // stop.
    const QString partial = last().content;
    QCoro::waitFor(task);

    const ChatMessage& reply = last();
    EXPECT_EQ(reply.status, MessageStatus::error);
    EXPECT_EQ(reply.errorType, ErrorType::cancelled);
    EXPECT_EQ(reply.errorMessage, "用户主动停止"); // not the closed connection's complaint
    EXPECT_EQ(reply.content, partial);
    // Far below the 110 characters of the full reply, so the stop really cut the stream short.
    EXPECT_LT(reply.content.size(), 40);
    const ConversationPtr saved =
        store.loadConversation(chat->currentConversation()->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messages.last()->errorType, ErrorType::cancelled);
    EXPECT_EQ(saved->messages.last()->content, partial);
    // Stopping closes the client's connection, and the server sees exactly one disconnect.
    EXPECT_TRUE(waitUntil([&] { return server.clientDisconnects() == 1; }));
}

TEST_F(ChatFixture, AStoppedReplyNeverTouchesTheNextTurn) {
    // One delta and then an open connection with no end marker, so this reply ends only through a
    // stop.
    ScriptedResponse slow = ScriptedResponse::sse({sseDelta("old ")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    server.enqueue(ScriptedResponse::sse({sseDelta("new "), sseDelta("reply"), kSseDone}, 150ms));
    auto first = chat->sendMessage("first");
    ASSERT_TRUE(waitUntil([&] { return last().content == "old "; }));
    chat->stopGeneration();
    // The user sends again at once, before the stopped reply has wound down.
    auto second = chat->sendMessage("second");
    EXPECT_TRUE(chat->isProcessing());
    // The first task's clean-up must leave the processing flag alone, because that flag now
    // belongs to the second turn.
    QCoro::waitFor(first);
    EXPECT_TRUE(chat->isProcessing()); // the old turn's end did not end the new one
    QCoro::waitFor(second);
    const QList<ChatMessagePtr> messages = chat->messages();
    // The first question, the cancelled reply, the second question and the new reply, in that
    // order.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[1]->content, "old ");
    EXPECT_EQ(messages[1]->errorType, ErrorType::cancelled);
    EXPECT_EQ(messages[3]->content, "new reply");
    EXPECT_EQ(messages[3]->status, MessageStatus::done);
    EXPECT_FALSE(chat->isProcessing());
}

TEST_F(ChatFixture, AnErrorFollowedByMoreTextStaysAnError) {
    // Twenty malformed events are enough to reach the parse-failure limit before any valid delta
    // arrives.
    std::vector<std::string> pieces(20, "data: {not json\n\n");
    pieces.push_back(sseDelta("still "));
    pieces.push_back(sseDelta("coming"));
    server.enqueue(ScriptedResponse::sse(pieces)); // and no end marker
    send("x");
    EXPECT_EQ(last().status, MessageStatus::error);
    // The parse-failure text is kept even though valid deltas follow.
    EXPECT_EQ(last().errorMessage, "SSE 解析失败次数过多，请稍后重试");
    // Deltas arriving after the error are still appended, while the status stays an error.
    EXPECT_EQ(last().content, "still coming");
}

TEST_F(ChatFixture, HttpFailuresAreClassified) {
    struct Case {
        int status;
        const char* body;
        ErrorType type;
    } cases[] = {
        {401, R"({"error":"Incorrect API key provided"})", ErrorType::apiError},
        {429, "Too Many Requests", ErrorType::apiError},
        {503, "Service Unavailable", ErrorType::serverError},
        {418, "teapot", ErrorType::unknown},
    };
    for (const Case& c : cases) {
        server.enqueue(ScriptedResponse::httpStatus(c.status, c.body));
        // All four cases run in one conversation, each adding a question and a failed reply.
        send("x");
        EXPECT_EQ(last().status, MessageStatus::error);
        EXPECT_EQ(last().errorType, c.type) << c.status;
        // The message is built as "HTTP <status>: <body>", for example "HTTP 429: Too Many
        // Requests".
        EXPECT_EQ(last().errorMessage, QStringLiteral("HTTP %1: %2").arg(c.status).arg(c.body));
    }
    // Failed replies are left out of the next request's history.
    server.enqueue(ScriptedResponse::sse({sseDelta("ok"), kSseDone}));
    send("again");
    const Json messages = Json::parse(server.requests().back().body)["messages"];
    // The count is one system prompt plus four earlier questions plus "again"; none of the four
    // error replies is sent.
    EXPECT_EQ(messages.size(), 6u); // system + five user messages
}

TEST_F(ChatFixture, ServerThatNeverAnswersTimesOut) {
    // The new limit is stored here but only reaches a client built afterwards, which is why the
    // key is changed below.
    chat->setRequestTimeout(300ms);
    chat->onSettingsChanged(&settings);
    settings.modelList[0].apiKey = "changed"; // force a rebuild with the short limit
    chat->onSettingsChanged(&settings);
    ScriptedResponse silent;
    // The server takes the request but never sends a response head, so only the time limit can end
    // it.
    silent.neverAnswer = true;
    server.enqueue(silent);
    send("hello?");
    EXPECT_EQ(last().errorMessage, "请求超时");
    // The time-out text is classed as a network error.
    EXPECT_EQ(last().errorType, ErrorType::network);
}

TEST_F(ChatFixture, SwitchingModeDuringAReplyEndsItAsDone) {
    ScriptedResponse slow = ScriptedResponse::sse({sseDelta("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    auto task = chat->sendMessage("question");
    ASSERT_TRUE(waitUntil([&] { return last().content == "partial"; }));
    // The pointer is kept to inspect the ask conversation after the view has moved to agent mode.
    const ConversationPtr askConversation = chat->currentConversation();
    // A mode switch ends the running reply at once, as done rather than cancelled, and writes the
    // mode back to settings.
    chat->switchMode(ConversationMode::agent);
    EXPECT_FALSE(chat->isProcessing());
    EXPECT_EQ(settings.savedMode, ConversationMode::agent);
    EXPECT_FALSE(chat->currentConversation()); // the other mode has its own
    // The task finishes after the switch, and its final text still lands in the ask conversation.
    QCoro::waitFor(task);
    EXPECT_EQ(askConversation->messages.last()->status, MessageStatus::done);
    EXPECT_EQ(askConversation->messages.last()->content, "partial");
    const ConversationPtr saved = store.loadConversation(askConversation->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messages.last()->content, "partial");
    chat->switchMode(ConversationMode::ask);
    // The same object is shown again, not a fresh copy loaded from the store.
    EXPECT_EQ(chat->currentConversation(), askConversation); // coming back shows it again
}

TEST_F(ChatFixture, ChangingTheInactiveSideDoesNotRebuildTheClient) {
    // A second server that only the ask model points to.
    SseServer other;
    chat->switchMode(ConversationMode::agent);
    // The ask side is changed while agent mode is active, so the agent client must keep its
    // server.
    settings.addModel("m2", other.baseUrl());
    settings.askId = "m2";
    chat->onSettingsChanged(&settings);
    server.enqueue(ScriptedResponse::sse({sseDelta("agent side"), kSseDone}));
    send("x");
    // The agent request still reached the original server.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(other.requests().empty());

    other.enqueue(ScriptedResponse::sse({sseDelta("ask side"), kSseDone}));
    // Switching back to ask mode picks up the changed model and its server.
    chat->switchMode(ConversationMode::ask);
    send("y");
    EXPECT_EQ(other.requests().size(), 1u);
}

TEST_F(ChatFixture, SettingsModeIsTakenOnlyOnce) {
    settings.savedMode = ConversationMode::agent;
    // A new controller on the same store starts from its own default mode.
    ChatProvider fresh(store);
    // The first settings delivery adopts the saved mode.
    fresh.onSettingsChanged(&settings);
    EXPECT_EQ(fresh.mode(), ConversationMode::agent);
    settings.savedMode = ConversationMode::ask;
    // Later deliveries leave the mode alone even when the saved mode differs.
    fresh.onSettingsChanged(&settings);
    EXPECT_EQ(fresh.mode(), ConversationMode::agent);
}

TEST_F(ChatFixture, SaveFailureIsReportedNotLost) {
    QStringList failures;
    // Each failure message is collected so the count of failed writes can be checked.
    QObject::connect(chat.get(), &ChatProvider::saveFailed, [&](const QString& m) { failures << m; });
    // A file where the conversations folder should be makes every write fail.
    writeFileAtomically(dir.filePath("conversations"), "not a folder");
    server.enqueue(ScriptedResponse::sse({sseDelta("reply"), kSseDone}));
    // Failing writes do not stop the reply from streaming in.
    send("x");
    EXPECT_EQ(last().content, "reply");
    EXPECT_EQ(failures.size(), 2); // when the question was sent, and when the reply ended
}
