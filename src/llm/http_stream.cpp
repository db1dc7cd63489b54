#include "llm/http_stream.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcorosignal.h>

namespace quenda {

HttpStream::HttpStream(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& body,
                       std::chrono::milliseconds headTimeout) {
    QNetworkRequest req(request);
    // Only the head has a limit; Qt's own transfer timeout would also end a quiet stream.
    req.setTransferTimeout(0);
    _reply = manager->post(req, body);
    _reply->setParent(this);
    // Every wake-up goes through the event loop so that no reader resumes inside abort().
    auto wake = [this] { emit progressed(); };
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
        if (_finished || headKnown()) return;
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

bool HttpStream::failed() const {
    if (!_finished) return false;
    if (_timedOut) return true;
    const int error = _reply->error();
    if (error == QNetworkReply::NoError) return false;
    // Qt also reports 4xx and 5xx statuses as errors (content and server ranges); callers report
    // those from the status code. Everything else ended the transfer itself.
    const bool statusError =
        headKnown() &&
        ((error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
         (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError));
    return !statusError;
}

QString HttpStream::errorText() const {
    return _reply->errorString();
}

void HttpStream::abort() {
    if (!_finished) _reply->abort();
}

QCoro::Task<HttpStream::HeadState> HttpStream::waitForHead() {
    QPointer<HttpStream> self(this);
    while (!_finished && !headKnown() && _reply->bytesAvailable() == 0) {
        auto woken = qCoro(this, &HttpStream::progressed);
        co_await woken;
        if (!self) co_return HeadState::failed;
    }
    if (_timedOut) co_return HeadState::timedOut;
    if (headKnown()) co_return HeadState::received;
    co_return HeadState::failed;
}

QCoro::Task<std::optional<QByteArray>> HttpStream::nextChunk() {
    QPointer<HttpStream> self(this);
    while (true) {
        if (_reply->bytesAvailable() > 0) co_return _reply->readAll();
        if (_finished) co_return std::nullopt;
        auto woken = qCoro(this, &HttpStream::progressed);
        co_await woken;
        if (!self) co_return std::nullopt;
    }
}

QCoro::Task<QByteArray> HttpStream::readAll() {
    QByteArray all;
    while (true) {
        std::optional<QByteArray> chunk = co_await nextChunk();
        if (!chunk) break;
        all.append(*chunk);
    }
    co_return all;
}

} // namespace quenda
