// Answering the last question again and sending an edited question, through the chat controller
// against a real local event-stream server and a real conversation store.
#include "chat/chat_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace quenda;
using namespace quenda::test;
using namespace std::chrono_literals;

namespace {

// The roles and texts of a request's messages after the system prompt.
std::vector<std::string> sentTexts(const RecordedRequest& request) {
    // Index 0, the system prompt, is skipped; each later message becomes "role:text", for example
    // "user:second, revised".
    std::vector<std::string> out;
    const Json messages = Json::parse(request.body)["messages"];
    for (size_t i = 1; i < messages.size(); ++i) {
        const Json& content = messages[i]["content"];
        // Plain string content is used as is; array content yields the text of its first part, the
        // parts after it being images; any other shape gives empty text.
        const std::string text = content.is_string()  ? content.get<std::string>()
                                 : content.is_array() ? content[0].value("text", std::string())
                                                      : std::string();
        out.push_back(messages[i]["role"].get<std::string>() + ":" + text);
    }
    return out;
}

// Uses the same "role:text" form as sentTexts so both lists compare directly; any role other than
// user is printed as assistant.
QStringList texts(const QList<ChatMessagePtr>& messages) {
    QStringList out;
    for (const ChatMessagePtr& m : messages)
        out << QString::fromLatin1(m->role == MessageRole::user ? "user:" : "assistant:") + m->content;
    return out;
}

} // namespace

class EditRegenerate : public ChatFixture {
protected:
    // Queues a one-delta reply before sending, because the server hands out its responses in
    // order.
    void exchange(const QString& question, const std::string& answer) {
        server.enqueue(ScriptedResponse::sse({sseDelta(answer), kSseDone}));
        send(question);
    }
    void regenerate() { QCoro::waitFor(chat->regenerateLastReply()); }
    void resend(const QString& id, const QString& text) { QCoro::waitFor(chat->resendEdited(id, text)); }
    // The conversation is reloaded under the current mode so the check also works in agent mode; a
    // current conversation must exist.
    ConversationPtr saved() { return store.loadConversation(chat->currentConversation()->id, chat->mode()); }
};

TEST_F(EditRegenerate, RegenerateReplacesTheLastReplyFromTheSameHistory) {
    // In the agent pass the conversation starts empty, because each mode keeps its own
    // conversation.
    for (const ConversationMode mode : {ConversationMode::ask, ConversationMode::agent}) {
        SCOPED_TRACE(mode == ConversationMode::ask ? "ask" : "agent");
        if (mode == ConversationMode::agent) {
            // Agent mode is given a workspace folder that exists before the switch.
            settings.workspace = dir.filePath("workspace");
            QDir().mkpath(settings.workspace);
            chat->onSettingsChanged(&settings);
            chat->switchMode(ConversationMode::agent);
        }
        // Request indices below are counted from here, so the ask pass's requests are skipped.
        const size_t before = server.requests().size();
        exchange("first", "one");
        exchange("second", "two");
        // The id shows the reply is replaced by a new message rather than edited in place.
        const QString oldReplyId = chat->messages().last()->id;
        EXPECT_TRUE(chat->canRegenerate());

        server.enqueue(
            ScriptedResponse::sse({sseDelta("two, "), sseDelta("again"), sseUsage(30, 4), kSseDone}));
        regenerate();

        EXPECT_EQ(texts(chat->messages()),
                  QStringList({"user:first", "assistant:one", "user:second", "assistant:two, again"}));
        EXPECT_NE(chat->messages().last()->id, oldReplyId);
        EXPECT_EQ(last().status, MessageStatus::done);
        if (mode == ConversationMode::ask) { // a tool turn's stream reports no usage
            EXPECT_EQ(last().outputTokens, 4);
        }
        EXPECT_FALSE(chat->isProcessing());

        // The same history went out again, by the mode's own path (tools only in Agent mode).
        const auto requests = server.requests();
        // Two exchanges and one regeneration make three requests.
        ASSERT_EQ(requests.size(), before + 3);
        // The regeneration sends the same history as the second exchange: the old reply "two" is
        // not sent.
        EXPECT_EQ(sentTexts(requests[before + 2]), sentTexts(requests[before + 1]));
        EXPECT_EQ(sentTexts(requests[before + 2]),
                  (std::vector<std::string>{"user:first", "assistant:one", "user:second"}));
        const Json body = Json::parse(requests[before + 2].body);
        // The tool list goes out only in agent mode.
        EXPECT_EQ(body.contains("tools"), mode == ConversationMode::agent);
        EXPECT_EQ(body["messages"][0], Json::parse(requests[before + 1].body)["messages"][0]);

        // Saved with the new reply in place of the old one.
        const ConversationPtr stored = saved();
        ASSERT_TRUE(stored);
        EXPECT_EQ(texts(stored->messages), texts(chat->messages()));
        // Regenerating leaves the title taken from the first question.
        EXPECT_EQ(stored->title, "first");
    }
}

TEST_F(EditRegenerate, FailedAndStoppedRepliesCanBeAnsweredAgain) {
    // A server error.
    server.enqueue(ScriptedResponse::httpStatus(503, R"({"error":{"message":"busy"}})"));
    send("hello");
    ASSERT_EQ(last().status, MessageStatus::error);
    // A failed reply can be answered again.
    EXPECT_TRUE(chat->canRegenerate());
    server.enqueue(ScriptedResponse::sse({sseDelta("hi"), kSseDone}));
    regenerate();
    EXPECT_EQ(texts(chat->messages()), QStringList({"user:hello", "assistant:hi"}));
    EXPECT_EQ(last().status, MessageStatus::done);
    // The new reply carries no leftover error type.
    EXPECT_FALSE(last().errorType.has_value());

    // A reply the user stopped: the partial text goes with it.
    ScriptedResponse slow = ScriptedResponse::sse({sseDelta("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    // Kept running so it can be stopped partway.
    auto running = chat->regenerateLastReply();
    ASSERT_TRUE(waitUntil([&] { return last().content == "partial"; }));
    EXPECT_FALSE(chat->canRegenerate()); // not while a reply is generated
    chat->stopGeneration();
    QCoro::waitFor(std::move(running));
    ASSERT_EQ(last().errorType, ErrorType::cancelled);
    server.enqueue(ScriptedResponse::sse({sseDelta("complete"), kSseDone}));
    regenerate();
    // The partial text is replaced, not continued.
    EXPECT_EQ(texts(chat->messages()), QStringList({"user:hello", "assistant:complete"}));
    EXPECT_EQ(texts(saved()->messages), texts(chat->messages()));
}

TEST_F(EditRegenerate, NothingToAnswerAgain) {
    EXPECT_FALSE(chat->canRegenerate()); // no conversation
    // Without a conversation the call returns without sending anything.
    regenerate();
    // Now a conversation exists, but it has no question to answer.
    chat->newChat();
    EXPECT_FALSE(chat->canRegenerate()); // no question
    regenerate();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(chat->messages().isEmpty());
}

TEST_F(EditRegenerate, EditingAQuestionDropsWhatFollowsItAndSendsTheNewText) {
    exchange("first", "one");
    // The image is pending when "second" is sent, so it belongs to the second question.
    ImageAttachment image;
    image.bytes = QByteArray("\x89PNG", 4);
    image.mimeType = "image/png";
    chat->addPendingImage(image);
    exchange("second", "two");
    exchange("third", "three");
    const QString secondId = chat->messages()[2]->id;
    // "second" at index 2 is followed by replies at indices 3 and 5, giving 2; "third" at index 4
    // is followed by one.
    EXPECT_EQ(chat->repliesAfter(secondId), 2);
    EXPECT_EQ(chat->repliesAfter(chat->messages()[4]->id), 1);
    EXPECT_EQ(chat->repliesAfter(chat->messages()[1]->id), -1); // a reply is not a question
    // An unknown id also gives -1.
    EXPECT_EQ(chat->repliesAfter("no-such-id"), -1);

    server.enqueue(ScriptedResponse::sse({sseDelta("two, revised"), kSseDone}));
    // The text is trimmed to "second, revised", and the three messages after it are dropped before
    // the new reply.
    resend(secondId, "  second, revised \n");

    EXPECT_EQ(texts(chat->messages()),
              QStringList({"user:first", "assistant:one", "user:second, revised", "assistant:two, revised"}));
    // The question keeps its image, and the request carries it.
    EXPECT_EQ(chat->messages()[2]->images.size(), 1);
    const RecordedRequest request = server.requests().back();
    EXPECT_EQ(sentTexts(request),
              (std::vector<std::string>{"user:first", "assistant:one", "user:second, revised"}));
    // Index 3 is the edited question (index 0 being the system prompt), and its second part is the
    // image.
    EXPECT_EQ(Json::parse(request.body)["messages"][3]["content"][1]["type"], "image_url");
    EXPECT_EQ(texts(saved()->messages), texts(chat->messages()));
    EXPECT_EQ(saved()->title, "first"); // a later question leaves the title alone
}

TEST_F(EditRegenerate, EditingTheFirstQuestionRetitlesOnlyATitleTakenFromIt) {
    exchange("What is a monad, explained for a newcomer?", "A monoid in the category of endofunctors.");
    // The title here is the question's first 30 characters followed by three dots.
    EXPECT_EQ(chat->currentConversation()->title, "What is a monad, explained for...");
    server.enqueue(ScriptedResponse::sse({sseDelta("A burrito."), kSseDone}));
    resend(chat->messages()[0]->id, "What is a functor?");
    // The edited question is short enough to become the whole title.
    EXPECT_EQ(saved()->title, "What is a functor?");
    EXPECT_EQ(texts(chat->messages()), QStringList({"user:What is a functor?", "assistant:A burrito."}));
}

TEST_F(EditRegenerate, RefusedEditsChangeNothing) {
    exchange("first", "one");
    const QStringList before = texts(chat->messages());
    const QString questionId = chat->messages()[0]->id;
    struct Case {
        const char* name;
        QString id;
        QString text;
    } cases[] = {
        {"unknown message", "no-such-id", "x"},
        {"a reply", chat->messages()[1]->id, "x"},
        {"empty text, no images", questionId, " \n\t"},
    };
    // The cases are an unknown id, a reply's id, and whitespace with no images.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resend(c.id, c.text);
        EXPECT_EQ(texts(chat->messages()), before);
    }
    // Only the first exchange's request went out; no refused edit reached the server.
    EXPECT_EQ(server.requests().size(), 1u);

    // Not while a reply is being generated.
    ScriptedResponse slow = ScriptedResponse::sse({sseDelta("partial")});
    slow.holdOpenAfter = true;
    server.enqueue(slow);
    auto running = chat->sendMessage("second");
    ASSERT_TRUE(waitUntil([&] { return last().content == "partial"; }));
    // Both an edit and a regeneration are refused while the reply streams.
    resend(questionId, "changed");
    regenerate();
    EXPECT_EQ(texts(chat->messages()).first(), "user:first");
    // Only the running send added a request.
    EXPECT_EQ(server.requests().size(), 2u);
    // Stopped and awaited so the test ends with no task still running.
    chat->stopGeneration();
    QCoro::waitFor(std::move(running));
}

TEST_F(EditRegenerate, StoredFilesKeepTheKeysOfAnOrdinarySend) {
    exchange("first", "one");
    // The keys of the stored file, in order: the conversation's and each message's.
    auto storedKeys = [&] {
        const QString name = chat->currentConversation()->id + ".json";
        QDirIterator it(dir.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_TRUE(it.hasNext());
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const Json json = Json::parse(file.readAll().toStdString());
        std::vector<std::string> keys;
        for (auto i = json.begin(); i != json.end(); ++i)
            keys.push_back(i.key());
        for (const Json& m : json["messages"]) {
            // The separator makes a key that moves between the conversation and a message change
            // the list.
            keys.push_back("--");
            for (auto i = m.begin(); i != m.end(); ++i)
                keys.push_back(i.key());
        }
        return keys;
    };
    // The baseline comes from an ordinary send.
    const auto ordinary = storedKeys();
    server.enqueue(ScriptedResponse::sse({sseDelta("uno"), kSseDone}));
    regenerate();
    // A regenerated reply is stored with the same keys.
    EXPECT_EQ(storedKeys(), ordinary);
    server.enqueue(ScriptedResponse::sse({sseDelta("eins"), kSseDone}));
    resend(chat->messages()[0]->id, "erste");
    // An edited question is stored with the same keys as well.
    EXPECT_EQ(storedKeys(), ordinary);
}
