#include "llm/http_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace quenda {

HttpStream::HttpStream(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& body,
                       std::chrono::milliseconds headTimeout) {
    QNetworkRequest req(request);
    // Only the head has a limit; Qt's own transfer timeout would also end a quiet stream.
    req.setTransferTimeout(0);
    _reply = manager->post(req, body);
    _reply->setParent(this);
    auto wake = [this] { progressed(); };
    connect(_reply, &QNetworkReply::metaDataChanged, this, [this, wake] {
        _headTimer.stop();
        wake();
    });
    connect(_reply, &QNetworkReply::readyRead, this, [this, wake] {
        _headTimer.stop();
        wake();
    });
    connect(_reply, &QNetworkReply::finished, this, [this, wake] {
        _headTimer.stop();
        _finished = true;
        wake();
    });
    _headTimer.setSingleShot(true);
    _headTimer.setInterval(headTimeout);
    connect(&_headTimer, &QTimer::timeout, this, [this] {
        if (_finished || headKnown())
            return;
        _timedOut = true;
        _reply->abort();
    });
    _headTimer.start();
}

HttpStream::~HttpStream() {
    if (_reply && !_finished) {
        _reply->disconnect(this);
        _reply->abort();
    }
}

bool HttpStream::headKnown() const {
    return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int HttpStream::statusCode() const {
    return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray HttpStream::contentType() const {
    return _reply->rawHeader("Content-Type");
}

QByteArray HttpStream::responseHeader(const QByteArray& name) const {
    return _reply->rawHeader(name);
}

bool HttpStream::failed() const {
    if (!_finished)
        return false;
    if (_timedOut)
        return true;
    const int error = _reply->error();
    if (error == QNetworkReply::NoError)
        return false;
    // Qt also reports 4xx and 5xx statuses as errors (content and server ranges); callers report
    // those from the status code. Everything else ended the transfer itself.
    const bool statusError =
        headKnown() &&
        ((error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    return !statusError;
}

QString HttpStream::errorText() const {
    const QString text = _reply->errorString();
    switch (_reply->error()) {
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        // Qt's words for these ("Unknown error" for a connection reset by the peer, among others)
        // do not say that the network failed; say it, so that the failure is explained as one.
        return QStringLiteral("Network error: ") + text;
    default:
        return text;
    }
}

void HttpStream::abort() {
    if (!_finished)
        _reply->abort();
}

void HttpStream::progressed() {
    // Every wake-up goes through the event loop, so that no reader resumes inside abort(), and
    // a burst of signals wakes the reader once. Calls posted to this object die with it.
    if (_wakePosted)
        return;
    _wakePosted = true;
    QMetaObject::invokeMethod(this, &HttpStream::deliverWake, Qt::QueuedConnection);
}

void HttpStream::deliverWake() {
    _wakePosted = false;
    if (std::coroutine_handle<> waiter = std::exchange(_waiter, {}))
        waiter.resume();
}

QCoro::Task<HttpStream::HeadState> HttpStream::waitForHead() {
    while (!_finished && !headKnown() && _reply->bytesAvailable() == 0)
        co_await nextWake();
    if (_timedOut)
        co_return HeadState::timedOut;
    if (headKnown())
        co_return HeadState::received;
    co_return HeadState::failed;
}

QCoro::Task<std::optional<QByteArray>> HttpStream::nextChunk() {
    while (true) {
        if (_reply->bytesAvailable() > 0)
            co_return _reply->readAll();
        if (_finished)
            co_return std::nullopt;
        co_await nextWake();
    }
}

QCoro::Task<QByteArray> HttpStream::readAll() {
    QByteArray all;
    while (true) {
        std::optional<QByteArray> chunk = co_await nextChunk();
        if (!chunk)
            break;
        all.append(*chunk);
    }
    co_return all;
}

} // namespace quenda
