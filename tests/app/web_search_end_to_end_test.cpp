// Ask mode with web search in the real application: the globe switch of the input box turns
// search on for a SearXNG service (a local server), the model (a local streaming server) asks for
// "web_search", the app searches and sends the results back, and the answer with its sources is
// saved with the call. With QUENDA_SCREENSHOT_DIR set it keeps a picture of the answer.

#include "app/real_app.h"
#include "support/sse_server.h"
#include "web_search/search_server.h"
#include "web_search/web_search_store.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

TEST(WebSearchEndToEnd, askModeSearchesThroughTheGlobeSwitchAndAnswersWithSources) {
    ASSERT_TRUE(hasTool("Xvfb") && hasTool("xdotool"));
    SearchServer search;
    search.answer(200, R"({"results":[{"title":"Quenda 2.0 released","url":"https://news.example/quenda",)"
                       R"("content":"Rendered diagrams and web search."}]})");
    SseServer model;
    const Json call = {
        {"index", 0},
        {"id", "call_search"},
        {"type", "function"},
        {"function", {{"name", "web_search"}, {"arguments", R"({"query":"quenda release"})"}}}};
    model.enqueue(ScriptedResponse::sse({chatDelta({{"tool_calls", Json::array({call})}}),
                                         chatDelta(Json::object(), "tool_calls"), "data: [DONE]\n\n"},
                                        std::chrono::milliseconds(30)));
    model.enqueue(ScriptedResponse::sse(
        {chatDelta({{"content",
                     "Quenda 2.0 is out.\n\n来源:\n- [Quenda 2.0 released](https://news.example/quenda)"}}),
         "data: [DONE]\n\n"},
        std::chrono::milliseconds(30)));

    QTemporaryDir appDir;
    {
        // The width of the model chip places the globe.
        auto settings = settingsWithLocalModel(appDir.path(), model.baseUrl(), QStringLiteral("QA Local"));
        // A SearXNG service is configured but search is off until the user turns it on.
        WebSearchConfig searchConfig;
        searchConfig = searchConfig.copyWith(false, WebSearchProvider::searxng)
                           .updateProviderConfig(WebSearchProvider::searxng, {QString(), search.baseUrl()});
        WebSearchStore(appDir.path(), settings->crypto()).save(searchConfig);
    }

    RealApp app(appDir.path());
    ASSERT_TRUE(app.started());
    QThread::msleep(800);
    // The globe switch of the input box, right of the model and mode chips.
    app.clickAt(566, 664);
    ASSERT_TRUE(waitUntil(
        [&] { return WebSearchStore(appDir.path(), storedSettings(appDir.path())->crypto()).load().enabled; },
        5000))
        << "the globe switch did not turn search on\n"
        << app.output();

    app.typeLine(QStringLiteral("what is new in quenda"));
    ASSERT_TRUE(waitUntil([&] { return model.requests().size() >= 2; }, 30000))
        << "model requests: " << model.requests().size() << "\n"
        << app.output();
    const std::vector<RecordedRequest> requests = model.requests();
    const Json first = Json::parse(requests[0].body);
    ASSERT_EQ(first["tools"].size(), 1u);
    EXPECT_EQ(first["tools"][0]["function"]["name"], "web_search");
    ASSERT_GE(search.requests().size(), 1u);
    EXPECT_EQ(search.requests()[0].path, "/search");
    EXPECT_EQ(search.requests()[0].param("q"), "quenda release");
    const Json second = Json::parse(requests[1].body);
    const Json& toolMessage = second["messages"].back();
    EXPECT_EQ(toolMessage["role"], "tool");
    EXPECT_NE(toolMessage.dump().find("Quenda 2.0 released"), std::string::npos) << toolMessage.dump();

    QString saved;
    EXPECT_TRUE(waitForSaved(appDir.path(), QStringLiteral("ask"), QStringLiteral("Quenda 2.0 is out."),
                             saved, 10000))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("web_search")));
    QThread::msleep(400);
    app.screenshot(QStringLiteral("web_search_answer.png"));
}

} // namespace
} // namespace quenda::test
