#pragma once

// A local update service on 127.0.0.1 for tests: POST /v1/checkUpdate answers with the scripted
// status and body (after an optional delay); GET /installer.exe serves the scripted bytes, with a
// Content-Length or chunked without one, in pieces. Check requests are recorded.

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace quenda::test {

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();

    QString baseUrl() const; // http://127.0.0.1:<port>
    void setCheckAnswer(int status, std::string body, std::chrono::milliseconds delay = {});
    void setInstaller(std::string bytes, bool announceLength);
    std::vector<std::string> checkBodies() const;
    int downloads() const { return _downloads.load(); }

private:
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    int _status = 200;
    std::string _body = "{}";
    std::chrono::milliseconds _delay{0};
    std::string _installer;
    bool _announceLength = true;
    std::vector<std::string> _checks;
    std::atomic<int> _downloads{0};
};

} // namespace quenda::test
