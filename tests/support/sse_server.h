#pragma once

// A real HTTP server on 127.0.0.1 for tests, running on its own threads. Each POST takes the
// next scripted answer: a status, a content type and body pieces sent one by one with delays
// (chunked transfer), or no answer at all. Requests are recorded.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace quenda::test {

struct ScriptedResponse {
    int status = 200;
    std::string contentType = "text/event-stream";
    struct Piece {
        std::string data;
        std::chrono::milliseconds delay{0}; // waited before sending the piece
    };
    std::vector<Piece> pieces;
    bool neverAnswer = false;   // hold the request open without sending a head
    bool holdOpenAfter = false; // after the pieces, keep the connection open without ending
    std::vector<std::pair<std::string, std::string>> headers; // extra response headers

    // Helpers for the usual shapes.
    static ScriptedResponse sse(const std::vector<std::string>& events, std::chrono::milliseconds delay = {});
    static ScriptedResponse httpStatus(int code, const std::string& body);
};

struct RecordedRequest {
    std::string path;
    std::string body;
    std::string target; // the path with its query, as the client sent it
    std::vector<std::pair<std::string, std::string>> headers;
    std::string header(const std::string& name) const;
};

class SseServer {
public:
    SseServer();
    ~SseServer();

    // Answers are used in order; when they run out the last one is repeated.
    void enqueue(ScriptedResponse response);
    QString baseUrl() const; // http://127.0.0.1:<port>

    std::vector<RecordedRequest> requests() const;
    // Off: requests are still counted and keep their path and headers, but not their bodies (a
    // long soak sends the whole conversation every turn, which would otherwise pile up here).
    void setRecordBodies(bool record) { _recordBodies = record; }
    // How many answers ended because the client went away before they were complete.
    int clientDisconnects() const { return _disconnects.load(); }
    // Waits (on this thread, without an event loop) until `count` requests have arrived.
    bool waitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::deque<ScriptedResponse> _answers;
    ScriptedResponse _last;
    std::vector<RecordedRequest> _requests;
    std::atomic<int> _disconnects{0};
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _recordBodies{true};
};

} // namespace quenda::test
