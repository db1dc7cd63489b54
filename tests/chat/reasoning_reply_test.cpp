// A reply with thinking: the thinking lands on the message apart from the reply, with the time it
// took, is stored only when present and never goes back to the model.
#include "chat/chat_fixture.h"

using namespace quenda;
using namespace quenda::test;

namespace {

std::string reasoningDelta(const std::string& text) {
    return "data: " +
           Json{{"choices", Json::array({{{"index", 0}, {"delta", {{"reasoning_content", text}}}}})}}.dump() +
           "\n\n";
}

class ReasoningReply : public ChatFixture {};

} // namespace

TEST_F(ReasoningReply, ThinkingIsKeptApartTimedStoredAndNeverSentBack) {
    server.enqueue(ScriptedResponse::sse({reasoningDelta("Let me think"), reasoningDelta(" it over."),
                                          sseDelta("The answer."), sseUsage(10, 3), kSseDone},
                                         std::chrono::milliseconds(60)));
    server.enqueue(ScriptedResponse::sse({sseDelta("Plain."), kSseDone}));
    send("question");
    const ChatMessage thought = last();
    EXPECT_EQ(thought.content, "The answer.");
    EXPECT_EQ(thought.reasoning.value_or(""), "Let me think it over.");
    ASSERT_TRUE(thought.reasoningMs.has_value());
    EXPECT_GE(*thought.reasoningMs, 50); // from the first thought to the first word of the reply
    EXPECT_LT(*thought.reasoningMs, 5000);

    send("next");
    const ChatMessage plain = last();
    EXPECT_FALSE(plain.reasoning.has_value());
    const Json stored = plain.toStorageJson();
    EXPECT_FALSE(stored.contains("reasoning"));
    EXPECT_FALSE(stored.contains("reasoning_ms"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("The answer."), std::string::npos);
    EXPECT_EQ(requests[1].body.find("Let me think"), std::string::npos);

    const auto saved = store.loadConversation(chat->currentConversation()->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    const ChatMessage& reloaded = *saved->messages[1];
    EXPECT_EQ(reloaded.reasoning, thought.reasoning);
    EXPECT_EQ(reloaded.reasoningMs, thought.reasoningMs);
}
