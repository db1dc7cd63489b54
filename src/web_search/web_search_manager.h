#pragma once

// The long-lived web search controller: holds the configuration in force, loads and saves it,
// tests a configuration against its service, and searches through the active service. It emits
// changed() at the start and at the end of every load, save and test.

#include "utils/json_text.h"
#include "web_search/web_search_config.h"
#include "web_search/web_search_store.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;
class QNetworkRequest;

namespace quenda {

// A search that failed; what() is the text the model and the dialog see ("Exception: …",
// "FormatException: …", or the network client's error).
class WebSearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The public API addresses of the services that have no address of their own in the
// configuration. Tests point them at local servers.
struct WebSearchEndpoints {
    QString tavily = QStringLiteral("https://api.tavily.com");
    QString serper = QStringLiteral("https://google.serper.dev");
    QString serpApi = QStringLiteral("https://serpapi.com");
    QString brave = QStringLiteral("https://api.search.brave.com");
};

class WebSearchManager : public QObject {
    Q_OBJECT
public:
    // Answers larger than this are refused.
    static constexpr qint64 kMaxAnswerBytes = 5 * 1024 * 1024;

    // Empty, with the defaults; `isLoading` until load() ends. Without a store it only searches.
    explicit WebSearchManager(std::optional<WebSearchStore> store = std::nullopt, QObject* parent = nullptr);
    static std::unique_ptr<WebSearchManager> fromConfig(const WebSearchConfig& config);
    ~WebSearchManager() override;

    const WebSearchConfig& config() const { return _config; }
    bool isLoading() const { return _isLoading; }
    bool isSaving() const { return _isSaving; }
    bool isTesting() const { return _isTesting; }
    const std::optional<QString>& statusMessage() const { return _statusMessage; }

    // Never throw: the outcome is in statusMessage().
    QCoro::Task<> load();
    QCoro::Task<> save(WebSearchConfig config);
    QCoro::Task<> testConnection(WebSearchConfig config);

    // Throws WebSearchError.
    QCoro::Task<QList<SearchResult>> search(QString query);

    // Aborts requests in flight; later searches fail.
    void dispose();

    // Where the services without a configured address are reached (process-wide).
    static WebSearchEndpoints endpoints();
    static void setEndpoints(const WebSearchEndpoints& endpoints);
    // Search time limit without any progress of the answer.
    void setTimeout(int milliseconds) { _timeoutMs = milliseconds; }

signals:
    void changed();

private:
    QCoro::Task<QList<SearchResult>> searchWith(WebSearchConfig config, QString query);
    QCoro::Task<Json> fetchJson(QNetworkRequest request, QByteArray method, QByteArray body, QString secret);
    void notify() { emit changed(); }

    std::optional<WebSearchStore> _store;
    WebSearchConfig _config;
    bool _isLoading = true;
    bool _isSaving = false;
    bool _isTesting = false;
    std::optional<QString> _statusMessage;
    // Shared with the requests in flight: a request keeps its network client until it has ended,
    // even when the manager is gone first.
    std::shared_ptr<QNetworkAccessManager> _http;
    QSet<QNetworkReply*> _inFlight;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    int _timeoutMs = 30'000;
};

} // namespace quenda
