#pragma once

// One streamed HTTP POST. Owns its QNetworkReply: destroying the stream aborts the request at
// once. The time limit covers connecting and receiving the response head only; once the head is
// in, the body may take as long as it likes.

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quenda {

class HttpStream : public QObject {
    Q_OBJECT
public:
    enum class HeadState { received, timedOut, failed };

    HttpStream(QNetworkAccessManager* manager, const QNetworkRequest& request, const QByteArray& body,
               std::chrono::milliseconds headTimeout);
    ~HttpStream() override;

    // Waits for the response head (or the end of the request).
    QCoro::Task<HeadState> waitForHead();
    int statusCode() const;
    QByteArray contentType() const;
    // A header of the response head (empty when absent or before the head).
    QByteArray responseHeader(const QByteArray& name) const;

    // The next piece of the body as it arrives; none when the body has ended (check failed()).
    QCoro::Task<std::optional<QByteArray>> nextChunk();
    // The rest of the body, however long it takes.
    QCoro::Task<QByteArray> readAll();

    // The transfer ended with an error other than an HTTP status (refused, reset, aborted, ...).
    bool failed() const;
    bool timedOut() const { return _timedOut; }
    QString errorText() const;

    // Closes the connection at once; pending reads wake up and see the end.
    void abort();

private:
    // Suspends the calling coroutine until the reply makes progress. Progress is delivered from
    // the event loop, once per burst of signals, and never after the stream is gone.
    struct Wake {
        HttpStream* stream;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { stream->_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Wake nextWake() { return Wake{this}; }
    void progressed();
    void deliverWake();
    bool headKnown() const;

    std::coroutine_handle<> _waiter;
    bool _wakePosted = false;

    QNetworkReply* _reply = nullptr;
    QTimer _headTimer;
    bool _timedOut = false;
    bool _finished = false;
};

} // namespace quenda
