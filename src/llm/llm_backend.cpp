/*
 * Posts a request through a network manager kept per thread, waits for the response head and turns
 * the body into StreamEvents through a BodyReader. A timeout, a transport failure, a non-200
 * status or (when asked for) a non-event-stream answer each end the stream with a single error
 * event, with the API key masked in its text. SseBodyReader adapts a block processor to the
 * BodyReader interface by cutting the body into server-sent event blocks first. Each request
 * records its HttpStream in `_current`, so stop() can abort whichever request was opened last.
 */
#include "llm/llm_backend.h"

#include "llm/http_stream.h"
#include "llm/sse.h"

#include <QNetworkAccessManager>
#include <QThreadStorage>
#include <QUrl>

namespace quenda {

namespace {

// A refusing server may send an endless error page; the message only needs its beginning.
constexpr qsizetype kMaxErrorBody = 1 << 20;

} // namespace

// QThreadStorage gives each calling thread its own manager, created on that thread's first call
// and reused by every later request made from that thread.
QNetworkAccessManager* sharedNetworkManager() {
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager());
    return managers.localData();
}

LLMBackend::LLMBackend(LLMConfig config) : _config(std::move(config)) {}

LLMBackend::~LLMBackend() = default;

void LLMBackend::stop() {
    // `_current` is a QPointer, so it reads null once the stream object has been destroyed, and
    // abort only runs on a stream that still exists.
    if (_current)
        _current->abort();
    // Clearing the pointer makes a second stop() do nothing.
    _current = nullptr;
}

QNetworkRequest LLMBackend::jsonRequest(const QString& url,
                                        const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request{QUrl(url)};
    // Set before the extra headers, so a "Content-Type" entry in `headers` replaces it, since
    // setRawHeader overwrites a header of the same name.
    request.setRawHeader("Content-Type", "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

namespace {

// Event blocks of a server-sent event stream, each handed to the back-end's block processor.
class SseBodyReader : public LLMBackend::BodyReader {
public:
    explicit SseBodyReader(std::function<void(std::string_view, std::vector<StreamEvent>&)> process)
        : _process(std::move(process)) {}

    void feed(std::string_view piece, std::vector<StreamEvent>& out) override {
        // The splitter keeps an unfinished block across calls, so a block split over two pieces
        // reaches the processor only once it is whole.
        _splitter.append(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
        std::string_view block;
        while (_splitter.nextBlock(block)) {
            // A block holding only whitespace never reaches the processor.
            if (trimAscii(block).empty())
                continue;
            _process(block, out);
        }
    }

private:
    std::function<void(std::string_view, std::vector<StreamEvent>&)> _process;
    SseBlockSplitter _splitter;
};

} // namespace

QString LLMBackend::maskSecret(QString text, const QString& secret) {
    // A key of a character or two would mask ordinary words; real keys are long.
    if (secret.trimmed().size() >= 4)
        text.replace(secret, QStringLiteral("***"));
    return text;
}

QCoro::AsyncGenerator<StreamEvent> LLMBackend::_streamRequest(std::shared_ptr<LLMBackend> self,
                                                              QNetworkRequest request, QByteArray body,
                                                              StopControllerPtr stopController,
                                                              BlockProcessor processBlock) {
    // Here `requireEventStream` takes its default of false, so a 200 answer is read as SSE blocks
    // whatever its Content-Type.
    return _streamRequest(std::move(self), std::move(request), std::move(body), std::move(stopController),
                          std::make_shared<SseBodyReader>(std::move(processBlock)));
}

QCoro::AsyncGenerator<StreamEvent> LLMBackend::_streamRequest(std::shared_ptr<LLMBackend> self,
                                                              QNetworkRequest request, QByteArray body,
                                                              StopControllerPtr stopController,
                                                              std::shared_ptr<BodyReader> reader,
                                                              bool requireEventStream) {
    // The coroutine frame owns the stream, so it lives until the generator ends or is destroyed;
    // `self` keeps the back-end and its `_current` alive across every suspension.
    auto stream = std::make_unique<HttpStream>(sharedNetworkManager(), request, body, self->_config.timeout);
    self->_current = stream.get();
    // Copied before the first await, so every error of this request is masked with the key that
    // was set when it started.
    const QString secret = self->_config.apiKey;

    const HttpStream::HeadState head = co_await stream->waitForHead();
    if (head == HttpStream::HeadState::timedOut) {
        StreamEvent event = StreamEvent::makeError(QStringLiteral("请求超时"));
        co_yield event;
        co_return;
    }
    if (head == HttpStream::HeadState::failed) {
        StreamEvent event =
            StreamEvent::makeError(maskSecret(QStringLiteral("请求失败: ") + stream->errorText(), secret));
        co_yield event;
        co_return;
    }
    const int status = stream->statusCode();
    const QByteArray contentType = stream->contentType();
    // A lower-cased substring test, so "Text/Event-Stream; charset=utf-8" is accepted.
    const bool notAnEventStream = requireEventStream && !contentType.toLower().contains("text/event-stream");
    // Status is tested first in the message too: a non-200 answer is reported as "HTTP <status>"
    // even when its Content-Type is also wrong.
    if (status != 200 || notAnEventStream) {
        QByteArray text;
        while (text.size() < kMaxErrorBody) {
            std::optional<QByteArray> chunk = co_await stream->nextChunk();
            if (!chunk)
                break;
            text.append(*chunk);
        }
        // Once enough of the error body has been read, the rest is not downloaded.
        stream->abort();
        const QString message = status != 200
                                    ? QStringLiteral("HTTP %1: %2").arg(status).arg(QString::fromUtf8(text))
                                    : QStringLiteral("期望 SSE(text/event-stream) 但收到: %1, body: %2")
                                          .arg(QString::fromUtf8(contentType), QString::fromUtf8(text));
        StreamEvent event = StreamEvent::makeError(maskSecret(message, secret));
        co_yield event;
        co_return;
    }

    // One vector is reused for every chunk and cleared before each feed, so events already yielded
    // are never yielded twice.
    std::vector<StreamEvent> events;
    while (true) {
        std::optional<QByteArray> chunk = co_await stream->nextChunk();
        if (!chunk)
            break;
        // The stop flag is only checked after a chunk has arrived, and that chunk is dropped
        // unread; a stop while waiting for the head or between chunks shows only at the next
        // chunk.
        if (stopController && stopController->isStopped()) {
            stream->abort();
            StreamEvent event = StreamEvent::makeError(QStringLiteral("已停止"));
            co_yield event;
            co_return;
        }
        events.clear();
        reader->feed(std::string_view(chunk->constData(), static_cast<size_t>(chunk->size())), events);
        for (StreamEvent& event : events) {
            if (event.type == StreamEventType::error)
                event.message = maskSecret(event.message, secret);
            co_yield event;
        }
    }
    // A transport failure after the body started wins over finish(), so a reader's buffered
    // remainder is discarded rather than parsed from a broken body.
    if (stream->failed()) {
        StreamEvent event =
            StreamEvent::makeError(maskSecret(QStringLiteral("请求失败: ") + stream->errorText(), secret));
        co_yield event;
        co_return;
    }
    events.clear();
    // Runs only after a normal end, letting the reader flush what it still holds, such as a last
    // line with no line break.
    reader->finish(events);
    for (StreamEvent& event : events) {
        if (event.type == StreamEventType::error)
            event.message = maskSecret(event.message, secret);
        co_yield event;
    }
}

} // namespace quenda
