#pragma once

// The client side of one MCP connection: the handshake, listing the server's tools and calling
// them, over any transport. Answers are matched to requests by id, in any order.

#include "llm/llm_models.h"
#include "mcp/mcp_models.h"
#include "mcp/mcp_transport.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <memory>

namespace quenda {

class McpClient : public QObject {
    Q_OBJECT
public:
    explicit McpClient(std::shared_ptr<McpTransport> transport, QObject* parent = nullptr);
    ~McpClient() override;

    // Subscribes to the transport and performs the handshake. Throws McpException.
    QCoro::Task<> initialize();
    // Throws McpException.
    QCoro::Task<QList<McpTool>> listTools();
    // The result as the text of {"success": <not isError>, "content": <joined text items>}.
    // Throws McpException. When `stop` is stopped while the call waits, the server is told
    // (notifications/cancelled) and the call fails with "Request cancelled".
    QCoro::Task<QString> callTool(QString name, Json arguments, StopControllerPtr stop = {});
    QCoro::Task<> close();

    std::shared_ptr<McpTransport> transport() const { return _transport; }

    // Time limits of the requests (10 s for "initialize" and "tools/list", 30 s otherwise).
    struct TimeLimits {
        std::chrono::milliseconds handshake{10'000};
        std::chrono::milliseconds call{30'000};
    };
    void setTimeLimits(TimeLimits limits) { _limits = limits; }

    struct Pending;

private:
    QCoro::Task<Json> _request(QString method, Json params, std::optional<std::chrono::milliseconds> limit,
                               StopControllerPtr stop = {});
    void _onMessage(const Json& message);
    void _onTransportClosed();
    void failAll(const QString& message);

    std::shared_ptr<McpTransport> _transport;
    QHash<QString, std::shared_ptr<Pending>> _pending;
    QList<QMetaObject::Connection> _subscription;
    int _requestCounter = 0;
    TimeLimits _limits;
};

} // namespace quenda
