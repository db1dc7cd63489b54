// Ask mode with web search and the agent's "web_search" tool, through the chat controller against
// a real local model server that asks for searches and a real local search service.
#include "chat/chat_fixture.h"
#include "controllers/system_prompt.h"
#include "web_search/search_server.h"
#include "web_search/web_search_manager.h"

#include <QDir>

using namespace quenda;
using namespace quenda::test;

namespace {

// Builds the streamed model turn that asks for one `web_search` call. It emits a chunk with a
// single tool call, a chunk ending with `finish_reason` `tool_calls`, then `kSseDone`, each event
// followed by a blank line.
std::string searchCall(const std::string& id, const std::string& query) {
    Json call = {{"index", 0},
                 {"id", id},
                 {"type", "function"},
                 {"function", {{"name", "web_search"}, {"arguments", Json{{"query", query}}.dump()}}}};
    return "data: " +
           Json{{"choices", Json::array({{{"delta", {{"tool_calls", Json::array({call})}}}}})}}.dump() +
           "\n\n" + R"(data: {"choices":[{"delta":{},"finish_reason":"tool_calls"}]})" + "\n\n" + kSseDone;
}

class SearchTurn : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        const QString base = search.baseUrl();
        // `setEndpoints` is static, so it is shared by every manager. All four entries point at
        // the local search service so no real service is contacted.
        WebSearchManager::setEndpoints({base, base, base, base});
        // The service answers every search with one result. Its `content` field reappears as
        // `snippet` in the tool result checked below.
        search.answer(
            200,
            R"({"results":[{"title":"Qt 6.8 released","url":"https://qt.example/6.8","content":"LTS"}]})");
    }
    // Clears the shared endpoints so later tests do not inherit the local address.
    void TearDown() override { WebSearchManager::setEndpoints({}); }

    // The fixture keeps ownership of the manager and the chat only receives a raw pointer. A blank
    // key still enables search but makes the call fail.
    void useSearch(bool enabled, const QString& key = "tv-key") {
        WebSearchConfig config;
        config.enabled = enabled;
        config = config.updateProviderConfig(WebSearchProvider::tavily, {key, ""});
        manager = WebSearchManager::fromConfig(config);
        chat->onWebSearchManagerChanged(manager.get());
    }

    SearchServer search;
    std::unique_ptr<WebSearchManager> manager;
};

} // namespace

// Two scripted responses are queued: the first asks for a search, the second is the answer given
// once the tool result is back, hence exactly two model requests.
TEST_F(SearchTurn, AskModeOffersOnlyTheSearchToolAndAnswersFromItsResults) {
    useSearch(true);
    server.enqueue(ScriptedResponse::sse({searchCall("call_s", "qt release")}));
    server.enqueue(ScriptedResponse::sse(
        {sseDelta("Qt 6.8 is out.\n\n来源:\n- [Qt 6.8 released](https://qt.example/6.8)"), kSseDone}));
    send("What is new in Qt?");

    const ChatMessage& reply = last();
    EXPECT_EQ(reply.status, MessageStatus::done);
    EXPECT_TRUE(reply.content.startsWith("Qt 6.8 is out."));
    ASSERT_EQ(reply.toolCalls.size(), 1);
    EXPECT_EQ(reply.toolCalls[0].name, "web_search");
    EXPECT_TRUE(reply.toolCalls[0].isSuccess);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const Json first = Json::parse(requests[0].body);
    // In Ask mode the request offers exactly one tool, the web search definition, alongside the
    // Ask system prompt.
    ASSERT_EQ(first["tools"].size(), 1u);
    EXPECT_EQ(first["tools"][0], webSearchToolDefinition());
    EXPECT_EQ(toQ(first["messages"][0]["content"].get<std::string>()), askSystemPrompt());
    const Json toolMessage = Json::parse(requests[1].body)["messages"].back();
    EXPECT_EQ(toolMessage["role"], "tool");
    // The tool message content is itself a JSON string. It carries success, the query, results
    // renamed to title/url/snippet, and a count of 1.
    const Json result = Json::parse(toolMessage["content"].get<std::string>());
    EXPECT_EQ(result.dump(),
              Json::parse(R"({"success":true,"query":"qt release","results":[{"title":"Qt 6.8 released",
        "url":"https://qt.example/6.8","snippet":"LTS"}],"count":1})")
                  .dump());
    EXPECT_EQ(Json::parse(search.requests().back().body)["query"], "qt release");

    // Saved as an Ask conversation with its search call.
    const ConversationPtr saved =
        store.loadConversation(chat->currentConversation()->id, ConversationMode::ask);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->messages.last()->toolCalls.size(), 1);
}

TEST_F(SearchTurn, AFailedSearchIsAFailedCallAndTheTurnGoesOn) {
    // A key of only spaces is rejected before any search request. The call is recorded as failed
    // with an error JSON, the model is asked again, and the turn still ends as done.
    useSearch(true, "  ");
    server.enqueue(ScriptedResponse::sse({searchCall("call_s", "anything")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("I could not search."), kSseDone}));
    send("Search please");
    const ChatMessage& reply = last();
    EXPECT_EQ(reply.status, MessageStatus::done);
    ASSERT_EQ(reply.toolCalls.size(), 1);
    EXPECT_FALSE(reply.toolCalls[0].isSuccess);
    EXPECT_EQ(Json::parse(reply.toolCalls[0].result->toStdString()),
              Json::parse(R"({"success":false,"error":"Exception: Tavily 需要 API Key"})"));
    EXPECT_TRUE(search.requests().empty());
}

TEST_F(SearchTurn, WithSearchOffAskModeSendsPlainRequests) {
    useSearch(false);
    server.enqueue(ScriptedResponse::sse({sseDelta("Hi"), kSseDone}));
    send("Hello");
    const Json first = Json::parse(server.requests().at(0).body);
    // With search disabled, Ask requests carry no `tools` key at all.
    EXPECT_FALSE(first.contains("tools"));
    EXPECT_EQ(last().content, "Hi");
}

TEST_F(SearchTurn, AgentModeOffersTheSearchToolLastOnlyWhileEnabled) {
    // Agent mode needs an existing workspace before it sends, so one is created and applied first.
    const QString workspace = QDir(dir.path()).filePath("ws");
    QDir().mkpath(workspace);
    settings.workspace = workspace;
    chat->onSettingsChanged(&settings);
    chat->switchMode(ConversationMode::agent);

    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        useSearch(enabled);
        chat->newChat();
        // Requests from earlier iterations stay on the server, so `before` points at the first
        // request of this turn.
        const size_t before = server.requests().size();
        if (enabled) {
            server.enqueue(ScriptedResponse::sse({searchCall("call_a", "agent query")}));
            server.enqueue(ScriptedResponse::sse({sseDelta("done"), kSseDone}));
        } else {
            server.enqueue(ScriptedResponse::sse({sseDelta("done"), kSseDone}));
        }
        send("Look it up");
        const Json first = Json::parse(server.requests().at(before).body);
        // Enabling search adds `web_search` as a twelfth tool at the end. Without it the list is
        // 11 tools ending with `run_command`.
        ASSERT_EQ(first["tools"].size(), enabled ? 12u : 11u);
        EXPECT_EQ(first["tools"].back()["function"]["name"], enabled ? "web_search" : "run_command");
        if (enabled) {
            ASSERT_EQ(last().toolCalls.size(), 1);
            EXPECT_TRUE(last().toolCalls[0].isSuccess);
        }
    }
}

TEST_F(SearchTurn, AnsweringAgainSearchesAgainLikeASend) {
    useSearch(true);
    server.enqueue(ScriptedResponse::sse({searchCall("call_1", "qt release")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("Qt 6.8."), kSseDone}));
    send("What is new in Qt?");
    ASSERT_EQ(last().toolCalls.size(), 1);

    server.enqueue(ScriptedResponse::sse({searchCall("call_2", "qt 6.8 news")}));
    server.enqueue(ScriptedResponse::sse({sseDelta("Qt 6.8 is an LTS release."), kSseDone}));
    // Regenerating replaces the last reply, so the message count stays at 2 and the only tool call
    // is the new one.
    QCoro::waitFor(chat->regenerateLastReply());

    ASSERT_EQ(chat->messages().size(), 2);
    EXPECT_EQ(last().content, "Qt 6.8 is an LTS release.");
    ASSERT_EQ(last().toolCalls.size(), 1);
    EXPECT_EQ(last().toolCalls[0].id, "call_2");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // The third request, the first of the regeneration, repeats the first request's tools and
    // messages exactly. The earlier reply and its tool exchange are therefore not sent again.
    const Json again = Json::parse(requests[2].body);
    EXPECT_EQ(again["tools"], Json::parse(requests[0].body)["tools"]);
    EXPECT_EQ(again["messages"], Json::parse(requests[0].body)["messages"]);
    EXPECT_EQ(Json::parse(search.requests().back().body)["query"], "qt 6.8 news");
}
