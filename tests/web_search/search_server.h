#pragma once

// A real HTTP server on 127.0.0.1 answering GET and POST on any path with one scripted answer
// (status and body, compressed with gzip when the client accepts it), recording every request.
// Stands in for a search service's API in tests.

#include <httplib.h>

#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


namespace quenda::test {

struct SearchRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Params params;
    httplib::Headers headers;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    std::string param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
};

class SearchServer {
public:
    SearchServer() {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(_mutex);
            _requests.push_back(
                {request.method, request.path, request.body, request.params, request.headers});
            response.status = _status;
            // The server compresses a JSON body itself whenever the request accepts gzip.
            response.set_content(_body, _contentType);
        };
        _server.Get(".*", handler);
        _server.Post(".*", handler);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SearchServer() {
        _server.stop();
        _thread.join();
    }

    void answer(int status, std::string body, std::string contentType = "application/json") {
        std::lock_guard lock(_mutex);
        _status = status;
        _body = std::move(body);
        _contentType = std::move(contentType);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }
    std::vector<SearchRequest> requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::vector<SearchRequest> _requests;
    int _status = 200;
    std::string _body = "{}";
    std::string _contentType = "application/json";
};

} // namespace quenda::test
