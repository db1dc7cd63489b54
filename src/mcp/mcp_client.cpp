/*
 * Runs JSON-RPC requests over an MCP transport and matches answers back to their callers by id.
 * _request registers a Pending slot under a fresh id, arms a timeout and an optional stop hook,
 * sends in a detached coroutine and then suspends on the slot. _onMessage is wired to the
 * transport's messageReceived signal by initialize, and it completes or fails the slot. failAll
 * empties the whole table on close or when the transport is lost. Each slot settles once, through
 * whichever of answer, error, timeout, cancellation or send failure comes first, and its waiter
 * resumes through a queued call on the application object.
 */
#include "mcp/mcp_client.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace quenda {

// One request waiting for its answer. Completion wakes the waiter from the event loop, never
// from inside the code that completed it.
struct McpClient::Pending : std::enable_shared_from_this<McpClient::Pending> {
    QString method;
    std::optional<Json> result;
    std::optional<McpException> error;
    std::coroutine_handle<> waiter;
    bool done = false;

    // The done flag lets the first outcome win; later answers, timeouts or cancellations are
    // ignored.
    void complete(Json value) {
        if (done)
            return;
        done = true;
        result = std::move(value);
        wake();
    }
    void fail(McpException exception) {
        if (done)
            return;
        done = true;
        error = std::move(exception);
        wake();
    }
    // Resumes only a coroutine that is already suspended; an outcome that comes before the wait is
    // seen by await_ready instead. The lambda holds a shared_ptr, so the slot outlives its removal
    // from the table until the queued call runs. std::exchange clears the handle, so it resumes at
    // most once.
    void wake() {
        if (!waiter)
            return;
        auto self = shared_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (std::coroutine_handle<> handle = std::exchange(self->waiter, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

    // Holds a plain pointer and never throws: the caller keeps the request alive and raises its
    // error after the wait. (g++ 12 destroys the operand of a co_await twice when await_resume
    // throws; a shared_ptr there freed the request while its wake-up still held it.)
    struct Awaiter {
        Pending* pending;
        // Skips suspension when the request has already settled, e.g. after a send failure or on a
        // closed transport.
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

namespace {

// Turns an answer id into the text key used in _pending. Strings stay as they are and integers
// become digits. Floats count only when they hold a whole value, so 7.0 becomes "7". Any other id,
// such as 7.5 or null, yields an empty string, and the message is then ignored.
QString idText(const Json& id) {
    if (id.is_string())
        return toQ(id.get<std::string>());
    if (id.is_number_integer() || id.is_number_unsigned())
        return toQ(id.dump());
    if (id.is_number_float()) {
        const double value = id.get<double>();
        if (value == static_cast<double>(static_cast<long long>(value)))
            return QString::number(static_cast<long long>(value));
    }
    return {};
}

} // namespace

McpClient::McpClient(std::shared_ptr<McpTransport> transport, QObject* parent)
    : QObject(parent), _transport(std::move(transport)) {}

// Disconnects first so no message arrives during teardown, then fails any waiters; they resume
// later from the event loop.
McpClient::~McpClient() {
    for (const QMetaObject::Connection& connection : std::as_const(_subscription))
        disconnect(connection);
    failAll(QStringLiteral("Client closed"));
}

QCoro::Task<> McpClient::initialize() {
    // Subscribes only once, so calling initialize again does not add duplicate handlers.
    if (_subscription.isEmpty()) {
        _subscription << connect(_transport.get(), &McpTransport::messageReceived, this,
                                 &McpClient::_onMessage);
        _subscription << connect(_transport.get(), &McpTransport::closed, this,
                                 &McpClient::_onTransportClosed);
    }
    const Json params = {{"protocolVersion", "2024-11-05"},
                         {"capabilities", Json::object()},
                         {"clientInfo", {{"name", "quenda"}, {"version", "1.0.0"}}}};
    // The initialized notification below goes out only after this answer arrives; it has no id and
    // gets no answer.
    co_await _request(QStringLiteral("initialize"), params, _limits.handshake);
    const Json initialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
    // A local copy of the shared pointer keeps the transport alive in this frame across the await.
    std::shared_ptr<McpTransport> transport = _transport;
    co_await transport->send(initialized);
}

QCoro::Task<QList<McpTool>> McpClient::listTools() {
    const Json result = co_await _request(QStringLiteral("tools/list"), Json::object(), _limits.handshake);
    QList<McpTool> tools;
    // A missing or non-array "tools" member yields an empty list rather than an error.
    auto list = result.find("tools");
    if (list != result.end() && list->is_array()) {
        for (const Json& element : *list) {
            try {
                tools.append(McpTool::fromJson(element));
            } catch (const JsonFormatError&) {
                // A tool without a name cannot be called; it is left out.
            }
        }
    }
    co_return tools;
}

QCoro::Task<QString> McpClient::callTool(QString name, Json arguments, StopControllerPtr stop) {
    // Non-object arguments, null included, are replaced by an empty object.
    if (!arguments.is_object())
        arguments = Json::object();
    const Json params = {{"name", toStd(name)}, {"arguments", arguments}};
    // No explicit limit is passed, so the call limit of _limits applies.
    const Json result = co_await _request(QStringLiteral("tools/call"), params, std::nullopt, stop);
    bool isError = false;
    if (auto flag = result.find("isError"); flag != result.end() && flag->is_boolean())
        isError = flag->get<bool>();
    QStringList texts;
    if (auto content = result.find("content"); content != result.end() && content->is_array()) {
        for (const Json& item : *content) {
            // Only items of type "text" count. Each adds its text, or an empty string when "text"
            // is missing or not a string, so items "a" and "b" join as "a\nb".
            if (!item.is_object() || item.value("type", Json()) != "text")
                continue;
            auto text = item.find("text");
            texts << ((text != item.end() && text->is_string()) ? toQ(text->get<std::string>()) : QString());
        }
    }
    Json answer = Json::object();
    answer["success"] = !isError;
    answer["content"] = toStd(texts.join(QLatin1Char('\n')));
    // error_handler_t::replace swaps invalid UTF-8 for replacement characters instead of throwing
    // during dump.
    co_return toQ(answer.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<Json> McpClient::_request(QString method, Json params,
                                      std::optional<std::chrono::milliseconds> limit,
                                      StopControllerPtr stop) {
    // Ids come from a per-client counter and are sent as strings, so the third request has id "3";
    // an answer carrying the integer 3 still matches through idText.
    ++_requestCounter;
    const QString id = QString::number(_requestCounter);
    auto pending = std::make_shared<Pending>();
    pending->method = method;
    _pending.insert(id, pending);

    const Json message = {
        {"jsonrpc", "2.0"}, {"id", toStd(id)}, {"method", toStd(method)}, {"params", params}};

    QPointer<McpClient> self(this);
    std::weak_ptr<Pending> weak = pending;
    // drop removes the table entry only while it still holds this very slot. If the client is gone
    // (QPointer) or the entry was already taken by an answer or failAll, it does nothing.
    auto drop = [self, id, weak] {
        if (!self)
            return;
        auto it = self->_pending.find(id);
        if (it != self->_pending.end() && it.value() == weak.lock())
            self->_pending.erase(it);
    };

    const std::chrono::milliseconds timeLimit = limit.value_or(_limits.call);
    // The timer is parented to this client, so it cannot fire after the client is destroyed. The
    // weak pointer makes it do nothing once the request has finished and its slot was freed.
    QTimer::singleShot(timeLimit, this, [drop, weak, method] {
        if (auto slot = weak.lock(); slot && !slot->done) {
            drop();
            slot->fail(McpException(QStringLiteral("Request timeout: ") + method));
        }
    });
    if (stop) {
        std::shared_ptr<McpTransport> transport = _transport;
        // On stop the slot fails locally at once, and a cancellation notification is sent without
        // waiting; any send error is swallowed.
        stop->onStop([drop, weak, id, transport] {
            auto slot = weak.lock();
            if (!slot || slot->done)
                return;
            drop();
            slot->fail(McpException(QStringLiteral("Request cancelled")));
            // The server may stop the work; its late answer, if any, is ignored.
            const Json cancelled = {
                {"jsonrpc", "2.0"},
                {"method", "notifications/cancelled"},
                {"params", {{"requestId", toStd(id)}, {"reason", "Stopped by the user"}}}};
            [](std::shared_ptr<McpTransport> t, Json note) -> QCoro::Task<> {
                try {
                    co_await t->send(std::move(note));
                } catch (const std::exception&) {
                }
            }(transport, cancelled);
        });
    }

    // Sending runs beside the wait: an HTTP answer may arrive in the body of this very request,
    // and a send that fails fails the request at once.
    [](std::shared_ptr<McpTransport> transport, Json outgoing, std::function<void()> dropSlot,
       std::weak_ptr<Pending> slotRef) -> QCoro::Task<> {
        try {
            co_await transport->send(std::move(outgoing));
        } catch (const McpException& error) {
            if (auto slot = slotRef.lock(); slot && !slot->done) {
                dropSlot();
                slot->fail(error);
            }
        } catch (const std::exception& error) {
            if (auto slot = slotRef.lock(); slot && !slot->done) {
                dropSlot();
                slot->fail(McpException(QString::fromUtf8(error.what())));
            }
        }
    }(_transport, message, drop, weak);

    // This runs after the send has started. If the transport's message stream is already closed,
    // no answer can come, so the request fails now instead of waiting for the timeout.
    if (!pending->done && _transport->messagesClosed()) {
        drop();
        pending->fail(McpException(QStringLiteral("Transport closed unexpectedly")));
    }
    // The raw pointer stays valid because pending, a local shared_ptr, lives in this frame across
    // the await.
    co_await Pending::Awaiter{pending.get()};
    if (pending->error)
        throw *pending->error;
    co_return pending->result.value_or(Json::object());
}

void McpClient::_onMessage(const Json& message) {
    auto idMember = message.find("id");
    // Messages without an id, such as notifications, are dropped.
    if (idMember == message.end())
        return;
    const QString id = idText(*idMember);
    if (id.isEmpty())
        return;
    // Requests from the server share the id space of its answers only by accident: an answer
    // has "result" or "error" and no "method".
    if (message.contains("method")) {
        // A server may check that we are alive; everything else it asks goes unanswered.
        if (message.value("method", Json()) == "ping") {
            // The pong echoes the id exactly as received, not its normalised text.
            const Json pong = {{"jsonrpc", "2.0"}, {"id", *idMember}, {"result", Json::object()}};
            [](std::shared_ptr<McpTransport> transport, Json answer) -> QCoro::Task<> {
                try {
                    co_await transport->send(std::move(answer));
                } catch (const std::exception&) {
                }
            }(_transport, pong);
        }
        return;
    }
    auto it = _pending.find(id);
    // Answers for unknown ids, including late ones after a timeout or cancellation, are ignored.
    if (it == _pending.end())
        return;
    std::shared_ptr<Pending> pending = it.value();
    // The slot is erased from the table before it settles, so the same id cannot settle it a
    // second time.
    _pending.erase(it);
    auto error = message.find("error");
    if (error != message.end()) {
        QString text = QStringLiteral("Unknown error");
        std::optional<int> code;
        // A non-object error still fails the call, with "Unknown error" and no code.
        if (error->is_object()) {
            auto messageText = error->find("message");
            if (messageText != error->end() && messageText->is_string())
                text = toQ(messageText->get<std::string>());
            auto codeValue = error->find("code");
            if (codeValue != error->end() && codeValue->is_number_integer())
                code = codeValue->get<int>();
        }
        pending->fail(McpException(text, code));
        return;
    }
    auto result = message.find("result");
    // A missing or non-object result completes the call with an empty object.
    pending->complete((result != message.end() && result->is_object()) ? *result : Json::object());
}

void McpClient::_onTransportClosed() {
    failAll(QStringLiteral("Transport closed unexpectedly"));
}

void McpClient::failAll(const QString& text) {
    // Takes the whole table out first, so the map is already empty while the waiters are failed.
    const auto pending = std::exchange(_pending, {});
    for (const auto& slot : pending)
        slot->fail(McpException(text));
}

// Unsubscribes and fails the waiters before closing the transport, so nothing that arrives during
// the close can complete a request.
QCoro::Task<> McpClient::close() {
    for (const QMetaObject::Connection& connection : std::as_const(_subscription))
        disconnect(connection);
    _subscription.clear();
    failAll(QStringLiteral("Client closed"));
    std::shared_ptr<McpTransport> transport = _transport;
    co_await transport->close();
}

} // namespace quenda
