/*
 * Sends each JSON-RPC message as an HTTP POST and turns the answer, a plain JSON body or an event
 * stream, into incoming messages. Two values are kept across requests and sent on later ones: the
 * session id from response headers and the protocol version that noteMessage takes from the
 * initialize result. Each request's HttpStream is kept in `_inFlight` while it runs, so close and
 * the destructor can abort it. A 404 on an established session ends the message stream.
 */
#include "mcp/streamable_http_mcp_transport.h"

#include "llm/http_stream.h"
#include "llm/llm_backend.h"
#include "mcp/event_stream_reader.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace quenda {

namespace {

// An answer body is read up to this size; a larger one is refused rather than held in memory.
constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;
// How much of an error answer's body is shown.
constexpr qsizetype errorBodyShown = 300;

// Reads up to four bytes per shown character, since a UTF-8 character takes at most four. A
// 500-character body becomes 300 characters and "…", with whitespace collapsed.
QString bodyStart(const QByteArray& body) {
    QString text = QString::fromUtf8(body.left(errorBodyShown * 4)).simplified();
    if (text.size() > errorBodyShown)
        text = text.left(errorBodyShown) + QStringLiteral("…");
    return text;
}

// Ids are compared as text, so the string "7" and the integer 7 both give "7"; null, fractional
// and other ids give empty text.
QString idText(const Json& id) {
    if (id.is_string())
        return toQ(id.get<std::string>());
    if (id.is_number_integer() || id.is_number_unsigned())
        return toQ(id.dump());
    return {};
}

} // namespace

StreamableHttpMcpTransport::StreamableHttpMcpTransport(QString url, McpStringMap headers, QObject* parent)
    : McpTransport(parent), _url(std::move(url)), _headers(std::move(headers)) {}

StreamableHttpMcpTransport::~StreamableHttpMcpTransport() {
    for (HttpStream* stream : std::as_const(_inFlight))
        stream->abort();
}

void StreamableHttpMcpTransport::noteMessage(const Json& message) {
    // The protocol version the server agreed to on "initialize" goes with every later request.
    if (_initializeId.isEmpty() || !message.contains("id") || idText(message["id"]) != _initializeId)
        return;
    // An error answer to initialize sets no version but still clears `_initializeId`, so later
    // messages are not checked.
    auto result = message.find("result");
    if (result != message.end() && result->is_object()) {
        auto version = result->find("protocolVersion");
        if (version != result->end() && version->is_string())
            _protocolVersion = toQ(version->get<std::string>());
    }
    _initializeId.clear();
}

QCoro::Task<> StreamableHttpMcpTransport::send(Json message) {
    // After close, every send throws.
    if (_closed)
        throw McpException(QStringLiteral("Transport closed"));
    const QUrl url(_url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        throw McpException(QStringLiteral("Invalid URL: ") + _url);

    // A new initialize starts from scratch: the old session id and version are dropped, so this
    // request goes without them.
    if (message.value("method", std::string()) == "initialize" && message.contains("id")) {
        _initializeId = idText(message["id"]);
        _sessionId.clear();
        _protocolVersion.clear();
    }

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json, text/event-stream");
    if (!_sessionId.isEmpty())
        request.setRawHeader("Mcp-Session-Id", _sessionId.toUtf8());
    if (!_protocolVersion.isEmpty())
        request.setRawHeader("MCP-Protocol-Version", _protocolVersion.toUtf8());
    for (const auto& [name, value] : _headers)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    const QByteArray body =
        QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace));

    // The thread's shared manager, as for model requests: a manager of our own would take its HTTP
    // thread down with it when the transport goes, while a request could still be in flight there.
    auto stream = std::make_unique<HttpStream>(sharedNetworkManager(), request, body, _headTimeout);
    HttpStream* raw = stream.get();
    _inFlight.insert(raw);
    QPointer<StreamableHttpMcpTransport> self(this);
    // Removes the stream from `_inFlight` on every exit, including throws and early returns,
    // unless the transport is already gone.
    auto forget = qScopeGuard([&] {
        if (self)
            _inFlight.remove(raw);
    });

    const HttpStream::HeadState head = co_await raw->waitForHead();
    // A destroyed or closed transport ends the request quietly, without an error.
    if (!self || _closed)
        co_return;
    if (head == HttpStream::HeadState::timedOut)
        throw McpException(QStringLiteral("No answer from ") + _url);
    if (head == HttpStream::HeadState::failed)
        throw McpException(raw->errorText());

    // Any answer carrying a session id replaces the stored one; the next request sends it.
    const QByteArray session = raw->responseHeader("Mcp-Session-Id");
    if (!session.isEmpty())
        _sessionId = QString::fromUtf8(session);

    const int status = raw->statusCode();
    if (status >= 400) {
        QByteArray errorBody;
        // Collects about 1200 bytes of the error body; the last chunk may go past that.
        while (errorBody.size() < errorBodyShown * 4) {
            std::optional<QByteArray> chunk = co_await raw->nextChunk();
            if (!self || !chunk)
                break;
            errorBody.append(*chunk);
        }
        if (!self)
            co_return;
        // Only an established session counts as lost: a 404 with no session, or during initialize,
        // is a plain failure.
        const bool sessionLost = status == 404 && !_sessionId.isEmpty() && _initializeId.isEmpty();
        QString text = QStringLiteral("HTTP ") + QString::number(status);
        const QString start = bodyStart(errorBody);
        if (!start.isEmpty())
            text += QStringLiteral(": ") + start;
        if (sessionLost) {
            // The server no longer knows the session: this connection is over, and the service
            // reconnects with a new one.
            // The stream ends after this request has failed with the status.
            _sessionId.clear();
            QMetaObject::invokeMethod(
                this, [this] { closeMessages(); }, Qt::QueuedConnection);
        }
        throw McpException(text);
    }

    const QString contentType = QString::fromUtf8(raw->responseHeader("Content-Type")).toLower();
    qsizetype received = 0;
    // Messages are dispatched as chunks arrive, and the 64 MiB limit counts all chunks together.
    if (contentType.contains(QLatin1String("text/event-stream"))) {
        McpEventStreamReader reader;
        while (true) {
            std::optional<QByteArray> chunk = co_await raw->nextChunk();
            if (!self || _closed)
                co_return;
            if (!chunk)
                break;
            received += chunk->size();
            if (received > maxBodyBytes) {
                raw->abort();
                throw McpException(QStringLiteral("Answer too large from ") + _url);
            }
            // noteMessage runs before the message is dispatched, so the version is set before
            // handlers send their next request.
            for (const Json& incoming : reader.feed(*chunk)) {
                noteMessage(incoming);
                addMessage(incoming);
                // A handler may have closed or destroyed the transport.
                if (!self || _closed)
                    co_return;
            }
        }
    } else {
        // A plain body is collected whole and parsed once; an empty or whitespace-only body
        // produces no message.
        QByteArray all;
        while (true) {
            std::optional<QByteArray> chunk = co_await raw->nextChunk();
            if (!self || _closed)
                co_return;
            if (!chunk)
                break;
            all.append(*chunk);
            if (all.size() > maxBodyBytes) {
                raw->abort();
                throw McpException(QStringLiteral("Answer too large from ") + _url);
            }
        }
        if (!all.trimmed().isEmpty()) {
            const Json incoming = parseJsonLenient(all);
            // An unparsable or non-object body is ignored without an error.
            if (!incoming.is_discarded() && incoming.is_object()) {
                noteMessage(incoming);
                addMessage(incoming);
                if (!self)
                    co_return;
            }
        }
    }
    // A stream that fails after its head has arrived still reports the failure, unless the
    // transport was closed.
    if (raw->failed() && !_closed)
        throw McpException(raw->errorText());
}

QCoro::Task<> StreamableHttpMcpTransport::close() {
    // Set first, so sends that resume after the aborts return quietly instead of throwing.
    _closed = true;
    // Iterates a copy, since each send's guard removes its own stream from `_inFlight`.
    const QSet<HttpStream*> streams = _inFlight;
    for (HttpStream* stream : streams)
        stream->abort();
    closeMessages();
    co_return;
}

} // namespace quenda
