/*
 * Runs web searches against five services and holds the configuration and status that the settings
 * view shows. load, save and testConnection set a busy flag and a status message and call notify
 * around each change. searchWith builds one service-specific request, and fetchJson sends it,
 * waits for it and turns status, size, encoding and parse failures into WebSearchError. The _alive
 * flag is shared with each running search, so after dispose waiting searches fail without touching
 * the manager. Service base URLs come from a process-wide store that setEndpoints replaces.
 */
#include "web_search/web_search_manager.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace quenda {

namespace {

// One store for the whole process, shared by all managers. searchWith copies it when it starts, so
// a later setEndpoints does not change a running search.
WebSearchEndpoints& endpointStore() {
    static WebSearchEndpoints endpoints;
    return endpoints;
}

// A URL as we log it or show it: the value of "api_key" is left out.
QString displayUrl(const QUrl& url) {
    QUrl shown = url;
    QUrlQuery query(shown);
    // The query is rebuilt only when api_key is present; any other URL is shown exactly as given.
    // SerpAPI is the service whose key travels in the query.
    if (query.hasQueryItem(QStringLiteral("api_key"))) {
        query.removeAllQueryItems(QStringLiteral("api_key"));
        shown.setQuery(query);
    }
    return shown.toString();
}

// Any text we log or show with the secret removed (a network error names the whole URL).
QString redact(QString text, const QString& secret) {
    // Secrets shorter than four characters, the empty one included, are left in the text
    // unreplaced.
    if (secret.size() >= 4)
        text.replace(secret, QStringLiteral("***"));
    return text;
}

QString trimmedKey(const WebSearchConfig& config) {
    // Only the active provider's key is used. Trimming makes a key pasted with a trailing newline
    // usable, and a blank key counts as missing.
    return config.activeProviderConfig().apiKey.trimmed();
}

QString joinPath(const QString& base, const QString& path) {
    QString root = base;
    // Every trailing slash is dropped, so a base ending in "/" plus "/search" does not give
    // "//search".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + path;
}

// Unlike the json_text readers, a missing or wrong-typed value falls back instead of throwing, so
// one odd result item does not fail the search.
QString textOf(const Json& object, const char* key, const QString& fallback) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return fallback;
    return toQ(found->get<std::string>());
}

// Maps one service's result list; absent titles read "Untitled", absent url or snippet "".
QList<SearchResult> mapResults(const Json* list, const char* titleKey, const char* urlKey,
                               const char* snippetKey, std::optional<int> limit) {
    QList<SearchResult> results;
    if (!list || !list->is_array())
        return results;
    for (const Json& item : *list) {
        // A local cap for services that may return more than asked. A negative limit counts as 0
        // and gives an empty list, and nullopt takes every item.
        if (limit && results.size() >= std::max(0, *limit))
            break;
        // Items that are not objects are skipped and do not count toward the limit.
        if (!item.is_object())
            continue;
        results.append(SearchResult{textOf(item, titleKey, QStringLiteral("Untitled")),
                                    textOf(item, urlKey, {}), textOf(item, snippetKey, {})});
    }
    return results;
}

// Returns the member whatever its type, null included; mapResults then checks that it is an array.
const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// The "Exception: " prefix gives these messages the same shape as the ones fetchJson builds.
[[noreturn]] void fail(const QString& message) {
    throw WebSearchError(toStd(QStringLiteral("Exception: ") + message));
}

} // namespace

// The network manager is deleted with deleteLater through a shared_ptr. fetchJson copies that
// pointer, so the network manager outlives this object while a request is waiting.
WebSearchManager::WebSearchManager(std::optional<WebSearchStore> store, QObject* parent)
    : QObject(parent), _store(std::move(store)),
      _http(new QNetworkAccessManager, [](QNetworkAccessManager* http) { http->deleteLater(); }) {}

// A manager without a store: load keeps the given configuration and save reports a failure.
std::unique_ptr<WebSearchManager> WebSearchManager::fromConfig(const WebSearchConfig& config) {
    auto manager = std::make_unique<WebSearchManager>();
    manager->_config = config;
    manager->_isLoading = false;
    return manager;
}

WebSearchManager::~WebSearchManager() {
    dispose();
}

WebSearchEndpoints WebSearchManager::endpoints() {
    return endpointStore();
}

void WebSearchManager::setEndpoints(const WebSearchEndpoints& endpoints) {
    endpointStore() = endpoints;
}

void WebSearchManager::dispose() {
    // Searches still waiting wake up, see that the manager is gone and fail without touching it.
    *_alive = false;
    // Taking the set empties _inFlight before the loop, which walks the local copy. Each aborted
    // reply ends its request as a failure.
    const QSet<QNetworkReply*> replies = std::exchange(_inFlight, {});
    for (QNetworkReply* reply : replies)
        reply->abort();
}

QCoro::Task<> WebSearchManager::load() {
    // The loading flag is set and announced before reading. A store error becomes the status
    // message and leaves the previous configuration in force.
    _isLoading = true;
    notify();
    if (_store) {
        try {
            _config = _store->load();
            _statusMessage.reset();
        } catch (const std::exception& error) {
            _statusMessage = QStringLiteral("加载配置失败: ") + QString::fromUtf8(error.what());
        }
    }
    _isLoading = false;
    notify();
    co_return;
}

QCoro::Task<> WebSearchManager::save(WebSearchConfig config) {
    _isSaving = true;
    _statusMessage.reset();
    notify();
    // The configuration is put in force before the write, so it stays in memory even when saving
    // fails.
    _config = config;
    try {
        if (!_store)
            throw std::runtime_error("no configuration file");
        _store->save(config);
        _statusMessage = QStringLiteral("配置已保存");
    } catch (const std::exception& error) {
        _statusMessage = QStringLiteral("保存失败: ") + QString::fromUtf8(error.what());
    }
    _isSaving = false;
    notify();
    co_return;
}

QCoro::Task<> WebSearchManager::testConnection(WebSearchConfig config) {
    _isTesting = true;
    _statusMessage.reset();
    notify();
    // The flag is copied before the await because the manager may be destroyed while the search
    // waits. The copy still tells afterwards whether it is alive.
    const std::shared_ptr<bool> alive = _alive;
    QString outcome;
    try {
        // The test searches with the given configuration without putting it in force: a search
        // that runs meanwhile keeps using the configuration it started with.
        const QList<SearchResult> results = co_await searchWith(config, QStringLiteral("latest AI news"));
        outcome = QStringLiteral("连接成功，获取到 %1 条结果").arg(results.size());
    } catch (const std::exception& error) {
        outcome = QStringLiteral("连接失败: ") + QString::fromUtf8(error.what());
    }
    // After dispose nothing is written back: the status and the testing flag are left untouched.
    if (!*alive)
        co_return;
    _statusMessage = outcome;
    _isTesting = false;
    notify();
}

// searchWith takes the configuration by value, so later changes to _config do not reach a search
// that has started.
QCoro::Task<QList<SearchResult>> WebSearchManager::search(QString query) {
    // Searches with a copy of the configuration in force when it starts.
    return searchWith(_config, std::move(query));
}

QCoro::Task<QList<SearchResult>> WebSearchManager::searchWith(WebSearchConfig config, QString query) {
    // fail throws inside the coroutine, so the caller sees the error when it awaits the task.
    if (!config.enabled)
        fail(QStringLiteral("网络搜索未启用"));
    const WebSearchEndpoints services = endpointStore();
    const int limit = config.resultLimit;
    const QString key = trimmedKey(config);

    switch (config.activeProvider) {
    case WebSearchProvider::tavily: {
        if (key.isEmpty())
            fail(QStringLiteral("Tavily 需要 API Key"));
        QNetworkRequest request(QUrl(joinPath(services.tavily, QStringLiteral("/search"))));
        request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
        Json body = Json::object();
        body["query"] = toStd(query);
        body["search_depth"] = "basic";
        // Tavily is told the limit in the body, so its results are mapped without a local cap.
        body["max_results"] = limit;
        body["topic"] = "general";
        body["include_answer"] = false;
        body["include_raw_content"] = false;
        body["include_images"] = false;
        const Json answer = co_await fetchJson(request, "POST", QByteArray::fromStdString(body.dump()), key);
        co_return mapResults(member(answer, "results"), "title", "url", "content", std::nullopt);
    }
    case WebSearchProvider::serper: {
        if (key.isEmpty())
            fail(QStringLiteral("Serper 需要 API Key"));
        QNetworkRequest request(QUrl(joinPath(services.serper, QStringLiteral("/search"))));
        request.setRawHeader("X-API-KEY", key.toUtf8());
        Json body = Json::object();
        body["q"] = toStd(query);
        const Json answer = co_await fetchJson(request, "POST", QByteArray::fromStdString(body.dump()), key);
        // Serper is sent no count, so the limit is applied to its answer locally.
        co_return mapResults(member(answer, "organic"), "title", "link", "snippet", limit);
    }
    case WebSearchProvider::serpApi: {
        if (key.isEmpty())
            fail(QStringLiteral("SerpAPI 需要 API Key"));
        QUrl url(joinPath(services.serpApi, QStringLiteral("/search.json")));
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("engine"), QStringLiteral("google"));
        params.addQueryItem(QStringLiteral("q"), query);
        // The key goes in the query here. displayUrl keeps it out of logs and shown URLs, and
        // passing it as the secret lets redact strip it from error text.
        params.addQueryItem(QStringLiteral("api_key"), key);
        params.addQueryItem(QStringLiteral("num"), QString::number(limit));
        url.setQuery(params);
        const Json answer = co_await fetchJson(QNetworkRequest(url), "GET", {}, key);
        co_return mapResults(member(answer, "organic_results"), "title", "link", "snippet", std::nullopt);
    }
    case WebSearchProvider::searxng: {
        // SearXNG needs no key: the secret passed on is empty, so redact leaves its text
        // unchanged.
        const QString base = config.activeProviderConfig().baseUrl.trimmed();
        if (base.isEmpty())
            fail(QStringLiteral("SearXNG 需要 Base URL"));
        QUrl url(base);
        QString path = url.path();
        // "/search" is appended to any path the base already has; path "/searx/" becomes
        // "/searx/search".
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        url.setPath(path + QStringLiteral("/search"));
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("q"), query);
        params.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
        // The query and the fragment of the base URL are replaced.
        url.setQuery(params);
        url.setFragment(QString());
        const Json answer = co_await fetchJson(QNetworkRequest(url), "GET", {}, QString());
        co_return mapResults(member(answer, "results"), "title", "url", "content", limit);
    }
    case WebSearchProvider::brave: {
        if (key.isEmpty())
            fail(QStringLiteral("Brave 需要 API Key"));
        QUrl url(joinPath(services.brave, QStringLiteral("/res/v1/web/search")));
        QUrlQuery params;
        params.addQueryItem(QStringLiteral("q"), query);
        params.addQueryItem(QStringLiteral("count"), QString::number(limit));
        params.addQueryItem(QStringLiteral("offset"), QStringLiteral("0"));
        url.setQuery(params);
        QNetworkRequest request(url);
        request.setRawHeader("X-Subscription-Token", key.toUtf8());
        // No "Accept-Encoding" of our own: the network layer asks for gzip itself and only then
        // hands over the body decompressed.
        const Json answer = co_await fetchJson(request, "GET", {}, key);
        const Json* web = member(answer, "web");
        // "web" must be an object before its "results" is read; otherwise the result list is
        // empty.
        co_return mapResults(web && web->is_object() ? member(*web, "results") : nullptr, "title", "url",
                             "description", std::nullopt);
    }
    }
    // Only an enum value outside the five cases reaches here, and it gives an empty list.
    co_return QList<SearchResult>{};
}

QCoro::Task<Json> WebSearchManager::fetchJson(QNetworkRequest request, QByteArray method, QByteArray body,
                                              QString secret) {
    // The flag and the network manager are copied before the first suspension, since they are
    // needed after `this` may be gone.
    const std::shared_ptr<bool> alive = _alive;
    if (!*alive)
        throw WebSearchError("Exception: web search was closed");
    const std::shared_ptr<QNetworkAccessManager> http = _http;
    const QString shownUrl = displayUrl(request.url());
    request.setRawHeader("Accept", "application/json");
    // The transfer timeout ends the request when no data moves for that many milliseconds.
    request.setTransferTimeout(_timeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = nullptr;
    if (method == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/json; charset=utf-8"));
        qDebug().noquote() << "[web_search] POST " + shownUrl;
        qDebug().noquote() << "[web_search] payload: " + QString::fromUtf8(body);
        reply = http->post(request, body);
    } else {
        qDebug().noquote() << "[web_search] GET " + shownUrl;
        reply = http->get(request);
    }
    // Registered so that dispose can abort the reply.
    _inFlight.insert(reply);
    const auto tooLarge = std::make_shared<bool>(false);
    // downloadProgress reports cumulative bytes. Once they pass kMaxAnswerBytes the reply is
    // aborted a single time, and tooLarge records why. Using the reply as context ties the
    // connection's lifetime to it.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge](qint64 received, qint64) {
                         if (received > kMaxAnswerBytes && !*tooLarge) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    // A reply that already finished will not emit finished again, so awaiting it would never
    // resume.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    // From here the manager may be gone; only the reply and the locals are used.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Must come before _inFlight is touched, because after dispose the manager may already be
    // destroyed.
    if (!*alive)
        throw WebSearchError("Exception: web search was closed");
    _inFlight.remove(reply);
    QObject::disconnect(reply, &QNetworkReply::downloadProgress, reply, nullptr);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // Checked first so that an answer cut off for size is reported as too large, not as the abort
    // error.
    if (*tooLarge) {
        qDebug().noquote() << "[web_search] " + QString::fromLatin1(method) + " " + shownUrl + " failed";
        throw WebSearchError(toStd(QStringLiteral("Exception: Response from %1 is larger than %2 MB")
                                       .arg(shownUrl)
                                       .arg(kMaxAnswerBytes / (1024 * 1024))));
    }
    // Status 0 means no HTTP answer arrived, for example after a connection failure, a timeout or
    // an abort. The error text can hold the full URL, so the secret is redacted.
    if (status == 0) {
        const QString error = redact(reply->errorString(), secret);
        qDebug().noquote() << "[web_search] " + QString::fromLatin1(method) + " " + shownUrl + " failed";
        qDebug().noquote() << "[web_search] error: " + error;
        throw WebSearchError(toStd(error));
    }
    const QByteArray raw = reply->readAll();
    qDebug().noquote() << "[web_search] status: " + QString::number(status) + " " + reason;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The body is decoded before the status check so that it can be logged; only its first 2000
    // characters are logged.
    const QString text = decoder.decode(raw);
    qDebug().noquote() << "[web_search] body: " + redact(text.left(2000), secret);
    // The HTTP status is judged before the encoding, so a non-2xx answer is reported as an HTTP
    // error even when its body is not valid UTF-8.
    if (status < 200 || status > 299)
        fail(QStringLiteral("HTTP %1: %2").arg(status).arg(reason));
    if (decoder.hasError())
        throw WebSearchError(
            toStd(QStringLiteral("FormatException: Invalid UTF-8 in response from ") + shownUrl));
    // Parsing does not throw: invalid JSON gives a discarded value. Only a JSON object is accepted
    // as the top level.
    Json answer = Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
    if (answer.is_discarded() || !answer.is_object())
        throw WebSearchError(
            toStd(QStringLiteral("FormatException: Unexpected response format from ") + shownUrl));
    co_return answer;
}

} // namespace quenda
