/*
 * Runs a small HTTP server on a loopback port in a background thread, serving a scripted update
 * check and an installer download. Setters store the answers under the mutex, and each request
 * handler copies them under the same mutex, then replies outside it, so a delay or a slow download
 * never blocks the test thread. The constructor returns only once the server is running, and the
 * destructor stops it and joins the thread.
 */
#include "support/update_server.h"

#include <httplib.h>

namespace quenda::test {

UpdateServer::UpdateServer() : _server(std::make_unique<httplib::Server>()) {
    // One request per connection: stopping the server then waits for no idle keep-alive.
    _server->set_keep_alive_max_count(1);
    // The body is recorded before any delay, so checkBodies already shows a request whose answer
    // is still pending.
    _server->Post("/v1/checkUpdate", [this](const httplib::Request& req, httplib::Response& res) {
        int status;
        std::string body;
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(_mutex);
            _checks.push_back(req.body);
            status = _status;
            body = _body;
            delay = _delay;
        }
        // The sleep runs on the server's worker thread outside the lock, so setters and
        // checkBodies stay responsive meanwhile.
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        res.status = status;
        res.set_content(body, "application/json");
    });
    _server->Get("/installer.exe", [this](const httplib::Request&, httplib::Response& res) {
        // Counted on arrival, before any bytes are sent, so a download the client abandons still
        // counts.
        ++_downloads;
        std::string bytes;
        bool announce;
        {
            std::lock_guard lock(_mutex);
            bytes = _installer;
            announce = _announceLength;
        }
        // Shared so the bytes outlive the handler: the provider lambdas run later, while the
        // response is streamed.
        auto data = std::make_shared<std::string>(std::move(bytes));
        // About eight pieces, never below one byte, so an empty or tiny installer still makes
        // progress; 100 bytes give pieces of 12.
        const size_t piece = std::max<size_t>(1, data->size() / 8);
        if (announce) {
            // With a Content-Length the library asks for the remaining range; writing at most one
            // piece per call with 10 ms pauses makes the download arrive slowly and in parts.
            res.set_content_provider(data->size(), "application/octet-stream",
                                     [data, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                         const size_t n = std::min(length, piece);
                                         std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                         return sink.write(data->data() + offset, n);
                                     });
        } else {
            res.set_chunked_content_provider("application/octet-stream",
                                             [data, piece](size_t offset, httplib::DataSink& sink) {
                                                 // Without a length the provider must end the stream
                                                 // itself, calling done once the offset reaches the
                                                 // end.
                                                 if (offset >= data->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const size_t n = std::min(piece, data->size() - offset);
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                                 return sink.write(data->data() + offset, n);
                                             });
        }
    });
    // Binding first gives the port before listening starts on the thread.
    _port = _server->bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // Busy-waits so no test can connect before the server is running.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

UpdateServer::~UpdateServer() {
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

QString UpdateServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void UpdateServer::setCheckAnswer(int status, std::string body, std::chrono::milliseconds delay) {
    std::lock_guard lock(_mutex);
    _status = status;
    _body = std::move(body);
    _delay = delay;
}

void UpdateServer::setInstaller(std::string bytes, bool announceLength) {
    std::lock_guard lock(_mutex);
    _installer = std::move(bytes);
    _announceLength = announceLength;
}

std::vector<std::string> UpdateServer::checkBodies() const {
    std::lock_guard lock(_mutex);
    return _checks;
}

} // namespace quenda::test
