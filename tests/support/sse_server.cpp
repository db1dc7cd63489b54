/*
 * Runs an httplib server on a free loopback port in its own thread and answers every POST with the
 * next queued ScriptedResponse, recording each request. The queue, the records and the last answer
 * are shared under _mutex. When the queue is empty, the last answer is served again. Bodies are
 * streamed piece by piece through a chunked content provider. The destructor sets _stopping so
 * that blocked or held-open handlers return, then stops the server and joins the thread.
 */
#include "support/sse_server.h"

#include <httplib.h>

#include <algorithm>

namespace quenda::test {

// Status and content type keep their declared defaults; each event becomes one piece with the same
// delay.
ScriptedResponse ScriptedResponse::sse(const std::vector<std::string>& events,
                                       std::chrono::milliseconds delay) {
    ScriptedResponse r;
    for (const std::string& e : events)
        r.pieces.push_back({e, delay});
    return r;
}

// A single body piece with no delay, served as application/json.
ScriptedResponse ScriptedResponse::httpStatus(int code, const std::string& body) {
    ScriptedResponse r;
    r.status = code;
    r.contentType = "application/json";
    r.pieces.push_back({body, {}});
    return r;
}

// Header names match without regard to case; the first match wins, and an absent header gives an
// empty string.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (std::equal(k.begin(), k.end(), name.begin(), name.end(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return v;
    return {};
}

SseServer::SseServer() : _server(std::make_unique<httplib::Server>()) {
    // Eight worker threads let several streams stay open at once, such as a held-open response
    // alongside new requests.
    _server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    // One request per connection, so that stopping never waits for an idle keep-alive socket.
    _server->set_keep_alive_max_count(1);
    _server->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        ScriptedResponse answer;
        {
            std::lock_guard lock(_mutex);
            // The body is stored only when _recordBodies is set; path, target and headers are
            // always stored.
            RecordedRequest recorded{req.path, _recordBodies ? req.body : std::string(), req.target, {}};
            for (const auto& [k, v] : req.headers)
                recorded.headers.emplace_back(k, v);
            _requests.push_back(std::move(recorded));
            // With no queued answer the previous one is reused; before the first enqueue this is a
            // default ScriptedResponse.
            if (!_answers.empty()) {
                _last = _answers.front();
                _answers.pop_front();
            }
            answer = _last;
        }
        // Wakes waitForRequests after the lock is released.
        _arrived.notify_all();
        // A neverAnswer handler holds the request without sending anything, polling every 20 ms
        // until the server stops.
        if (answer.neverAnswer) {
            while (!_stopping.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return;
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name, value);
        // The pieces are copied into shared ownership because the content provider runs after this
        // handler returns.
        auto pieces = std::make_shared<std::vector<ScriptedResponse::Piece>>(answer.pieces);
        const bool holdOpen = answer.holdOpenAfter;
        res.set_chunked_content_provider(answer.contentType,
                                         [this, pieces, holdOpen](size_t, httplib::DataSink& sink) {
                                             for (const auto& piece : *pieces) {
                                                 if (piece.delay.count() > 0)
                                                     std::this_thread::sleep_for(piece.delay);
                                                 // A stop, an unwritable sink or a failed write
                                                 // counts one disconnect and aborts the stream.
                                                 if (_stopping.load() || !sink.is_writable() ||
                                                     !sink.write(piece.data.data(), piece.data.size())) {
                                                     ++_disconnects;
                                                     return false;
                                                 }
                                             }
                                             while (holdOpen && !_stopping.load()) {
                                                 // Keep the connection alive with comment lines (ignored by
                                                 // event-stream readers) until the client goes away, which
                                                 // makes the write fail.
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                 if (!sink.write(":\n\n", 3)) {
                                                     ++_disconnects;
                                                     return false;
                                                 }
                                             }
                                             sink.done();
                                             return true;
                                         });
    });
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the thread listening forever.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SseServer::~SseServer() {
    // _stopping is set before stop() so that streaming and neverAnswer loops end and the pool can
    // finish.
    _stopping = true;
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

void SseServer::enqueue(ScriptedResponse response) {
    std::lock_guard lock(_mutex);
    _answers.push_back(std::move(response));
}

QString SseServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

std::vector<RecordedRequest> SseServer::requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

bool SseServer::waitForRequests(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(_mutex);
    // Returns true as soon as at least `count` requests have arrived, false if `limit` runs out
    // first.
    return _arrived.wait_for(lock, limit, [&] { return _requests.size() >= count; });
}

} // namespace quenda::test
