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

QNetworkAccessManager* sharedNetworkManager() {
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData())
        managers.setLocalData(new QNetworkAccessManager());
    return managers.localData();
}

LLMBackend::LLMBackend(LLMConfig config) : _config(std::move(config)) {}

LLMBackend::~LLMBackend() = default;

void LLMBackend::stop() {
    if (_current)
        _current->abort();
    _current = nullptr;
}

QNetworkRequest LLMBackend::jsonRequest(const QString& url,
                                        const QList<std::pair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

QCoro::AsyncGenerator<StreamEvent> LLMBackend::_streamRequest(std::shared_ptr<LLMBackend> self,
                                                              QNetworkRequest request, QByteArray body,
                                                              StopControllerPtr stopController,
                                                              BlockProcessor processBlock) {
    auto stream = std::make_unique<HttpStream>(sharedNetworkManager(), request, body, self->_config.timeout);
    self->_current = stream.get();

    const HttpStream::HeadState head = co_await stream->waitForHead();
    if (head == HttpStream::HeadState::timedOut) {
        StreamEvent event = StreamEvent::makeError(QStringLiteral("请求超时"));
        co_yield event;
        co_return;
    }
    if (head == HttpStream::HeadState::failed) {
        StreamEvent event = StreamEvent::makeError(QStringLiteral("请求失败: ") + stream->errorText());
        co_yield event;
        co_return;
    }
    const int status = stream->statusCode();
    if (status != 200) {
        QByteArray text;
        while (text.size() < kMaxErrorBody) {
            std::optional<QByteArray> chunk = co_await stream->nextChunk();
            if (!chunk)
                break;
            text.append(*chunk);
        }
        stream->abort();
        StreamEvent event =
            StreamEvent::makeError(QStringLiteral("HTTP %1: %2").arg(status).arg(QString::fromUtf8(text)));
        co_yield event;
        co_return;
    }

    SseBlockSplitter splitter;
    std::vector<StreamEvent> events;
    while (true) {
        std::optional<QByteArray> chunk = co_await stream->nextChunk();
        if (!chunk)
            break;
        if (stopController && stopController->isStopped()) {
            stream->abort();
            StreamEvent event = StreamEvent::makeError(QStringLiteral("已停止"));
            co_yield event;
            co_return;
        }
        splitter.append(*chunk);
        std::string_view block;
        while (splitter.nextBlock(block)) {
            if (trimAscii(block).empty())
                continue;
            events.clear();
            processBlock(block, events);
            for (StreamEvent& event : events)
                co_yield event;
        }
    }
    if (stream->failed()) {
        StreamEvent event = StreamEvent::makeError(QStringLiteral("请求失败: ") + stream->errorText());
        co_yield event;
    }
}

} // namespace quenda
