// A reply with thinking: the thinking lands on the message apart from the reply, with the time it
// took, is stored only when present and never goes back to the model.
#include "chat/chat_fixture.h"
#include "support/model_api_server.h"

#include <QDir>

using namespace quenda;
using namespace quenda::test;

namespace {

// One stream event carrying only reasoning_content; it ends neither the choice nor the stream, so
// the caller adds the reply and the end marker.
std::string reasoningDelta(const std::string& text) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"reasoning_content", text}}}}})}}.dump() +
           "\n\n";
}

class ReasoningReply : public ChatFixture {};

} // namespace

TEST_F(ReasoningReply, ThinkingIsKeptApartTimedStoredAndNeverSentBack) {
    // Two thinking pieces, the reply text, usage and the end; the 60 ms given to the script is
    // what gives the thinking a measurable length.
    server.enqueue(ScriptedResponse::sse({reasoningDelta("Let me think"), reasoningDelta(" it over."),
                                          sseDelta("The answer."), sseUsage(10, 3), kSseDone},
                                         std::chrono::milliseconds(60)));
    server.enqueue(ScriptedResponse::sse({sseDelta("Plain."), kSseDone}));
    send("question");
    // Copied, not referenced: the next send adds messages and last() moves on.
    const ChatMessage thought = last();
    EXPECT_EQ(thought.content, "The answer.");
    // The pieces are joined in order, and none of the thinking leaks into content.
    EXPECT_EQ(thought.reasoning.value_or(""), "Let me think it over.");
    ASSERT_TRUE(thought.reasoningMs.has_value());
    EXPECT_GE(*thought.reasoningMs, 50); // from the first thought to the first word of the reply
    EXPECT_LT(*thought.reasoningMs, 5000);

    send("next");
    const ChatMessage plain = last();
    EXPECT_FALSE(plain.reasoning.has_value());
    // A reply without thinking leaves both keys out of storage entirely.
    const Json stored = plain.toStorageJson();
    EXPECT_FALSE(stored.contains("reasoning"));
    EXPECT_FALSE(stored.contains("reasoning_ms"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request carries the earlier reply's text but not its thinking.
    EXPECT_NE(requests[1].body.find("The answer."), std::string::npos);
    EXPECT_EQ(requests[1].body.find("Let me think"), std::string::npos);

    const auto saved = store.loadConversation(chat->currentConversation()->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    // Index 1 is the first assistant reply, after the first user message; both thinking fields
    // survive the reload.
    const ChatMessage& reloaded = *saved->messages[1];
    EXPECT_EQ(reloaded.reasoning, thought.reasoning);
    EXPECT_EQ(reloaded.reasoningMs, thought.reasoningMs);
}

TEST_F(ReasoningReply, ThinkingResumedAfterAToolCallIsANewParagraph) {
    const QString workspace = QDir(dir.path()).filePath("workspace");
    QDir().mkpath(workspace);
    settings.workspace = workspace;
    // The new workspace reaches the controller only through onSettingsChanged.
    chat->onSettingsChanged(&settings);
    chat->switchMode(ConversationMode::agent);
    const Json call = {{"index", 0},
                       {"id", "call_1"},
                       {"type", "function"},
                       {"function", {{"name", "list_directory"}, {"arguments", R"({"path":"."})"}}}};
    // First round: a thought, then a list_directory call; the second round answers after the tool
    // result, inside the same reply message.
    server.enqueue(ScriptedResponse::sse(
        {reasoningDelta("Look first."),
         "data: " +
             Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
             "\n\n",
         R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})"
         "\n\n",
         kSseDone}));
    server.enqueue(ScriptedResponse::sse({reasoningDelta("Now answer."), sseDelta("Empty."), kSseDone}));
    send("What is there?");
    const ChatMessage& reply = last();
    EXPECT_EQ(reply.status, MessageStatus::done);
    EXPECT_EQ(reply.content, "Empty.");
    // Thinking resumed after the tool call starts a new paragraph: the two parts are joined by a
    // blank line.
    EXPECT_EQ(reply.reasoning.value_or(""), "Look first.\n\nNow answer.");
    EXPECT_TRUE(reply.reasoningMs.has_value());
    // Neither request carries any thinking back.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.body.find("Look first."), std::string::npos);
}

TEST_F(ReasoningReply, TheModelsThinkingBudgetReachesItsRequests) {
    ModelApiServer gemini(ApiProvider::gemini);
    gemini.answerText({"One."});
    gemini.answerText({"Two."});
    ModelConfig& model = settings.addModel("g", gemini.apiBaseUrl(), "gemini-2.5-pro");
    model.provider = ApiProvider::gemini;
    model.thinkingBudget = 1024;
    settings.askId = "g";
    chat->onSettingsChanged(&settings);
    send("first");
    // The same model as added above, the last in the list; clearing the budget must drop the
    // thinking settings from the next request.
    settings.modelList.last().thinkingBudget.reset(); // the user cleared the field
    chat->onSettingsChanged(&settings);
    send("second");
    const auto requests = gemini.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Json::parse(requests[0].body)["generationConfig"]["thinkingConfig"].dump(),
              R"({"includeThoughts":true,"thinkingBudget":1024})");
    // With no budget the whole generationConfig object is left out, not sent empty.
    EXPECT_FALSE(Json::parse(requests[1].body).contains("generationConfig"));
}
