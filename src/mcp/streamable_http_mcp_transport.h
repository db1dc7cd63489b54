#pragma once

// An MCP server behind one HTTP endpoint: each message is POSTed; the answer comes back as a
// JSON body or as a server-sent event stream. The session the server opens on "initialize"
// ("Mcp-Session-Id") is kept and sent, with the negotiated protocol version, on every later
// request.

#include "mcp/mcp_models.h"
#include "mcp/mcp_transport.h"

#include <QSet>
#include <QUrl>

#include <chrono>

namespace quenda {

class HttpStream;

class StreamableHttpMcpTransport : public McpTransport {
    Q_OBJECT
public:
    StreamableHttpMcpTransport(QString url, McpStringMap headers, QObject* parent = nullptr);
    ~StreamableHttpMcpTransport() override;

    // Throws McpException when the request fails: the connection (refused, reset, ...), or an
    // HTTP error status (with the status and the start of the answer's body).
    QCoro::Task<> send(Json message) override;
    QCoro::Task<> close() override;

    QString sessionId() const { return _sessionId; }
    // How long a request may wait for the response head (default 30 s).
    void setHeadTimeout(std::chrono::milliseconds timeout) { _headTimeout = timeout; }

private:
    void noteMessage(const Json& message);

    QString _url;
    McpStringMap _headers;
    QSet<HttpStream*> _inFlight;
    QString _sessionId;
    QString _protocolVersion;
    QString _initializeId;
    std::chrono::milliseconds _headTimeout{30'000};
    bool _closed = false;
};

} // namespace quenda
