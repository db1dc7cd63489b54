// Ask mode with web search in the real application: the globe switch of the input box turns
// search on for a SearXNG service (a local server), the model (a local streaming server) asks for
// "web_search", the app searches and sends the results back, and the answer with its sources is
// saved with the call. With QUENDA_SCREENSHOT_DIR set it keeps a picture of the answer.

#include "app/real_app.h"
#include "controllers/settings_provider.h"
#include "support/sse_server.h"
#include "utils/config_crypto.h"
#include "web_search/search_server.h"
#include "web_search/web_search_store.h"

#include <QTemporaryDir>

namespace quenda::test {
namespace {

const QByteArray kKey = "quenda-e2e-key-0123456789abcdef!";

std::string sseEvent(const Json& delta, const char* finish = nullptr) {
    Json choice = {{"index", 0}, {"delta", delta}};
    if (finish)
        choice["finish_reason"] = finish;
    return "data: " + Json{{"choices", Json::array({choice})}}.dump() + "\n\n";
}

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
    model.enqueue(ScriptedResponse::sse({sseEvent({{"tool_calls", Json::array({call})}}),
                                         sseEvent(Json::object(), "tool_calls"), "data: [DONE]\n\n"},
                                        std::chrono::milliseconds(30)));
    model.enqueue(ScriptedResponse::sse(
        {sseEvent({{"content",
                    "Quenda 2.0 is out.\n\n来源:\n- [Quenda 2.0 released](https://news.example/quenda)"}}),
         "data: [DONE]\n\n"},
        std::chrono::milliseconds(30)));

    QTemporaryDir appDir;
    {
        auto settings = SettingsProvider::create(appDir.path(), ConfigCrypto(kKey));
        ModelConfig config;
        config.id = QStringLiteral("local");
        config.name = QStringLiteral("QA Local"); // the width of the model chip places the globe
        config.baseUrl = model.baseUrl();
        config.apiKey = QStringLiteral("sk-e2e");
        config.model = QStringLiteral("e2e-model");
        settings->addModel(config);
        settings->setAskModel(config.id);
        // A SearXNG service is configured but search is off until the user turns it on.
        WebSearchConfig searchConfig;
        searchConfig = searchConfig.copyWith(false, WebSearchProvider::searxng)
                           .updateProviderConfig(WebSearchProvider::searxng, {QString(), search.baseUrl()});
        WebSearchStore(appDir.path(), settings->crypto()).save(searchConfig);
    }

    RealApp app(appDir.path(), kKey);
    ASSERT_TRUE(app.started());
    QThread::msleep(800);
    // The globe switch of the input box, right of the model and mode chips.
    app.clickAt(566, 664);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto settings = SettingsProvider::create(appDir.path(), ConfigCrypto(kKey));
            return WebSearchStore(appDir.path(), settings->crypto()).load().enabled;
        },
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

    const QString folder = QDir(appDir.path()).filePath(QStringLiteral("conversations/ask"));
    QString saved;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const QFileInfo& f : QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(f.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly))
                    saved = QString::fromUtf8(file.readAll());
                if (saved.contains(QStringLiteral("Quenda 2.0 is out.")))
                    return true;
            }
            return false;
        },
        10000))
        << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("web_search")));
    QThread::msleep(400);
    app.screenshot(QStringLiteral("web_search_answer.png"));
}

} // namespace
} // namespace quenda::test
