// The five search services' request and answer formats, against a real local HTTP server, and
// the manager's failures, limits and connection test.
#include "web_search/search_server.h"
#include "web_search/web_search_manager.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace quenda;
using namespace quenda::test;

namespace {

using Outcome = std::variant<QList<SearchResult>, QString>;

// QCoro's waitFor never returns from a task that throws: the failure is caught in a coroutine of
// our own and handed back as text.
QCoro::Task<Outcome> captured(WebSearchManager* manager, QString query) {
    // Any thrown exception becomes its what() text. The tests then match that text by prefix, such
    // as "Exception: ...".
    try {
        QList<SearchResult> results = co_await manager->search(query);
        co_return results;
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
}

class WebSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const QString base = server.baseUrl();
        // All four endpoint slots point at the one local server, so each service's request lands
        // there. SearXNG takes its address from the configuration instead. TearDown clears the
        // slots so later tests start from the defaults.
        WebSearchManager::setEndpoints({base, base, base, base});
    }
    void TearDown() override { WebSearchManager::setEndpoints({}); }

    // SearXNG is set up with a base URL and every other service with an API key, so one text
    // argument fills whichever field the provider reads. The config returned is the one that
    // updateProviderConfig gives back with this entry stored.
    WebSearchConfig configFor(WebSearchProvider provider, const QString& keyOrUrl, int limit = 5) {
        WebSearchConfig config;
        config.enabled = true;
        config.activeProvider = provider;
        config.resultLimit = limit;
        ProviderConfig entry;
        if (provider == WebSearchProvider::searxng)
            entry.baseUrl = keyOrUrl;
        else
            entry.apiKey = keyOrUrl;
        return config.updateProviderConfig(provider, entry);
    }

    // Runs a search and returns its results, or its error text.
    Outcome run(const WebSearchConfig& config, const QString& query = "qt 6") {
        // A fresh manager is built for every call, with a 5 s timeout. waitFor blocks until the
        // captured task ends.
        auto manager = WebSearchManager::fromConfig(config);
        manager->setTimeout(5000);
        return QCoro::waitFor(captured(manager.get(), query));
    }

    // A new server is made for each test, so every test starts with an empty request log and the
    // default 200 "{}" answer.
    SearchServer server;
};

std::string tenResults(const char* listKey, const char* urlKey, const char* snippetKey) {
    Json list = Json::array();
    for (int i = 0; i < 10; ++i)
        list.push_back({{"title", "T" + std::to_string(i)},
                        {urlKey, "https://e/" + std::to_string(i)},
                        {snippetKey, "S" + std::to_string(i)}});
    return Json{{listKey, list}}.dump();
}

struct ProviderCase {
    WebSearchProvider provider;
    const char* method;
    const char* path;
    std::string answer;
    // Tavily, SerpAPI and Brave expect all ten results back even though the limit is 3. Serper and
    // SearXNG expect the limit applied to the list in the answer.
    qsizetype expectedCount; // with a result limit of 3 and ten results in the answer
};

} // namespace

TEST_F(WebSearch, EachServiceIsAskedInItsOwnFormatAndItsAnswerIsMapped) {
    const ProviderCase cases[] = {
        {WebSearchProvider::tavily, "POST", "/search", tenResults("results", "url", "content"), 10},
        {WebSearchProvider::serper, "POST", "/search", tenResults("organic", "link", "snippet"), 3},
        {WebSearchProvider::serpApi, "GET", "/search.json", tenResults("organic_results", "link", "snippet"),
         10},
        {WebSearchProvider::searxng, "GET", "/sx/search", tenResults("results", "url", "content"), 3},
        {WebSearchProvider::brave, "GET", "/res/v1/web/search",
         Json{{"web", Json::parse(tenResults("results", "url", "description"))}}.dump(), 10},
    };
    for (const ProviderCase& c : cases) {
        SCOPED_TRACE(webSearchProviderName(c.provider).toStdString());
        server.answer(200, c.answer);
        // Counting requests before and after shows that each search sends exactly one request.
        const size_t before = server.requests().size();
        // The key carries spaces so that trimming can be checked. The SearXNG address has a
        // subpath and a lang query of its own, so the test can check that the path is kept and the
        // query replaced.
        const QString setting =
            c.provider == WebSearchProvider::searxng ? server.baseUrl() + "/sx/?lang=de" : "  key-123  ";
        // A query with CJK text checks that non-ASCII characters reach the service unchanged, both
        // in JSON bodies and in URL parameters.
        const auto outcome = run(configFor(c.provider, setting, 3), "量子 computing");
        ASSERT_TRUE(std::holds_alternative<QList<SearchResult>>(outcome))
            << std::get<QString>(outcome).toStdString();
        const auto& results = std::get<QList<SearchResult>>(outcome);
        ASSERT_EQ(results.size(), c.expectedCount);
        EXPECT_EQ(results[1].title, "T1");
        EXPECT_EQ(results[1].url, "https://e/1");
        EXPECT_EQ(results[1].snippet, "S1");

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const SearchRequest& r = requests.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.header("Accept"), "application/json");
        switch (c.provider) {
        case WebSearchProvider::tavily: {
            EXPECT_EQ(r.header("Authorization"), "Bearer key-123"); // trimmed
            EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
            const Json body = Json::parse(r.body);
            // Both sides are parsed and dumped again, so spacing in the literal does not matter.
            // Every field and value must still match.
            EXPECT_EQ(body.dump(),
                      Json::parse(R"({"query":"量子 computing","search_depth":"basic","max_results":3,
                "topic":"general","include_answer":false,"include_raw_content":false,"include_images":false})")
                          .dump());
            break;
        }
        case WebSearchProvider::serper:
            EXPECT_EQ(r.header("X-API-KEY"), "key-123");
            EXPECT_EQ(Json::parse(r.body), Json::parse(R"({"q":"量子 computing"})"));
            break;
        case WebSearchProvider::serpApi:
            EXPECT_EQ(r.param("engine"), "google");
            EXPECT_EQ(r.param("q"), "量子 computing");
            EXPECT_EQ(r.param("api_key"), "key-123");
            // The limit of 3 is sent as num for SerpAPI and as count for Brave.
            EXPECT_EQ(r.param("num"), "3");
            break;
        case WebSearchProvider::searxng:
            // The base URL's own query is replaced.
            EXPECT_EQ(r.param("q"), "量子 computing");
            EXPECT_EQ(r.param("format"), "json");
            // param() returns an empty string for an absent parameter, so this confirms that
            // lang=de from the base URL was not sent.
            EXPECT_EQ(r.param("lang"), "");
            break;
        case WebSearchProvider::brave:
            EXPECT_EQ(r.header("X-Subscription-Token"), "key-123");
            EXPECT_EQ(r.param("count"), "3");
            EXPECT_EQ(r.param("offset"), "0");
            break;
        }
    }
}

TEST_F(WebSearch, SearxngBaseUrlWithAndWithoutTrailingSlashQueryTheSamePath) {
    server.answer(200, R"({"results":[]})");
    // Base URLs with and without a trailing slash must both reach /search, never //search.
    run(configFor(WebSearchProvider::searxng, server.baseUrl() + "/"));
    run(configFor(WebSearchProvider::searxng, server.baseUrl()));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/search");
    EXPECT_EQ(requests[1].path, "/search");
}

TEST_F(WebSearch, MissingFieldsAndListsReadAsEmpty) {
    server.answer(200, R"({"results":[{"url":"https://a"},{"title":"B"},7,{"title":null,"content":3}]})");
    const auto outcome = run(configFor(WebSearchProvider::tavily, "k"));
    const auto& results = std::get<QList<SearchResult>>(outcome);
    // The bare 7 is skipped, which leaves three results. A missing or null title reads as
    // "Untitled", and a missing url or snippet reads as empty.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].title, "Untitled");
    EXPECT_EQ(results[0].url, "https://a");
    EXPECT_EQ(results[1].url, "");
    EXPECT_EQ(results[1].snippet, "");
    EXPECT_EQ(results[2].title, "Untitled");

    server.answer(200, R"({"something":"else"})");
    // An answer without the service's list gives no results instead of an error.
    EXPECT_TRUE(std::get<QList<SearchResult>>(run(configFor(WebSearchProvider::brave, "k"))).isEmpty());
}

TEST_F(WebSearch, FailuresReadAsTheServiceSaysAndNeverShowTheKey) {
    struct Case {
        const char* name;
        WebSearchConfig config;
        int status;
        std::string body;
        QString expected; // prefix of the error text
    };
    // This config is valid in every other way, so the enabled flag alone makes it fail.
    WebSearchConfig disabled = configFor(WebSearchProvider::tavily, "k");
    disabled.enabled = false;
    const QString base = server.baseUrl();
    // A key or URL made only of spaces counts as missing. HTTP failures report the status and its
    // standard reason phrase, not the body. Format errors name the request URL, which is checked
    // only up to q=; the key check below ensures the api_key value never appears.
    const Case cases[] = {
        {"disabled", disabled, 200, "{}", "Exception: 网络搜索未启用"},
        {"tavily key", configFor(WebSearchProvider::tavily, "   "), 200, "{}",
         "Exception: Tavily 需要 API Key"},
        {"serper key", configFor(WebSearchProvider::serper, ""), 200, "{}", "Exception: Serper 需要 API Key"},
        {"serpapi key", configFor(WebSearchProvider::serpApi, ""), 200, "{}",
         "Exception: SerpAPI 需要 API Key"},
        {"searxng url", configFor(WebSearchProvider::searxng, " "), 200, "{}",
         "Exception: SearXNG 需要 Base URL"},
        {"brave key", configFor(WebSearchProvider::brave, ""), 200, "{}", "Exception: Brave 需要 API Key"},
        {"401", configFor(WebSearchProvider::tavily, "secret-key-1"), 401, R"({"detail":"bad key"})",
         "Exception: HTTP 401: Unauthorized"},
        {"500", configFor(WebSearchProvider::serper, "secret-key-1"), 500, "oops",
         "Exception: HTTP 500: Internal Server Error"},
        {"array", configFor(WebSearchProvider::serpApi, "secret-key-1"), 200, "[1,2]",
         "FormatException: Unexpected response format from " + base + "/search.json?engine=google&q="},
        {"not json", configFor(WebSearchProvider::brave, "secret-key-1"), 200, "<html>",
         "FormatException: Unexpected response format from " + base + "/res/v1/web/search"},
        {"bad utf-8", configFor(WebSearchProvider::tavily, "secret-key-1"), 200, "{\"results\":\"\xff\xfe\"}",
         "FormatException: Invalid UTF-8 in response from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body);
        const size_t before = server.requests().size();
        const auto outcome = run(c.config);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome));
        const QString error = std::get<QString>(outcome);
        EXPECT_TRUE(error.startsWith(c.expected)) << error.toStdString();
        EXPECT_FALSE(error.contains("secret-key-1")) << error.toStdString();
        // The cases that answer 200 "{}" are exactly the configuration failures, and these must
        // fail before any request is sent.
        if (c.status == 200 && c.body == "{}") { // checks fail before anything is sent
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST_F(WebSearch, ANetworkFailureIsTheClientsErrorWithoutTheKey) {
    // Listening and then closing at once yields a local port with nothing behind it, so the
    // connection is refused. Only the third slot is set, because the serpApi search below must
    // reach this port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // nothing listens there now
    WebSearchManager::setEndpoints({{}, {}, QStringLiteral("http://127.0.0.1:%1").arg(port), {}});
    const auto outcome = run(configFor(WebSearchProvider::serpApi, "secret-key-2"));
    const QString error = std::get<QString>(outcome);
    // The refusal text comes from the network layer, so the test checks only the word, ignoring
    // case.
    EXPECT_TRUE(error.contains("refused", Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_FALSE(error.contains("secret-key-2")) << error.toStdString();
}

TEST_F(WebSearch, CompressedAnswersAreReadAndOversizedOnesRefused) {
    server.answer(200, tenResults("results", "url", "content"));
    const auto outcome = run(configFor(WebSearchProvider::tavily, "k"));
    ASSERT_TRUE(std::holds_alternative<QList<SearchResult>>(outcome))
        << std::get<QString>(outcome).toStdString();
    EXPECT_EQ(std::get<QList<SearchResult>>(outcome).size(), 10);
    // We never ask for an encoding ourselves (the network layer does, and then decompresses).
    const auto requests = server.requests();
    // Because the request accepts gzip, the server compresses its body, so the ten results above
    // came through decompression.
    EXPECT_NE(requests.back().header("Accept-Encoding").find("gzip"), std::string::npos);

    // The title alone is 6 MiB, which puts the body past the 5 MB limit named in the error.
    std::string huge = R"({"results":[{"title":")" + std::string(6 * 1024 * 1024, 'x') + R"("}]})";
    server.answer(200, huge);
    const auto tooBig = run(configFor(WebSearchProvider::tavily, "k"));
    ASSERT_TRUE(std::holds_alternative<QString>(tooBig));
    EXPECT_TRUE(std::get<QString>(tooBig).contains("larger than 5 MB"))
        << std::get<QString>(tooBig).toStdString();
}

TEST_F(WebSearch, TheConnectionTestReportsAndLeavesTheConfigurationInForce) {
    WebSearchManager manager;
    QCoro::waitFor(manager.load()); // no store: defaults
    const WebSearchConfig inForce = manager.config();
    int notifications = 0;
    QObject::connect(&manager, &WebSearchManager::changed, [&] { ++notifications; });

    server.answer(200, tenResults("results", "url", "content"));
    QCoro::waitFor(manager.testConnection(configFor(WebSearchProvider::tavily, "k")));
    EXPECT_EQ(manager.statusMessage().value_or(""), "连接成功，获取到 10 条结果");
    EXPECT_EQ(manager.config(), inForce);
    EXPECT_FALSE(manager.isTesting());
    // One successful test raises changed exactly twice. The config read before the test must still
    // be the one in force.
    EXPECT_EQ(notifications, 2);

    server.answer(403, "{}");
    QCoro::waitFor(manager.testConnection(configFor(WebSearchProvider::tavily, "wrong")));
    // A failure is reported in the same status message, prefixed, with the error text in the form
    // a search throws.
    EXPECT_EQ(manager.statusMessage().value_or(""), "连接失败: Exception: HTTP 403: Forbidden");

    WebSearchConfig off = configFor(WebSearchProvider::tavily, "k");
    off.enabled = false;
    QCoro::waitFor(manager.testConnection(off));
    EXPECT_EQ(manager.statusMessage().value_or(""), "连接失败: Exception: 网络搜索未启用");
    // A disabled config fails the test without touching the configuration in force.
    EXPECT_EQ(manager.config(), inForce);
}

TEST_F(WebSearch, ASearchStillRunningWhenItsManagerIsDisposedFailsQuietly) {
    // A server that never answers: the manager goes away while the search waits.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    WebSearchManager::setEndpoints(
        {QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), {}, {}, {}});
    auto manager = WebSearchManager::fromConfig(configFor(WebSearchProvider::tavily, "k"));
    auto task = captured(manager.get(), "q");
    // A pending connection shows the request is already on the wire before the manager is
    // destroyed.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
    // Destroying the manager mid-request must end the waiting task with the fixed message below,
    // not leave it hanging.
    manager.reset();
    const Outcome outcome = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome), "Exception: web search was closed");
}
