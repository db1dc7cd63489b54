#pragma once

// What an MCP client needs of a transport: a broadcast of incoming JSON-RPC messages that ends
// when the transport closes or the peer goes away, sending one message, and closing.

#include "utils/json_text.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace quenda {

class McpTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~McpTransport() override = default;

    // Sends one message. Throws McpException when it cannot be delivered.
    virtual QCoro::Task<> send(Json message) = 0;
    // Shuts the transport down; the message stream ends (closed() is emitted once).
    virtual QCoro::Task<> close() = 0;

    // True once the message stream has ended.
    bool messagesClosed() const { return _messagesClosed; }

signals:
    // One parsed JSON-RPC message (always an object).
    void messageReceived(const Json& message);
    // An error on the stream; the stream goes on.
    void streamError(const QString& error);
    // The stream has ended; emitted once.
    void closed();

protected:
    void addMessage(const Json& message) {
        if (!_messagesClosed)
            emit messageReceived(message);
    }
    void closeMessages() {
        if (_messagesClosed)
            return;
        _messagesClosed = true;
        emit closed();
    }

private:
    bool _messagesClosed = false;
};

} // namespace quenda
