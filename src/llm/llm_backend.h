#pragma once

// Base of the four wire protocols. A back-end turns the conversation into its provider's request,
// posts it streamed and yields uniform StreamEvents. The streams keep their back-end alive, so a
// client that is replaced while a reply is still being read does not pull the ground from under it.

#include "llm/llm_models.h"

#include <QList>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoroasyncgenerator.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QNetworkAccessManager;

namespace quenda {

class HttpStream;

// The network access manager of the calling thread, shared by every request.
QNetworkAccessManager* sharedNetworkManager();

class LLMBackend : public std::enable_shared_from_this<LLMBackend> {
public:
    explicit LLMBackend(LLMConfig config);
    virtual ~LLMBackend();

    const LLMConfig& config() const { return _config; }

    virtual QCoro::AsyncGenerator<StreamEvent> chat(QList<ChatMessage> messages, QString systemPrompt,
                                                    StopControllerPtr stopController) = 0;
    virtual QCoro::AsyncGenerator<StreamEvent> chatWithTools(QList<ChatMessage> messages, QList<Tool> tools,
                                                             ToolCallHandler onToolCall, QString systemPrompt,
                                                             StopControllerPtr stopController) = 0;

    // Closes the latest open request at once; nothing when none is open.
    void stop();

    // Reads the body of a 200 answer piece by piece and turns it into events; keeps its own
    // per-request state. `finish` runs when the body has ended normally.
    class BodyReader {
    public:
        virtual ~BodyReader() = default;
        virtual void feed(std::string_view piece, std::vector<StreamEvent>& out) = 0;
        virtual void finish(std::vector<StreamEvent>& out) { (void)out; }
    };

    // `text` with the API key masked, for every text that may reach the user or a log.
    static QString maskSecret(QString text, const QString& secret);

protected:
    // Turns one event block into events; keeps its own per-request state.
    using BlockProcessor = std::function<void(std::string_view block, std::vector<StreamEvent>& out)>;

    // Posts `body` and yields the events of every complete block of a 200 answer. Failures end the
    // stream with an error event: "请求超时" when the head did not arrive in time, "HTTP <status>:
    // <body>" for another status, "请求失败: <reason>" for transport failures, and "已停止" when the
    // stop controller is found stopped as a piece of the body arrives.
    static QCoro::AsyncGenerator<StreamEvent> _streamRequest(std::shared_ptr<LLMBackend> self,
                                                             QNetworkRequest request, QByteArray body,
                                                             StopControllerPtr stopController,
                                                             BlockProcessor processBlock);

    // The same for any body format. With `requireEventStream`, a 200 answer whose Content-Type is
    // not "text/event-stream" ends with "期望 SSE(text/event-stream) 但收到: <type>, body: <body>".
    static QCoro::AsyncGenerator<StreamEvent> _streamRequest(std::shared_ptr<LLMBackend> self,
                                                             QNetworkRequest request, QByteArray body,
                                                             StopControllerPtr stopController,
                                                             std::shared_ptr<BodyReader> reader,
                                                             bool requireEventStream = false);

    // A JSON POST request to `url` with the given extra headers.
    static QNetworkRequest jsonRequest(const QString& url,
                                       const QList<std::pair<QByteArray, QByteArray>>& headers);

private:
    LLMConfig _config;
    QPointer<HttpStream> _current;
};

} // namespace quenda
